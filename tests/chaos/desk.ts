// The chaos run of the administration desk: the real program, signed in as the director, adds and
// edits branch campuses, moves the main campus, files tickets both ways, replies and resolves
// (through the screens' own functions and so the real write queue) while a seeded schedule of
// faults drives the sandbox: the server down for some writes, a write applied and its answer lost,
// 500 answers; and spells cut off from the server (its address goes nowhere, the server stays up)
// while a colleague, online, edits the same campuses (the same field or another), chooses another
// main campus and answers or resolves the same tickets, each from a fresh read with If-Match as the
// screen sends it.
//
// At the end, against the server's ledger and records:
//   lost         a write reported sent or saved that was neither applied nor left in the queue;
//   duplicated   a write applied more than once, or a reply that shows other than once per application;
//   overwritten  a campus field, the main campus or a ticket's status holding anything but the last
//                value its author meant, unless the queue holds that clash for the user (overwritten.ts).
import { call, control, DEMO, login, startSandbox } from '../sandbox/harness';
import { inPage, sleep, type Session } from '../e2e/harness';
import { seededRandom } from './chaos';
import { overwrittenFields, rootKey, type Intent } from './overwritten';
import {
  accountWrites,
  drainQueues,
  NOWHERE,
  pointAt,
  readLedger,
  serverUp,
  signInProgram,
  writeRecorder,
  runSummary,
  tally,
  faultRoll,
} from './programs';

export type DeskWrite = 'add' | 'edit' | 'main' | 'file' | 'reply' | 'resolve';
const MIX: DeskWrite[] = ['add', 'edit', 'edit', 'edit', 'main', 'main', 'file', 'reply', 'reply', 'resolve'];
export const DESK_FAULTS = ['down', 'drop', '500', 'colleague'] as const;
type Fault = (typeof DESK_FAULTS)[number];
const asText = (v: unknown) => (typeof v === 'string' ? v : v === undefined || v === null ? '' : JSON.stringify(v));
const EDIT_FIELDS = ['city', 'phoneNumber', 'lga', 'description'] as const;

export interface DeskReport {
  writes: number;
  byKind: Record<DeskWrite, number>;
  faults: Record<Fault, number>;
  colleagueWrites: number;
  lost: string[];
  duplicated: string[];
  overwritten: string[];
  clashesHeld: number;
  refused: number;
  left: Array<{ path: string; status: string; errorMessage?: string; clash: boolean }>;
  seconds: number;
}

type Branch = Record<string, unknown> & { _id: string; isMainBranch?: boolean; updatedAt?: string };
type Ticket = Record<string, unknown> & { _id: string; status?: string; updatedAt?: string; replies?: unknown[] };

// The screens' writes, each recorded with the keys it was sent or queued under.
const RECORDER = writeRecorder(
  '__desk',
  `async (spec) => {
    const B = H.branches, D = H.complaints;
    if (spec.kind === 'add') return B.addBranch({ ...B.emptyBranchForm(), ...spec.form }, spec.school);
    if (spec.kind === 'edit') return B.editBranch(spec.branch, { ...B.formOf(spec.branch), [spec.field]: spec.value });
    if (spec.kind === 'main') return B.setMainBranch(spec.branch, spec.mainShown);
    if (spec.kind === 'file') return D.fileTicket(spec.form);
    if (spec.kind === 'reply') return D.postReply(spec.ticket, spec.message);
    return D.resolveTicket(spec.ticket);
  }`,
);

