// The chaos run of the notices: the real program, signed in as the director, publishes, edits,
// turns off and on and deletes notices through the notification centre's own functions (and so the
// real write queue) while a seeded schedule of faults drives the sandbox: the server down, a write
// applied and its answer lost, 500 answers, and spells cut off from the server while the principal
// (a second copy of the program, its own profile) edits and turns off or on the same notices
// online, the same fields or others.
//
// At the end, against the server's ledger and notices:
//   lost        a write reported sent or saved that was neither applied nor left in a queue;
//   duplicated  a write applied more than once (a notice published twice);
//   overwritten a headline, message or state that holds neither the last value its author meant nor
//               a clash the queue shows (overwritten.ts): an offline edit replayed over a colleague's.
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
  type LeftWrite,
  type WriteAnswer,
  runSummary,
  tally,
} from './programs';

const PRINCIPAL = 'principal@crestwood.sch.ng';
const COLLEAGUE_FROM = 1_000_000;

export const NOTICE_FAULTS = ['down', 'drop', '500', 'cut'] as const;
type Fault = (typeof NOTICE_FAULTS)[number];
export type NoticeWriteKind = 'publish' | 'edit' | 'toggle' | 'delete';
const MIX: NoticeWriteKind[] = ['publish', 'publish', 'edit', 'edit', 'edit', 'toggle', 'toggle', 'delete'];
const METHOD: Record<NoticeWriteKind, string> = { publish: 'POST', edit: 'PUT', toggle: 'PATCH', delete: 'DELETE' };

export interface NoticesReport {
  writes: number;
  byKind: Record<NoticeWriteKind, number>;
  faults: Record<Fault, number>;
  colleagueWrites: number;
  lost: string[];
  duplicated: string[];
  overwritten: string[];
  clashesHeld: number;
  refused: number;
  left: LeftWrite[];
  seconds: number;
}

interface Notice {
  _id: string;
  header: string;
  message: string;
  status: string;
  notificationType: string;
  updatedAt?: string;
}

const RECORDER = writeRecorder(
  '__notices',
  `async (spec) => {
    const N = H.notifications;
    if (spec.kind === 'publish') return N.publishNotice({ ...N.emptyPublishForm(true), ...spec.form });
    if (spec.kind === 'edit') return N.editNotice(spec.notice, spec.header, spec.message);
    if (spec.kind === 'toggle') return N.toggleNotice(spec.notice);
    return N.deleteNotice(spec.notice);
  }`,
);

