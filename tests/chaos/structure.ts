// The chaos run of the school's structure edits: the real program, signed in as the director,
// renames class arms (code, arm) and subjects (name, code) through the classes and subjects
// screens' own functions (and so the real write queue), each made from the list as the screen
// shows it (its read, else its offline copy, with this computer's queued changes laid over it),
// while a seeded schedule of faults drives the sandbox: the server down, a write applied and its
// answer lost, 500 answers, and spells cut off from the server while the principal (a second copy
// of the program, its own profile) edits the same arms and subjects online, the same field or the
// other.
//
// At the end, against the server's ledger and records:
//   lost        a write reported sent or saved that was neither applied nor left in a queue;
//   duplicated  a write applied more than once;
//   overwritten a field that holds neither the last value its author meant nor a clash the queue
//               shows (overwritten.ts): an edit sent over a colleague's newer change.
import { control, DEMO, startSandbox } from '../sandbox/harness';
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
  faultRoll,
} from './programs';

const PRINCIPAL = 'principal@crestwood.sch.ng';
const COLLEAGUE_FROM = 1_000_000;

export const STRUCTURE_FAULTS = ['down', 'drop', '500', 'cut'] as const;
type Fault = (typeof STRUCTURE_FAULTS)[number];
export type StructureWriteKind = 'armEdit' | 'subjectEdit';
const FIELDS: Record<StructureWriteKind, readonly string[]> = {
  armEdit: ['code', 'subclass'],
  subjectEdit: ['subjectName', 'subjectCode'],
};