export async function runDeskChaos(options: { writes: number; seed: number; log?: (line: string) => void }) {
  const log = options.log ?? (() => undefined);
  const rnd = seededRandom(options.seed);
  const t0 = Date.now();
  const sandbox = await startSandbox(['--seed', 'demo', '--faults']);
  let program: Session | undefined;
  try {
    const director = await login(sandbox.base, DEMO.director);
    const token = director.token;
    const school =
      typeof director.staffMember.school === 'string' ? director.staffMember.school : director.staffMember.school._id;
    const get = async (path: string) => (await call(sandbox.base, 'GET', path, { token })).body;
    const readBranches = async () => (await get('/branches?page=1&limit=100')).data as Branch[];
    const readTickets = async () => (await get('/complain/school?limit=500')).data as Ticket[];
    const ctl = async (path: string, body?: unknown) => {
      const r = await control(sandbox, 'POST', path, body);
      if (r.status !== 200) throw new Error(`control ${path}: ${r.status}`);
    };

    program = await signInProgram(DEMO.director, sandbox.base, RECORDER, ['branches', 'complaints']);
    const page = <T>(body: string, ...args: unknown[]) => inPage<T>(program!, body, ...args);

    const byKind = Object.fromEntries(MIX.map((k) => [k, 0])) as Record<DeskWrite, number>;
    const faults = Object.fromEntries(DESK_FAULTS.map((k) => [k, 0])) as Record<Fault, number>;
    const keysOf = new Map<number, string[]>();
    const outcomeOf = new Map<number, string>();
    const replyOf = new Map<number, { ticket: string; message: string }>();
    const intents: Intent[] = [];
    // The colleague spell each intent was made in (0: none): within one, the colleague's change is
    // newer than the copy the program edited offline.
    const spellOf = new Map<Intent, number>();
    let spell = 0;
    // What the program's copy held for the field when it made the write.
    const baseOf = new Map<Intent, unknown>();
    const intend = (intent: Intent, base?: unknown) => {
      intents.push(intent);
      if (cut) spellOf.set(intent, spell);
      if (intent.author === 'A') baseOf.set(intent, base);
    };
    let refusedAtOnce = 0;
    let colleagueWrites = 0;
    // What the program's screens last read: a copy kept while it cannot reach the server.
    let branches = await readBranches();
    let tickets = await readTickets();
    let down = false;
    let cut = false;
    const refreshCopies = async () => {
      if (down || cut) return;
      branches = await readBranches();
      tickets = await readTickets();
    };

    // The colleague, online: a fresh read, then the write as the screen sends it.
    const colleague = async (method: string, path: string, version: string | undefined, body?: unknown) => {
      const key = `colleague-${colleagueWrites++}`;
      const headers: Record<string, string> = { 'Idempotency-Key': key };
      if (version) headers['If-Match'] = `"${version}"`;
      const r = await call(sandbox.base, method, path, { token, body, headers });
      return r.status >= 200 && r.status < 300 ? key : null;
    };
    const colleagueActs = async (spec: Record<string, unknown>, i: number) => {
      if (spec.kind === 'edit') {
        const id = (spec.branch as Branch)._id;
        const now = (await readBranches()).find((b) => b._id === id);
        if (!now) return;
        const same = rnd.next() < 0.4;
        const field = same ? (spec.field as string) : rnd.pick(EDIT_FIELDS.filter((f) => f !== spec.field));
        const value = `B${i}`;
        const key = await colleague('PUT', `/branches/${id}`, now.updatedAt, { [field]: value });
        if (key) intend({ author: 'B', record: `branch:${id}`, field, value, keys: [key] });
      } else if (spec.kind === 'main' && rnd.next() < 0.6) {
        const now = await readBranches();
        const other = rnd.pick(now.filter((b) => !b.isMainBranch && b._id !== (spec.branch as Branch)._id));
        if (!other) return;
        const key = await colleague('PATCH', `/branches/${other._id}/set-main`, other.updatedAt, {});
        if (process.env.CHAOS_TRACE) log(`B main ${other._id.slice(-4)} ${key ?? 'refused'}`);
        if (key) intend({ author: 'B', record: 'school', field: 'mainBranch', value: other._id, keys: [key] });
      } else if (spec.kind === 'resolve' || spec.kind === 'reply') {
        const id = (spec.ticket as Ticket)._id;
        const now = (await readTickets()).find((t) => t._id === id);
        if (!now) return;
        if (rnd.next() < 0.5) {
          const message = `Colleague ${i}`;
          const key = await colleague('POST', `/complain/school/${id}/reply`, undefined, { message });
          if (key) replyOf.set(-colleagueWrites, { ticket: id, message });
          if (key) keysOf.set(-colleagueWrites, [key]);
        } else {
          const key = await colleague('PATCH', `/complain/school/${id}/resolve`, now.updatedAt);
          if (key) intend({ author: 'B', record: `ticket:${id}`, field: 'status', value: 'resolved', keys: [key] });
        }
      }
    };

    const specOf = (i: number, kind: DeskWrite): Record<string, unknown> | null => {
      if (kind === 'add')
        return { kind, school, form: { branchName: `Chaos campus ${i}`, city: 'Ibadan', state: 'Oyo' } };
      if (kind === 'edit') {
        const branch = rnd.pick(branches);
        return { kind, branch, field: rnd.pick(EDIT_FIELDS), value: `A${i}` };
      }
      if (kind === 'main') {
        const candidates = branches.filter((b) => !b.isMainBranch);
        if (candidates.length === 0) return null;
        return { kind, branch: rnd.pick(candidates), mainShown: branches.find((b) => b.isMainBranch) };
      }
      if (kind === 'file') {
        const channel = rnd.next() < 0.5 ? 'school-to-admin' : 'staff-to-school';
        return { kind, form: { channel, subject: `Chaos ticket ${i}`, message: `Filed by write ${i}` } };
      }
      if (kind === 'reply') return { kind, ticket: rnd.pick(tickets), message: `Reply ${i}` };
      const open = tickets.filter((t) => t.status === 'pending');
      return open.length ? { kind, ticket: rnd.pick(open) } : null;
    };

    const write = async (i: number, kind: DeskWrite, withColleague: boolean) => {
      let spec = specOf(i, kind);
      if (!spec) {
        kind = 'file';
        spec = specOf(i, kind)!;
      }
      byKind[kind]++;
      const r = await page<{ outcome: string; keys: string[] }>(
        'return window.__desk.write(arguments[0], arguments[1]);',
        i,
        spec,
      );
      keysOf.set(i, r.keys);
      if (process.env.CHAOS_TRACE && kind === 'main')
        log(
          `A #${i} main ${(spec.branch as Branch)._id.slice(-4)} shown main ${(spec.mainShown as Branch | undefined)?._id.slice(-4)} ${r.outcome} keys ${r.keys.join(',')}${cut ? ` (cut, spell ${spell})` : ''} queue ${JSON.stringify(
            await page(
              `return H.mutationQueue.getState().mutations.filter((m) => m.path.endsWith('/set-main')).map((m) => [m.idempotencyKey || m.localId, m.path.split('/')[2].slice(-4), m.status, m.base && m.base.fields && m.base.fields.mainBranch && String(m.base.fields.mainBranch.value).slice(-4)]);`,
            ),
          )}`,
        );
      outcomeOf.set(i, r.outcome);
      if (r.outcome === 'refused') refusedAtOnce++;
      if (r.outcome !== 'refused') {
        if (kind === 'edit')
          intend(
            {
              author: 'A',
              record: `branch:${(spec.branch as Branch)._id}`,
              field: spec.field as string,
              value: spec.value,
              keys: r.keys,
            },
            (spec.branch as Branch)[spec.field as string] ?? '',
          );
        if (kind === 'main')
          intend(
            {
              author: 'A',
              record: 'school',
              field: 'mainBranch',
              value: (spec.branch as Branch)._id,
              keys: r.keys,
            },
            (spec.mainShown as Branch | undefined)?._id,
          );
        if (kind === 'resolve')
          intend(
            {
              author: 'A',
              record: `ticket:${(spec.ticket as Ticket)._id}`,
              field: 'status',
              value: 'resolved',
              keys: r.keys,
            },
            (spec.ticket as Ticket).status,
          );
        if (kind === 'reply') replyOf.set(i, { ticket: (spec.ticket as Ticket)._id, message: spec.message as string });
      }
      if (withColleague) await colleagueActs(spec, i);
      await refreshCopies();
    };

    let i = 0;
    let upAt = -1;
    while (i < options.writes) {
      if (i === upAt && down) {
        await serverUp(sandbox, [program]);
        down = false;
      }
      const kind = rnd.pick(MIX);
      const roll = faultRoll(rnd, i, options.writes, faults.colleague > 0, 0.3);
      if (roll < 0.1 && !down) {
        faults.down++;
        log(`write ${i}: down`);
        await ctl('/down');
        down = true;
        upAt = i + rnd.int(2, 5);
      } else if (roll < 0.18 && !down) {
        faults.drop++;
        await ctl('/drop-after', {
          count: 1,
          method: kind === 'edit' ? 'PUT' : kind === 'main' || kind === 'resolve' ? 'PATCH' : 'POST',
        });
      } else if (roll < 0.24 && !down) {
        faults['500']++;
        await ctl('/fail', { count: 1, status: 500, method: kind === 'edit' ? 'PUT' : 'POST' });
      } else if (roll < 0.4 && !down) {
        // Cut off while the colleague works online on the same records.
        faults.colleague++;
        const count = Math.min(options.writes - i, rnd.int(3, 5));
        log(`write ${i}: colleague spell of ${count}`);
        await pointAt(program, NOWHERE);
        cut = true;
        spell++;
        for (let k = 0; k < count; k++) await write(i + k, rnd.pick(MIX), true);
        await pointAt(program, sandbox.base);
        cut = false;
        await drainQueues([['A', program]]);
        await refreshCopies();
        i += count;
        continue;
      }
      await write(i, kind, false);
      i++;
      await sleep(50);
    }

    await ctl('/clear');
    if (down) {
      await serverUp(sandbox, [program]);
      down = false;
    }
    const left = await drainQueues([['A', program]]);

    // The account, against the ledger.
    const ledger = await readLedger(sandbox);
    const writes = new Map([...keysOf].map(([w, keys]) => [w, { keys, outcome: outcomeOf.get(w) ?? 'sent' }]));
    const { lost, duplicated } = accountWrites(ledger, writes, left);
    const byKey = new Map<string, typeof ledger>();
    for (const e of ledger)
      if (e.idempotencyKey) byKey.set(rootKey(e.idempotencyKey), [...(byKey.get(rootKey(e.idempotencyKey)) ?? []), e]);
    const ok = (e: (typeof ledger)[number]) => e.status >= 200 && e.status < 300;
    const applied = new Set(
      [...keysOf].filter(([, keys]) => keys.some((k) => (byKey.get(k) ?? []).some(ok))).map(([w]) => w),
    );

    const finalBranches = await readBranches();
    const finalTickets = await readTickets();
    // Every applied reply shows once in its thread, every other one not at all.
    for (const [w, r] of replyOf) {
      const t = finalTickets.find((x) => x._id === r.ticket);
      const n = ((t?.replies ?? []) as Array<{ message?: string }>).filter((x) => x.message === r.message).length;
      if (n !== (applied.has(w) ? 1 : 0))
        duplicated.push(`reply "${r.message}" shows ${n} times (applied: ${applied.has(w)})`);
    }
    // Every ticket filed, once.
    for (const [w, keys] of keysOf) {
      if (
        !applied.has(w) ||
        !keys.some((k) =>
          (byKey.get(k) ?? []).some((e) => /\/complain\/(school-to-admin|staff-to-school)$/.test(e.path)),
        )
      )
        continue;
      const n = finalTickets.filter((t) => t.subject === `Chaos ticket ${w}`).length;
      if (n !== 1) duplicated.push(`ticket of write ${w} filed ${n} times`);
    }

    // A main-campus choice counts as applied only where its request made that campus main: a stale
    // one the merge found no longer the user's own goes to the campus already main, changing nothing.
    for (const t of intents) {
      if (t.record !== 'school') continue;
      const target = `/branches/${asText(t.value)}/set-main`;
      t.keys = t.keys.filter((k) => {
        const done = (byKey.get(rootKey(k)) ?? []).filter(ok);
        return done.length === 0 || done.some((e) => e.path.endsWith(target));
      });
    }
    const held = new Set<string>();
    for (const m of left) {
      if (m.clashFields.length === 0 || !m.entityId) continue;
      const record = m.path.endsWith('/set-main')
        ? 'school'
        : m.path.startsWith('/complain/')
          ? `ticket:${m.entityId}`
          : `branch:${m.entityId}`;
      for (const f of m.clashFields) held.add(`${record}|${f}`);
    }
    const current = (record: string, field: string): unknown => {
      if (record === 'school') return finalBranches.find((b) => b.isMainBranch)?._id;
      const [kind, id] = record.split(':');
      if (kind === 'ticket') return finalTickets.find((t) => t._id === id)?.status;
      return finalBranches.find((b) => b._id === id)?.[field];
    };
    const overwritten = overwrittenFields(intents, ledger, current, held);
    if (process.env.CHAOS_TRACE)
      for (const e of ledger.filter((x) => x.path.endsWith('/set-main')))
        log(`ledger ${e.seq} ${e.path} ${e.status} ${e.idempotencyKey}`);
    // The conflict rule itself: an offline change applied over the colleague's newer change of the
    // same field (the server no longer holding what the program's copy held) is an overwrite, even
    // though it was applied last.
    const appliedAt = (x: Intent) =>
      Math.min(...x.keys.flatMap((k) => (byKey.get(rootKey(k)) ?? []).filter(ok).map((e) => e.seq)));
    for (const [a, sa] of spellOf) {
      const at = appliedAt(a);
      if (a.author !== 'A' || !Number.isFinite(at)) continue;
      let before: { seq: number; value: unknown } | undefined;
      for (const [b, sb] of spellOf) {
        const bt = appliedAt(b);
        if (b.author === 'B' && sb === sa && b.record === a.record && b.field === a.field && bt < at)
          if (!before || before.seq < bt) before = { seq: bt, value: b.value };
      }
      const base = asText(baseOf.get(a));
      if (before && asText(before.value) !== asText(a.value) && asText(before.value) !== base)
        overwritten.push(
          `${a.record}|${a.field}: offline "${asText(a.value)}" (at ${at}) applied over the colleague's "${asText(before.value)}" (at ${before.seq}), copy held "${base}"`,
        );
    }
    if (finalBranches.filter((b) => b.isMainBranch).length !== 1)
      overwritten.push(`${finalBranches.filter((b) => b.isMainBranch).length} main campuses`);

    const refusedInQueue = left.filter((m) => m.status === 'FAILED' && m.clashFields.length === 0).length;
    return {
      writes: options.writes,
      byKind,
      faults,
      colleagueWrites,
      lost,
      duplicated,
      overwritten,
      clashesHeld: left.filter((m) => m.clashFields.length > 0).length,
      refused: refusedAtOnce + refusedInQueue,
      left: left.map(({ path, status, errorMessage, clashFields }) => ({
        path,
        status,
        errorMessage,
        clash: clashFields.length > 0,
      })),
      seconds: Math.round((Date.now() - t0) / 1000),
    } satisfies DeskReport;
  } finally {
    await program?.stop();
    await sandbox.stop();
  }
}

export function deskSummary(r: DeskReport): string {
  return runSummary(
    `desk writes made: ${r.writes} (${tally(r.byKind)}); colleague writes ${r.colleagueWrites}; refused ${r.refused}; clashes held ${r.clashesHeld}`,
    r,
    r.left.map((m) => `  left: ${m.path} ${m.clash ? 'clash' : m.status}: ${m.errorMessage ?? ''}`),
  );
}
