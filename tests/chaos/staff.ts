// The chaos run of the staff directory: the real program, signed in as the director, adds members
// (one at a time and by import), edits them and switches their accounts, through the screen's own
// functions and so the real write queue, while a seeded schedule of faults drives the sandbox: the
// server down for some writes, a write applied and its answer lost, 500 answers, and spells cut off
// from the server while the principal (a second copy of the program, its own profile) edits and
// switches the same members online, the same fields or others.
//
// At the end, against the server's ledger and staff list:
//   lost        a write reported sent or saved that was neither applied nor left in the queue;
//   duplicated  a write applied more than once (an import applied twice would be every row twice);
//   overwritten a member's field that holds neither the last value its author meant nor a clash the
//               queue shows (overwritten.ts): an offline edit replayed over the principal's change.
import { call, control, DEMO, login, startSandbox } from '../sandbox/harness';
import { inPage, sleep, type Session } from '../e2e/harness';
import { seededRandom } from './chaos';
import { overwrittenFields, type Intent } from './overwritten';
import {
  accountWrites,
  drainQueues,
  NOWHERE,
  pointAt,
  readLedger,
  serverUp,
  signInProgram,
  writeRecorder,
  type WriteAnswer,
  faultRoll,
} from './programs';

const COLLEAGUE = 'principal@crestwood.sch.ng';
const FIELDS = ['otherName', 'phoneNumber'] as const;

export const STAFF_FAULTS = ['down', 'drop', '500', 'colleague'] as const;
type Fault = (typeof STAFF_FAULTS)[number];
export const STAFF_WRITE_KINDS = ['add', 'import', 'edit', 'status'] as const;
export type StaffWriteKind = (typeof STAFF_WRITE_KINDS)[number];

export interface StaffChaosReport {
  writes: number;
  byKind: Record<StaffWriteKind, number>;
  faults: Record<Fault, number>;
  colleagueWrites: number;
  lost: string[];
  duplicated: string[];
  overwritten: string[];
  /** Members whose new account appears more or less than once on the server. */
  accounts: string[];
  clashesHeld: number;
  refused: number;
  left: Array<{ path: string; status: string; errorMessage?: string; clash: boolean }>;
  seconds: number;
}

type WriteSpec =
  | { kind: 'add'; form: Record<string, string> }
  | { kind: 'import'; rows: Array<Record<string, string>> }
  | { kind: 'edit'; id: string; field: string; value: string; fresh?: boolean }
  | { kind: 'status'; id: string; fresh?: boolean };

type Meant = Array<{ record: string; field: string; value: unknown }>;

// A write as the screen makes it: from the directory as shown (the list read, or its offline copy,
// with this computer's queued writes laid over it), or, for the colleague online, from the
// server's list read just now. It answers what it meant to set beside the kit's result.
const RECORDER = writeRecorder(
  '__staffChaos',
  `async (spec) => {
    const S = H.staff;
    if (spec.kind === 'add') return { result: await S.addStaff({ ...S.emptyStaffForm(), ...spec.form }), meant: [] };
    if (spec.kind === 'import') {
      const user = H.authStore.getState().user;
      const plan = S.importPlan(spec.rows.map((row, i) => S.importRowOf(row, user, i + 2)));
      if (plan.refused.length > 0) throw new Error('unopened: ' + JSON.stringify(plan.refused));
      return { result: await S.addStaffMany(plan.rows), meant: [] };
    }
    const list = spec.fresh ? (await H.apiClient.get('/staff', { limit: 500 })).data.staffMembers : await S.shownStaff();
    const member = list.find((m) => m._id === spec.id);
    if (!member) throw new Error('unopened: no such member ' + spec.id);
    const record = 'staff:' + member._id;
    if (spec.kind === 'status') {
      const next = String(member.status).toLowerCase() === 'active' ? 'inactive' : 'active';
      return { result: await S.toggleStaffStatus(member), meant: [{ record, field: 'status', value: next }] };
    }
    const form = S.staffFormOf(member);
    form[spec.field] = spec.value;
    const meant = (member[spec.field] || '') === spec.value ? [] : [{ record, field: spec.field, value: spec.value }];
    return { result: await S.editStaff(member, form), meant };
  }`,
);