export async function runNoticesChaos(options: {
  writes: number;
  seed: number;
  log?: (line: string) => void;
}): Promise<NoticesReport> {
  const log = options.log ?? (() => undefined);
  const rnd = seededRandom(options.seed);
  const t0 = Date.now();
  const sandbox = await startSandbox(['--seed', 'demo', '--faults']);
  let A: Session | undefined;
  let B: Session | undefined;
  try {
    const token = (await login(sandbox.base, DEMO.director)).token;
    const readNotices = async () =>
      (await call(sandbox.base, 'GET', '/notification?limit=2000', { token })).body.data.notifications as Notice[];
    const ctl = async (path: string, body?: unknown) => {
      const r = await control(sandbox, 'POST', path, body);
      if (r.status !== 200) throw new Error(`control ${path}: ${r.status}`);
    };
    // A few of the school's own notices take every edit and state change, so that they meet.
    const shared = (await readNotices()).filter((n) => n.notificationType !== 'admin-to-schools').slice(0, 4);
    // The director's copy: as the screen shows it, queued changes laid over the last read (by the
    // screen's own rule, so a change still waiting is what the next toggle or edit starts from).
    const copy = new Map(shared.map((n) => [n._id, n]));
    const refreshCopy = async () => {
      const shown = await inPage<Notice[]>(
        A!,
        'return H.notifications.shownNotices(arguments[0]);',
        await readNotices(),
      );
      const now = new Map(shown.map((n) => [n._id, n]));
      for (const id of copy.keys()) if (now.has(id)) copy.set(id, now.get(id)!);
    };

    A = await signInProgram(DEMO.director, sandbox.base, RECORDER, 'notifications');
    B = await signInProgram(PRINCIPAL, sandbox.base, RECORDER, 'notifications');
    const programs = { A, B };

    const byKind = Object.fromEntries(MIX.map((k) => [k, 0])) as Record<NoticeWriteKind, number>;
    const faults = Object.fromEntries(NOTICE_FAULTS.map((k) => [k, 0])) as Record<Fault, number>;
    const writes = new Map<number, { keys: string[]; outcome: string }>();
    const intents: Intent[] = [];
    const published: string[] = [];
    let refusedAtOnce = 0;
    let colleagueWrites = 0;
    let offline = false;

    const send = async (who: 'A' | 'B', i: number, spec: Record<string, unknown>, meant: Array<[string, unknown]>) => {
      const r = await inPage<WriteAnswer>(
        programs[who],
        'return window.__notices.write(arguments[0], arguments[1]);',
        i,
        spec,
      );
      writes.set(i, r);
      if (process.env.CHAOS_TRACE) {
        const n = spec.notice as Notice | undefined;
        const queue = await inPage<unknown>(
          programs[who],
          `return H.mutationQueue.getState().mutations.map((m) => [m.idempotencyKey || m.localId, m.method, m.path, m.status, m.base && m.base.version, m.base && m.base.fields && m.base.fields.status && m.base.fields.status.value]);`,
        );
        log(
          `${who} #${i} ${String(spec.kind)} ${n?._id.slice(-2) ?? ''} shown ${n?.status ?? ''}@${n?.updatedAt ?? ''} ${r.outcome} keys ${r.keys.join(',')} queue ${JSON.stringify(queue)}`,
        );
      }
      if (r.outcome === 'refused') {
        refusedAtOnce++;
        log(`${who} #${i} ${String(spec.kind)} refused: ${r.message ?? ''}`);
        return r;
      }
      const target = (spec.notice as Notice | undefined)?._id;
      for (const [field, value] of meant)
        intents.push({ author: who, record: `notice:${target}`, field, value, keys: r.keys });
      return r;
    };

    /** The principal, online, changes the same notice from a fresh read: the other field, the same, or its state. */
    const colleague = async (i: number, id: string) => {
      colleagueWrites++;
      const fresh = (await readNotices()).find((n) => n._id === id)!;
      if (rnd.next() < 0.3) {
        const next = fresh.status === 'active' ? 'inactive' : 'active';
        await send('B', COLLEAGUE_FROM + i, { kind: 'toggle', notice: fresh }, [['status', next]]);
        return;
      }
      const field = rnd.next() < 0.5 ? 'header' : 'message';
      const value = `B ${i} ${field}`;
      const text = { header: fresh.header, message: fresh.message, [field]: value };
      await send('B', COLLEAGUE_FROM + i, { kind: 'edit', notice: fresh, ...text }, [[field, value]]);
    };

    const write = async (i: number, kind: NoticeWriteKind, colleagueOnline: boolean) => {
      if (!offline) await refreshCopy();
      if (kind === 'delete' && published.length === 0) kind = 'publish';
      byKind[kind]++;
      if (kind === 'publish') {
        const form = { audience: 'school-to-both', header: `Chaos notice ${i}`, message: `Published by write ${i}.` };
        const r = await send('A', i, { kind, form }, []);
        const id = (r.body as { data?: { _id?: string } } | undefined)?.data?._id;
        if (r.outcome === 'sent' && id) published.push(id);
        return;
      }
      if (kind === 'delete') {
        const id = published.splice(rnd.int(0, published.length - 1), 1)[0];
        await send('A', i, { kind, notice: { _id: id } }, []);
        return;
      }
      const shown = rnd.pick([...copy.values()]);
      const race = colleagueOnline && rnd.next() < 0.7 ? colleague(i, shown._id) : undefined;
      if (kind === 'toggle') {
        const next = shown.status === 'active' ? 'inactive' : 'active';
        const [r] = await Promise.all([send('A', i, { kind, notice: shown }, [['status', next]]), race]);
        if (r.outcome !== 'refused') copy.set(shown._id, { ...shown, status: next });
        return;
      }
      const field = rnd.next() < 0.5 ? 'header' : 'message';
      const value = `A ${i} ${field}`;
      const text = { header: shown.header, message: shown.message, [field]: value };
      const [r] = await Promise.all([send('A', i, { kind, notice: shown, ...text }, [[field, value]]), race]);
      if (r.outcome !== 'refused') copy.set(shown._id, { ...shown, ...text });
    };

    let i = 0;
    while (i < options.writes) {
      const kind = rnd.pick(MIX);
      const roll = i < 2 ? 1 : rnd.next();
      if (roll < 0.12) {
        faults.down++;
        log(`write ${i}: down`);
        await ctl('/down');
        offline = true;
        const count = Math.min(options.writes - i, rnd.int(2, 4));
        for (let k = 0; k < count; k++) await write(i + k, rnd.pick(MIX), false);
        await serverUp(sandbox, [A, B]);
        offline = false;
        i += count;
        continue;
      }
      if (roll < 0.32) {
        // Cut off alone: the director works offline while the principal, online, changes the same notices.
        faults.cut++;
        log(`write ${i}: cut off`);
        await pointAt(A, NOWHERE);
        offline = true;
        const count = Math.min(options.writes - i, rnd.int(2, 4));
        for (let k = 0; k < count; k++) await write(i + k, rnd.pick(MIX), true);
        await pointAt(A, sandbox.base);
        offline = false;
        i += count;
        continue;
      }
      if (roll < 0.44) {
        faults.drop++;
        await ctl('/drop-after', { count: 1, method: METHOD[kind] });
      } else if (roll < 0.52) {
        faults['500']++;
        await ctl('/fail', { count: 1, status: 500, method: METHOD[kind] });
      }
      await write(i, kind, false);
      i++;
      await sleep(50);
    }

    await ctl('/clear');
    const left = await drainQueues([
      ['A', A],
      ['B', B],
    ]);
    const ledger = await readLedger(sandbox);
    const { lost, duplicated } = accountWrites(ledger, writes, left);
    const now = new Map((await readNotices()).map((n) => [`notice:${n._id}`, n as unknown as Record<string, unknown>]));
    const held = new Set(left.flatMap((m) => m.clashFields.map((field) => `notice:${m.entityId ?? ''}|${field}`)));
    // An edit the server refused (a 500) waits in the queue for the user to retry or discard, while
    // a later edit made on the notice showing it may carry its value already (the whole text is
    // sent): its field may hold that value, or the last applied one, and nothing else.
    const refusedKeys = new Set(left.filter((m) => m.status === 'FAILED').flatMap((m) => [m.localId, m.key]));
    const overwritten = overwrittenFields(
      intents,
      ledger,
      (record, field) => now.get(record)?.[field],
      held,
      refusedKeys,
    );
    // For each overwritten field, the writes meant for it and what the server's ledger holds of them.
    for (const line of [...overwritten]) {
      const [record, field] = line.split(' ')[0].split('|');
      for (const t of intents.filter((x) => x.record === record && x.field === field))
        overwritten.push(
          `    ${t.author} meant ${String(t.value)}: ${t.keys
            .flatMap((k) => ledger.filter((e) => e.idempotencyKey?.startsWith(k)))
            .map(
              (e) =>
                `#${e.seq} ${e.method} ${e.path} ${e.status}${process.env.CHAOS_TRACE ? ` ${e.idempotencyKey}` : ''}`,
            )
            .join('; ')}`,
        );
    }

    return {
      writes: options.writes,
      byKind,
      faults,
      colleagueWrites,
      lost,
      duplicated,
      overwritten,
      clashesHeld: left.filter((m) => m.clashFields.length > 0).length,
      refused: refusedAtOnce + left.filter((m) => m.status === 'FAILED' && m.clashFields.length === 0).length,
      left,
      seconds: Math.round((Date.now() - t0) / 1000),
    };
  } finally {
    await B?.stop();
    await A?.stop();
    await sandbox.stop();
  }
}

export function noticesSummary(r: NoticesReport): string {
  return runSummary(
    `notice writes made: ${r.writes} (${tally(r.byKind)}); colleague writes ${r.colleagueWrites}; refused ${r.refused}; clashes held ${r.clashesHeld}`,
    r,
    r.left.map(
      (m) => `  left (${m.who}): ${m.path} ${m.clashFields.length ? 'clash' : m.status}: ${m.errorMessage ?? ''}`,
    ),
  );
}