export interface StructureReport {
  writes: number;
  byKind: Record<StructureWriteKind, number>;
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

interface EditSpec {
  kind: StructureWriteKind;
  id: string;
  field: string;
  value: string;
}

/** What an edit meant to set: its field, unless the form already showed that value. */
type Meant = Array<{ record: string; field: string; value: unknown }>;
const UNOPENED = 'Not opened: ';

// An edit as the screens make it: the record from the list as shown, its edit form filled from
// it, one field changed, the form's body sent.
const MAKE = `async (spec) => {
  const unopened = (why) => ({ result: { outcome: 'refused', message: '${UNOPENED}' + why }, detail: [] });
  const meant = (before) =>
    before === spec.value ? [] : [{ record: (spec.kind === 'armEdit' ? 'arm:' : 'subject:') + spec.id, field: spec.field, value: spec.value }];
  if (spec.kind === 'armEdit') {
    const C = H.classes;
    let shown;
    try {
      shown = await C.shownArms();
    } catch (e) {
      return unopened(String(e && e.message));
    }
    const arm = shown.arms.find((a) => a._id === spec.id);
    if (!arm) return unopened('not in the list');
    const form = C.editFormOf(arm, shown.sections);
    const body = C.editBody({ ...form, [spec.field]: spec.value }, shown.sections);
    if (!body) return unopened('the form did not check');
    return { result: await C.editArm(arm, body), detail: meant(form[spec.field]) };
  }
  const S = H.subjects;
  let shown;
  try {
    shown = await S.shownSubjects();
  } catch (e) {
    return unopened(String(e && e.message));
  }
  const subject = shown.subjects.find((s) => s._id === spec.id);
  if (!subject) return unopened('not in the list');
  const form = S.editFormOf(subject, shown.sections);
  const at = spec.field === 'subjectName' ? 'name' : 'code';
  const body = S.subjectBody({ ...form, [at]: spec.value });
  if (!body) return unopened('the form did not check');
  return { result: await S.saveSubject(subject, body), detail: meant(form[at]) };
}`;
const RECORDER = writeRecorder('__structure', MAKE);
// CHAOS_TRACE: every edit request's key, If-Match and body, to tell which write carried a value.
const SENT_TRACE = `
  window.__structureSent = [];
  H.apiClient.instance.interceptors.request.use((c) => {
    if (String(c.method).toLowerCase() !== 'put') return c;
    const h = c.headers || {};
    const get = (n) => (typeof h.get === 'function' && h.get(n)) || h[n] || null;
    window.__structureSent.push({ url: String(c.url), key: get('Idempotency-Key'), match: get('If-Match'), body: c.data });
    return c;
  });
  return true;`;

export async function runStructureChaos(options: {
  writes: number;
  seed: number;
  log?: (line: string) => void;
}): Promise<StructureReport> {
  const log = options.log ?? (() => undefined);
  const rnd = seededRandom(options.seed);
  const t0 = Date.now();
  const sandbox = await startSandbox(['--seed', 'demo', '--faults']);
  let A: Session | undefined;
  let B: Session | undefined;
  try {
    const ctl = async (path: string, body?: unknown) => {
      const r = await control(sandbox, 'POST', path, body);
      if (r.status !== 200) throw new Error(`control ${path}: ${r.status}`);
    };
    A = await signInProgram(DEMO.director, sandbox.base, RECORDER, ['classes', 'subjects']);
    B = await signInProgram(PRINCIPAL, sandbox.base, RECORDER, ['classes', 'subjects']);
    const programs = { A, B };
    const TRACE = !!process.env.CHAOS_TRACE;
    if (TRACE) for (const s of [A, B]) await inPage(s, SENT_TRACE);
    // The records as the server holds them, read by a program of the school (its read, online).
    const current = async () =>
      inPage<{ arms: Array<Record<string, unknown>>; subjects: Array<Record<string, unknown>> }>(
        B!,
        `return Promise.all([H.classes.loadArms(), H.apiClient.get('/subject', { limit: 200 })]).then(([a, s]) =>
           ({ arms: a.arms, subjects: s.data.data }));`,
      );
    // A few arms and subjects take every edit, so that the two programs meet on them.
    const first = await current();
    const pool: Record<StructureWriteKind, string[]> = {
      armEdit: first.arms.slice(0, 3).map((a) => String(a._id)),
      subjectEdit: first.subjects.slice(0, 3).map((s) => String(s._id)),
    };
    if (pool.armEdit.length === 0 || pool.subjectEdit.length === 0)
      throw new Error('the demo school has no arms or subjects');

    const byKind: Record<StructureWriteKind, number> = { armEdit: 0, subjectEdit: 0 };
    const faults = Object.fromEntries(STRUCTURE_FAULTS.map((k) => [k, 0])) as Record<Fault, number>;
    const writes = new Map<number, { keys: string[]; outcome: string }>();
    const intents: Intent[] = [];
    let refusedAtOnce = 0;
    let colleagueWrites = 0;

    const send = async (who: 'A' | 'B', i: number, spec: EditSpec) => {
      const r = await inPage<WriteAnswer>(
        programs[who],
        'return window.__structure.write(arguments[0], arguments[1]);',
        i,
        spec,
      );
      writes.set(i, r);
      if (r.outcome === 'refused') {
        // Not opened (its list could not be read) is no write at all.
        if (!r.message?.startsWith(UNOPENED)) refusedAtOnce++;
        log(`${who} #${i} ${spec.kind} ${spec.field} refused: ${r.message ?? ''}`);
        return r;
      }
      if (TRACE)
        log(
          `${who} #${i} ${spec.kind} ${spec.id.slice(-4)} ${spec.field}=${spec.value} ${r.outcome} keys ${r.keys.join(',')}`,
        );
      for (const m of (r.extra?.detail ?? []) as Meant) intents.push({ author: who, ...m, keys: r.keys });
      return r;
    };
    const spec = (i: number, who: 'A' | 'B', kind: StructureWriteKind, id = rnd.pick(pool[kind])): EditSpec => {
      const field = rnd.pick(FIELDS[kind]);
      return { kind, id, field, value: `${who}${i} ${field}` };
    };

    /** The director's edit; while cut off, the principal edits the same record online at the same time. */
    const write = async (i: number, colleagueOnline: boolean) => {
      const kind: StructureWriteKind = rnd.next() < 0.5 ? 'armEdit' : 'subjectEdit';
      byKind[kind]++;
      const mine = spec(i, 'A', kind);
      if (!colleagueOnline || rnd.next() >= 0.7) {
        await send('A', i, mine);
        return;
      }
      colleagueWrites++;
      // The same field or the other, from the principal's own fresh read.
      const theirs = rnd.next() < 0.5 ? { ...mine, value: `B${i} ${mine.field}` } : spec(i, 'B', kind, mine.id);
      await Promise.all([send('A', i, mine), send('B', COLLEAGUE_FROM + i, theirs)]);
    };

    let i = 0;
    while (i < options.writes) {
      const roll = faultRoll(rnd, i, options.writes, faults.cut > 0, 0.2);
      if (roll < 0.12) {
        faults.down++;
        log(`write ${i}: down`);
        await ctl('/down');
        const count = Math.min(options.writes - i, rnd.int(2, 4));
        for (let k = 0; k < count; k++) await write(i + k, false);
        await serverUp(sandbox, [A, B]);
        i += count;
        continue;
      }
      if (roll < 0.36) {
        // Cut off alone: the director works offline while the principal, online, edits the same records.
        faults.cut++;
        log(`write ${i}: cut off`);
        await pointAt(A, NOWHERE);
        const count = Math.min(options.writes - i, rnd.int(2, 4));
        for (let k = 0; k < count; k++) await write(i + k, true);
        await pointAt(A, sandbox.base);
        i += count;
        continue;
      }
      if (roll < 0.48) {
        faults.drop++;
        await ctl('/drop-after', { count: 1, method: 'PUT' });
      } else if (roll < 0.56) {
        faults['500']++;
        await ctl('/fail', { count: 1, status: 500, method: 'PUT' });
      }
      await write(i, false);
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
    const end = await current();
    const now = new Map<string, Record<string, unknown>>([
      ...end.arms.map((a) => [`arm:${String(a._id)}`, a] as const),
      ...end.subjects.map((s) => [`subject:${String(s._id)}`, s] as const),
    ]);
    const recordOf = (m: LeftWrite) => (m.path.startsWith('/class/') ? 'arm' : 'subject');
    const held = new Set(
      left.flatMap((m) => m.clashFields.map((field) => `${recordOf(m)}:${m.entityId ?? ''}|${field}`)),
    );
    // An edit the server refused (a 500) waits in the queue for the user to retry or discard, while
    // a later edit made on the list showing it may carry its value already: its field may hold
    // that value, or the last applied one, and nothing else.
    const refusedKeys = new Set(left.filter((m) => m.status === 'FAILED').flatMap((m) => [m.localId, m.key]));
    const overwritten = overwrittenFields(
      intents,
      ledger,
      (record, field) => now.get(record)?.[field],
      held,
      refusedKeys,
    );
    const sent: Array<Record<string, unknown>> = TRACE
      ? [
          ...(await inPage<Array<Record<string, unknown>>>(A, 'return window.__structureSent;')).map((x) => ({
            ...x,
            who: 'A',
          })),
          ...(await inPage<Array<Record<string, unknown>>>(B, 'return window.__structureSent;')).map((x) => ({
            ...x,
            who: 'B',
          })),
        ]
      : [];
    for (const line of [...overwritten]) {
      const [record, field] = line.split(' ')[0].split('|');
      const id = record.split(':')[1];
      for (const x of sent.filter((y) => String(y.url).includes(id))) log(`sent ${JSON.stringify(x)}`);
      for (const t of intents.filter((x) => x.record === record && x.field === field))
        overwritten.push(
          `    ${t.author} meant ${String(t.value)}: ${t.keys
            .flatMap((k) => ledger.filter((e) => e.idempotencyKey?.startsWith(k)))
            .map((e) => `#${e.seq} ${e.method} ${e.path} ${e.status}`)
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

export function structureSummary(r: StructureReport): string {
  return runSummary(
    `structure edits made: ${r.writes} (${tally(r.byKind)}); colleague writes ${r.colleagueWrites}; refused ${r.refused}; clashes held ${r.clashesHeld}`,
    r,
    r.left.map(
      (m) =>
        `  left (${m.who}): ${m.path} ${m.key} ${m.clashFields.length ? `clash on ${m.clashFields.join(', ')}` : m.status}: ${m.errorMessage ?? ''}`,
    ),
  );
}