export async function runStaffChaos(options: {
  writes: number;
  seed: number;
  log?: (line: string) => void;
}): Promise<StaffChaosReport> {
  const log = options.log ?? (() => undefined);
  const rnd = seededRandom(options.seed);
  const t0 = Date.now();
  const sandbox = await startSandbox(['--seed', 'demo', '--faults']);
  let director: Session | undefined;
  let colleague: Session | undefined;
  try {
    const ctl = async (path: string, body?: unknown) => {
      const r = await control(sandbox, 'POST', path, body);
      if (r.status !== 200) throw new Error(`control ${path}: ${r.status}`);
    };
    const serverStaff = async (token: string) =>
      (await call(sandbox.base, 'GET', '/staff?limit=500', { token })).body.staffMembers as Array<
        Record<string, string> & { _id: string }
      >;
    const token = (await login(sandbox.base, DEMO.director)).token;
    // Members both may change: plain staff, never the two signed in (switching one off would end a session).
    const pool = (await serverStaff(token))
      .filter((m) => ['teacher', 'librarian', 'counselor', 'non-academic'].includes(m.staffType))
      .filter((m) => m.email !== DEMO.teacher)
      .slice(0, 6)
      .map((m) => m._id);
    log(`members in play ${pool.length}`);

    director = await signInProgram(DEMO.director, sandbox.base, RECORDER, 'staff');
    colleague = await signInProgram(COLLEAGUE, sandbox.base, RECORDER, 'staff');
    const byKind = Object.fromEntries(STAFF_WRITE_KINDS.map((k) => [k, 0])) as Record<StaffWriteKind, number>;
    const faults = Object.fromEntries(STAFF_FAULTS.map((k) => [k, 0])) as Record<Fault, number>;
    const writes = new Map<number, WriteAnswer>();
    const newIds = new Map<string, number>();
    const intents: Intent[] = [];
    let refusedAtOnce = 0;
    let colleagueWrites = 0;
    let down = false;
    let serial = 0;

    const goDown = async () => {
      await ctl('/down');
      down = true;
    };
    const goUp = async () => {
      await serverUp(sandbox, [director!, colleague!]);
      down = false;
    };
    const newStaffId = (i: number) => `CHS/${options.seed}/${i}/${serial++}`;
    const value = (field: string, i: number) =>
      field === 'phoneNumber'
        ? `080${String(options.seed).padStart(5, '0')}${String(i).padStart(3, '0')}`
        : `Chaos${i}`;
    const spec = (i: number, kinds: readonly StaffWriteKind[]): WriteSpec => {
      const kind = rnd.pick(kinds);
      if (kind === 'add') {
        const staffId = newStaffId(i);
        newIds.set(staffId, i);
        return { kind, form: { firstName: 'Chaos', surname: `Member${i}`, staffId, phoneNumber: '08011111111' } };
      }
      if (kind === 'import') {
        const rows = Array.from({ length: rnd.int(2, 3) }, () => {
          const staffId = newStaffId(i);
          newIds.set(staffId, i);
          return { 'Full Name': `Imported Member${i}`, 'Staff ID': staffId, Phone: '08022222222', Role: 'Librarian' };
        });
        return { kind, rows };
      }
      const id = rnd.pick(pool);
      if (kind === 'status') return { kind, id };
      const field = rnd.pick(FIELDS);
      return { kind, id, field, value: value(field, i) };
    };
    const make = async (s: Session, i: number, w: WriteSpec, author: string) => {
      const r = await inPage<WriteAnswer>(s, 'return window.__staffChaos.write(arguments[0], arguments[1]);', i, w);
      if (r.message?.startsWith('unopened')) throw new Error(`write ${i} (${w.kind}) could not be made: ${r.message}`);
      writes.set(i, r);
      if (process.env.CHAOS_TRACE) {
        const queue = await inPage<unknown>(
          director!,
          `return H.mutationQueue.getState().mutations.filter((m) => m.path.startsWith('/staff/') && m.entityId).map((m) => {
             const f = (m.base && m.base.fields) || {};
             const p = m.payload || {};
             return [m.idempotencyKey || m.localId, m.entityId.slice(-4), m.method, m.status, m.base && m.base.version,
               ...['otherName', 'phoneNumber'].map((k) => (f[k] ? f[k].value : '-') + '>' + (k in p ? p[k] : '-')), m.path.split('?')[1] || ''];
           });`,
        );
        const target = 'id' in w ? w.id.slice(-4) : '';
        log(
          `${author} #${i} ${w.kind} ${target} ${'field' in w ? `${w.field}=${w.value}` : ''} ${r.outcome} keys ${r.keys.join(',')} meant ${JSON.stringify(r.extra?.meant ?? [])} queue ${JSON.stringify(queue)}`,
        );
      }
      if (r.outcome === 'refused') {
        refusedAtOnce++;
        log(`write ${i} (${w.kind}) refused: ${r.message}`);
        return r;
      }
      for (const m of (r.extra?.meant ?? []) as Meant) intents.push({ author, ...m, keys: r.keys });
      return r;
    };
    const write = async (i: number) => {
      const w = spec(i, STAFF_WRITE_KINDS);
      byKind[w.kind]++;
      await make(director!, i, w, 'A');
    };

    /** Cut off from the server, the director edits and switches members the principal changes online. */
    const colleagueSpell = async (first: number, count: number) => {
      await pointAt(director!, NOWHERE);
      for (let k = 0; k < count; k++) {
        const mine = spec(first + k, ['edit', 'status', 'add']);
        byKind[mine.kind]++;
        await make(director!, first + k, mine, 'A');
        // The same member, the same field or another, online.
        const id = mine.kind === 'edit' || mine.kind === 'status' ? mine.id : rnd.pick(pool);
        const field = mine.kind === 'edit' && rnd.next() < 0.5 ? mine.field : rnd.pick(FIELDS);
        const theirs: WriteSpec =
          rnd.next() < 0.3
            ? { kind: 'status', id, fresh: true }
            : { kind: 'edit', id, field, value: value(field, 1_000_000 + first + k), fresh: true };
        await make(colleague!, 1_000_000 + first + k, theirs, 'B');
        colleagueWrites++;
      }
      await pointAt(director!, sandbox.base);
      await drainQueues([['A', director!]]);
    };

    let i = 0;
    let upAt = -1;
    while (i < options.writes) {
      if (i === upAt && down) await goUp();
      const roll = faultRoll(rnd, i, options.writes, faults.colleague > 0, 0.4);
      if (roll < 0.12 && !down) {
        faults.down++;
        log(`write ${i}: down`);
        await goDown();
        upAt = i + rnd.int(2, 5);
      } else if (roll < 0.24 && !down) {
        faults.drop++;
        await ctl('/drop-after', { count: 1, method: rnd.pick(['POST', 'PUT', 'PATCH']) });
      } else if (roll < 0.32 && !down) {
        faults['500']++;
        await ctl('/fail', { count: 1, status: 500, method: rnd.pick(['POST', 'PUT', 'PATCH']) });
      } else if (roll < 0.46 && !down) {
        faults.colleague++;
        const count = Math.min(options.writes - i, rnd.int(2, 4));
        log(`write ${i}: colleague spell of ${count}`);
        await colleagueSpell(i, count);
        i += count;
        continue;
      }
      await write(i);
      i++;
      await sleep(50);
    }
    // At least one spell in every run: two heads on one member, one of them offline.
    if (faults.colleague === 0) {
      if (down) await goUp();
      faults.colleague++;
      await colleagueSpell(i, 2);
    }

    await ctl('/clear');
    if (down) await goUp();
    const left = await drainQueues([
      ['A', director],
      ['B', colleague],
    ]);
    const ledger = await readLedger(sandbox);
    const { lost, duplicated } = accountWrites(ledger, writes, left);
    const inQueue = new Set(left.flatMap((m) => [m.localId, m.key]));

    // Every new account is on the server once, unless its write was refused or is still queued.
    const final = await serverStaff((await login(sandbox.base, DEMO.director)).token);
    const accounts: string[] = [];
    for (const [staffId, w] of newIds) {
      const n = final.filter((m) => m.staffId === staffId).length;
      const made = writes.get(w);
      const settled = made?.outcome === 'refused' || (made?.keys ?? []).some((k) => inQueue.has(k));
      if (n > 1 || (n === 0 && !settled)) accounts.push(`${staffId} (write #${w}) is on the server ${n} times`);
    }

    // Every field holds the last value its author meant, or its clash is held for the user.
    const byRecord = new Map(final.map((m) => [`staff:${m._id}`, m]));
    const held = new Set(left.flatMap((m) => m.clashFields.map((f) => `staff:${m.entityId}|${f}`)));
    const overwritten = overwrittenFields(intents, ledger, (record, field) => byRecord.get(record)?.[field], held);
    if (process.env.CHAOS_TRACE)
      for (const o of overwritten) {
        const id = o.split('|')[0].slice('staff:'.length);
        for (const e of ledger.filter((x) => x.path.includes(id)))
          log(`ledger ${e.seq} ${e.method} ${e.path} ${e.status} ${e.idempotencyKey}`);
      }

    return {
      writes: options.writes,
      byKind,
      faults,
      colleagueWrites,
      lost,
      duplicated,
      overwritten,
      accounts,
      clashesHeld: left.filter((m) => m.clashFields.length > 0).length,
      refused: refusedAtOnce + left.filter((m) => m.status === 'FAILED' && m.clashFields.length === 0).length,
      left: left.map(({ path, status, errorMessage, clashFields: h }) => ({
        path,
        status,
        errorMessage,
        clash: h.length > 0,
      })),
      seconds: Math.round((Date.now() - t0) / 1000),
    };
  } finally {
    await colleague?.stop();
    await director?.stop();
    await sandbox.stop();
  }
}

export function staffSummary(r: StaffChaosReport): string {
  return [
    `staff writes made: ${r.writes} (${Object.entries(r.byKind)
      .map(([k, n]) => `${k} ${n}`)
      .join(
        ', ',
      )}), and ${r.colleagueWrites} by the principal online; refused ${r.refused}; clashes held ${r.clashesHeld}`,
    `faults injected: ${Object.entries(r.faults)
      .map(([k, n]) => `${k} ${n}`)
      .join(', ')}`,
    `lost ${r.lost.length}, duplicated ${r.duplicated.length}, overwritten ${r.overwritten.length}, accounts wrong ${r.accounts.length}`,
    ...[...r.lost, ...r.duplicated, ...r.overwritten, ...r.accounts].map((l) => `  ${l}`),
    ...r.left.map((m) => `  left: ${m.path} ${m.clash ? 'clash' : m.status}: ${m.errorMessage ?? ''}`),
    `took ${r.seconds} s`,
  ].join('\n');
}
