// The chaos run of the school week: the real program, signed in as a teacher, takes the registers
// of the teacher's classes (through the screen's own load and save, and so the real write queue)
// while a seeded schedule of faults drives the sandbox: the server down for some writes, a write
// applied and its answer lost, 500 answers, and spells cut off from the server while a second
// teacher of the same classes (a second copy of the program, its own profile) takes the same
// registers online, marking the same students or others. Beside it, the director's program keeps
// the school calendar (adds, edits and deletes events through the screen's own writes) under the
// same faults, and in the same spells cut off while the principal edits the same events online.
//
// At the end, against the server's ledger and registers:
//   lost        a write reported sent or saved that was neither applied nor left in the queue;
//   duplicated  a write applied more than once;
//   overwritten a student's mark or an event's field that holds neither the last value its author
//               meant nor a clash the queue shows (overwritten.ts): a register or an event
//               replayed over a colleague's change.
import { call, control, DEMO, login, startSandbox, type RunningSandbox } from '../sandbox/harness';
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
  type WriteAnswer,
  faultRoll,
} from './programs';

const STATUSES = ['present', 'late', 'absent', 'excused'] as const;
// Days never taken in the demo school, and two of its month of registers.
const DAYS = ['2025-10-06', '2025-10-07', '2025-10-08', '2025-11-17', '2025-11-18'];

export const ATTENDANCE_FAULTS = ['down', 'drop', '500', 'colleague'] as const;
type Fault = (typeof ATTENDANCE_FAULTS)[number];
export type AttendanceWriteKind = 'register' | 'event' | 'eventEdit' | 'eventDelete';
const EVENT_FIELDS = ['title', 'description', 'category'] as const;
const KINDS = ['holiday', 'exam', 'meeting', 'event', 'other'] as const;
const PRINCIPAL = 'principal@crestwood.sch.ng';

export interface AttendanceReport {
  writes: number;
  byKind: Record<AttendanceWriteKind, number>;
  faults: Record<Fault, number>;
  /** Registers the colleague took, and events the principal edited, online during the spells. */
  colleagueWrites: number;
  lost: string[];
  duplicated: string[];
  overwritten: string[];
  /** Marks the teacher and the colleague both changed, held for the user's choice at the end. */
  clashesHeld: number;
  refused: number;
  left: Array<{ path: string; status: string; errorMessage?: string; clash: boolean }>;
  seconds: number;
}

/** One register write: which register, the marks to change (by line, wrapped) and the mark for the rest. */
interface RegisterSpec {
  kind: 'register';
  classId: string;
  date: string;
  picks: Array<[number, string]>;
}

/** One calendar write of the director's: an addition, an edit of one field, or a deletion. */
interface EventSpec {
  kind: 'event' | 'eventEdit' | 'eventDelete';
  id?: string;
  field?: string;
  value?: string;
  form?: Record<string, unknown>;
}

/** What a write meant to set: the marks it changed from the register as shown, or an event's field. */
type Meant = Array<{ record: string; field: string; value: unknown }>;
/** A write not made because its register or event could not be opened (its answer's message). */
const UNOPENED = 'Not opened: ';

// A write as the screens make it: the register as loaded (with this computer's queued marks laid
// over it), the teacher's marks over that, every unmarked student marked present; an event from
// the calendar as the screen shows it (the server's list, else its offline copy, with this
// computer's queued changes laid over it; one queued for deletion cannot be edited).
const MAKE = `async (spec) => {
  const unopened = (why) => ({ result: { outcome: 'refused', message: '${UNOPENED}' + why }, detail: [] });
  if (spec.kind === 'register') {
    let load;
    try {
      load = await H.attendance.loadRegister(spec.classId, spec.date);
    } catch (e) {
      return unopened(String(e && e.message));
    }
    if (load.lines.length === 0) return unopened('no students');
    const queued = H.attendance.queuedMarks(spec.classId, spec.date, load.marks);
    const shown = { ...load.marks, ...(queued ? queued.marks : {}) };
    const marks = { ...shown };
    for (const l of load.lines) if (!marks[l.studentId]) marks[l.studentId] = 'present';
    for (const [at, status] of spec.picks) marks[load.lines[at % load.lines.length].studentId] = status;
    const detail = load.lines
      .filter((l) => marks[l.studentId] !== shown[l.studentId])
      .map((l) => ({ record: 'register:' + spec.classId + ':' + spec.date + ':' + l.studentId, field: 'status', value: marks[l.studentId] }));
    return { result: await H.attendance.saveRegister(spec.classId, spec.date, load.lines, marks, load), detail };
  }
  if (spec.kind === 'event') return { result: await H.calendar.saveEvent(null, spec.form), detail: [] };
  let list;
  try {
    list = (await H.apiClient.get('/calendar', { limit: 500 })).data.data;
  } catch (e) {
    return unopened(String(e && e.message));
  }
  const row = H.calendar.shownEvents(list).find((s) => s.event._id === spec.id);
  if (!row) return unopened('not in the list');
  if (row.deleting) return unopened('queued for deletion');
  const event = row.event;
  if (spec.kind === 'eventDelete') return { result: await H.calendar.deleteEvent(event), detail: [] };
  const shown = H.calendar.formOf(event);
  const form = { ...shown, [spec.field]: spec.value };
  // A value the form already showed is no change of the user's: the server's may stand.
  const detail = shown[spec.field] === spec.value ? [] : [{ record: 'event:' + spec.id, field: spec.field, value: spec.value }];
  return { result: await H.calendar.saveEvent(event, form), detail };
}`;
const RECORDER = writeRecorder('__att', MAKE);
const SENT_TRACE = `
  window.__attSent = [];
  H.apiClient.instance.interceptors.request.use((c) => {
    if (String(c.method).toLowerCase() !== 'put' || !String(c.url).includes('/attendance/register')) return c;
    const d = typeof c.data === 'string' ? JSON.parse(c.data) : c.data;
    const h = c.headers || {};
    const get = (n) => (typeof h.get === 'function' && h.get(n)) || h[n] || null;
    const marks = {};
    for (const r of (d && d.records) || []) marks[r.studentId] = r.status;
    window.__attSent.push({ k: get('Idempotency-Key'), match: get('If-Match'), classId: d && d.classId, date: d && d.date, marks });
    return c;
  });
  return true;`;

/** The demo teacher's classes, and the teacher who shares most of them (with the classes shared). */
async function twoTeachers(sandbox: RunningSandbox) {
  const director = (await login(sandbox.base, DEMO.director)).token;
  const teacher = (await login(sandbox.base, DEMO.teacher)).token;
  const mine = (await call(sandbox.base, 'GET', '/attendance/my-classes', { token: teacher })).body.data as Array<{
    _id: string;
  }>;
  const ids = new Set(mine.map((c) => c._id));
  const groups = (await call(sandbox.base, 'GET', '/subject-class/get?limit=2000', { token: director })).body
    .data as Array<{ classes: Array<{ class: { _id: string }; teacher: { _id: string; email: string } | null }> }>;
  const shared = new Map<string, { email: string; classes: Set<string> }>();
  for (const a of groups.flatMap((g) => g.classes)) {
    if (!a.teacher || a.teacher.email === DEMO.teacher || !ids.has(a.class._id)) continue;
    const t = shared.get(a.teacher._id) ?? { email: a.teacher.email, classes: new Set<string>() };
    t.classes.add(a.class._id);
    shared.set(a.teacher._id, t);
  }
  const colleague = [...shared.values()].sort((a, b) => b.classes.size - a.classes.size)[0];
  if (!colleague) throw new Error("no other teacher teaches the demo teacher's classes");
  return { classes: [...ids], colleague: { email: colleague.email, classes: [...colleague.classes] } };
}

export async function runAttendanceChaos(options: {
  writes: number;
  seed: number;
  log?: (line: string) => void;
}): Promise<AttendanceReport> {
  const log = options.log ?? (() => undefined);
  const rnd = seededRandom(options.seed);
  const t0 = Date.now();
  const sandbox = await startSandbox(['--seed', 'demo', '--faults']);
  let teacher: Session | undefined;
  let colleague: Session | undefined;
  let director: Session | undefined;
  try {
    const ctl = async (path: string, body?: unknown) => {
      const r = await control(sandbox, 'POST', path, body);
      if (r.status !== 200) throw new Error(`control ${path}: ${r.status}`);
    };
    const { classes, colleague: other } = await twoTeachers(sandbox);
    log(`teacher's classes ${classes.length}; colleague ${other.email} shares ${other.classes.length}`);

    teacher = await signInProgram(DEMO.teacher, sandbox.base, RECORDER, 'attendance');
    colleague = await signInProgram(other.email, sandbox.base, RECORDER, 'attendance');
    director = await signInProgram(DEMO.director, sandbox.base, RECORDER, 'calendar');
    const TRACE = !!process.env.CHAOS_TRACE;
    // CHAOS_TRACE: each register request's key, If-Match and marks, to tell which write carried a mark.
    if (TRACE) for (const s of [teacher, colleague]) await inPage(s, SENT_TRACE);
    const principal = (await login(sandbox.base, PRINCIPAL)).token;
    // A few events take every edit, so that their fields are tested hard.
    const pool = (
      (await call(sandbox.base, 'GET', '/calendar', { token: principal })).body.data as Array<{ _id: string }>
    )
      .slice(0, 4)
      .map((e) => e._id);
    const deleted = new Set<string>();
    const page = <T>(s: Session, body: string, ...args: unknown[]) => inPage<T>(s, body, ...args);
    const byKind: Record<AttendanceWriteKind, number> = { register: 0, event: 0, eventEdit: 0, eventDelete: 0 };
    const faults = Object.fromEntries(ATTENDANCE_FAULTS.map((k) => [k, 0])) as Record<Fault, number>;
    const keysOf = new Map<number, string[]>();
    const outcomeOf = new Map<number, string>();
    const intents: Intent[] = [];
    const touched = new Set<string>();
    let refusedAtOnce = 0;
    let colleagueWrites = 0;
    let down = false;

    const goDown = async () => {
      await ctl('/down');
      down = true;
    };
    const goUp = async () => {
      await serverUp(sandbox, [teacher!, colleague!, director!]);
      down = false;
    };
    const picks = () =>
      Array.from({ length: rnd.int(1, 3) }, () => [rnd.int(0, 200), rnd.pick(STATUSES)] as [number, string]);
    const registerSpec = (pool: readonly string[]): RegisterSpec => ({
      kind: 'register',
      classId: rnd.pick(pool),
      date: rnd.pick(DAYS),
      picks: picks(),
    });
    const make = async (s: Session, i: number, spec: RegisterSpec | EventSpec, author: string) => {
      const r = await page<WriteAnswer>(s, 'return window.__att.write(arguments[0], arguments[1]);', i, spec);
      keysOf.set(i, r.keys);
      outcomeOf.set(i, r.outcome);
      if (spec.kind === 'register') touched.add(`${spec.classId}|${spec.date}`);
      if (r.outcome === 'refused' && !r.message?.startsWith(UNOPENED)) {
        refusedAtOnce++;
        log(`write ${i} refused: ${r.message}`);
      }
      if (TRACE && spec.kind === 'register')
        log(
          `${author} #${i} ${spec.classId.slice(-4)} ${spec.date} ${r.outcome} keys ${r.keys.join(',')} ${JSON.stringify(((r.extra?.detail ?? []) as Meant).map((m) => [m.record.slice(-4), m.value]))}${r.message ? ' ' + r.message : ''}`,
        );
      if (r.outcome !== 'refused')
        for (const m of (r.extra?.detail ?? []) as Meant) intents.push({ author, ...m, keys: r.keys });
      return r;
    };
    const eventSpec = async (i: number, kind: AttendanceWriteKind): Promise<EventSpec> => {
      // A deletion takes one of this run's additions the server holds now (read back by its title).
      const added =
        kind === 'eventDelete' && !down
          ? (
              (await call(sandbox.base, 'GET', '/calendar', { token: principal })).body.data as Array<{
                _id: string;
                title: string;
              }>
            )
              .filter((e) => e.title.startsWith('Chaos event ') && !deleted.has(e._id))
              .map((e) => e._id)
          : [];
      if (added.length > 0) {
        const id = rnd.pick(added);
        deleted.add(id);
        return { kind: 'eventDelete', id };
      }
      if (kind === 'eventEdit' || kind === 'eventDelete') {
        const field = rnd.pick(EVENT_FIELDS);
        return {
          kind: 'eventEdit',
          id: rnd.pick(pool),
          field,
          value: field === 'category' ? rnd.pick(KINDS) : `A${i}`,
        };
      }
      return {
        kind: 'event',
        form: { title: `Chaos event ${i}`, description: '', category: 'event', startDate: '2026-02-16', endDate: '' },
      };
    };
    /** Write i: a register of the teacher's, or a calendar write of the director's. */
    const write = async (i: number, kind: AttendanceWriteKind) => {
      if (kind === 'register') {
        byKind.register++;
        await make(teacher!, i, registerSpec(classes), 'A');
        return;
      }
      const spec = await eventSpec(i, kind);
      byKind[spec.kind]++;
      await make(director!, i, spec, 'A');
    };
    /** The principal, online, changes one field of an event as the screen's edit would, from a fresh read. */
    let principalWrites = 0;
    const principalEdits = async (id: string, field: string, value: string) => {
      const list = (await call(sandbox.base, 'GET', '/calendar', { token: principal })).body.data as Array<
        Record<string, unknown>
      >;
      const e = list.find((x) => x._id === id)!;
      const key = `principal-${principalWrites++}-${Date.now()}`;
      const body = {
        title: e.title,
        description: e.description,
        category: e.category,
        startDate: e.startDate,
        endDate: e.endDate,
        [field]: value,
      };
      const r = await call(sandbox.base, 'PUT', `/calendar/${id}`, {
        token: principal,
        body,
        headers: { 'If-Match': `"${String(e.updatedAt)}"`, 'Idempotency-Key': key },
      });
      if (r.status === 200) intents.push({ author: 'B', record: `event:${id}`, field, value, keys: [key] });
      colleagueWrites++;
    };

    /**
     * Cut off from the server, the teacher takes registers the colleague takes online at the same
     * time, and the director edits events the principal edits online.
     */
    const colleagueSpell = async (first: number, count: number) => {
      for (const s of [teacher!, director!]) await pointAt(s, NOWHERE);
      for (let k = 0; k < count; k++) {
        if (rnd.next() < 0.4) {
          const mine = await eventSpec(first + k, 'eventEdit');
          byKind.eventEdit++;
          await make(director!, first + k, mine, 'A');
          const same = rnd.next() < 0.5;
          const field = same ? mine.field! : EVENT_FIELDS.find((f) => f !== mine.field)!;
          await principalEdits(mine.id!, field, field === 'category' ? rnd.pick(KINDS) : `B${first + k}`);
          continue;
        }
        const mine = registerSpec(other.classes);
        byKind.register++;
        await make(teacher!, first + k, mine, 'A');
        // The same students or others, on the same register, online.
        const theirs: RegisterSpec = {
          ...mine,
          picks: rnd.next() < 0.5 ? picks() : mine.picks.map(([at]) => [at, rnd.pick(STATUSES)]),
        };
        await make(colleague!, 1_000_000 + first + k, theirs, 'B');
        colleagueWrites++;
      }
      for (const s of [teacher!, director!]) await pointAt(s, sandbox.base);
      await drainQueues([
        ['teacher', teacher!],
        ['director', director!],
      ]);
    };
    const MIX: AttendanceWriteKind[] = [
      'register',
      'register',
      'register',
      'event',
      'eventEdit',
      'eventEdit',
      'eventDelete',
    ];
    const methodOf = (kind: AttendanceWriteKind) =>
      kind === 'event' ? 'POST' : kind === 'eventDelete' ? 'DELETE' : 'PUT';

    // Each register the teacher may take is read once online, as the screen would, so some have an
    // offline copy and the others are drawn up from the kept student list.
    let i = 0;
    let upAt = -1;
    while (i < options.writes) {
      if (i === upAt && down) await goUp();
      // Chosen first, so that a one-shot fault is aimed at this write's method.
      const kind = i < MIX.length ? MIX[i] : rnd.pick(MIX);
      const roll = faultRoll(rnd, i, options.writes, faults.colleague > 0, 0.4);
      if (roll < 0.12 && !down) {
        faults.down++;
        log(`write ${i}: down`);
        await goDown();
        upAt = i + rnd.int(2, 5);
      } else if (roll < 0.24 && !down) {
        faults.drop++;
        await ctl('/drop-after', { count: 1, method: methodOf(kind) });
      } else if (roll < 0.34 && !down) {
        faults['500']++;
        await ctl('/fail', { count: 1, status: 500, method: methodOf(kind) });
      } else if (roll < 0.5 && !down) {
        faults.colleague++;
        const count = Math.min(options.writes - i, rnd.int(2, 4));
        log(`write ${i}: colleague spell of ${count}`);
        await colleagueSpell(i, count);
        i += count;
        continue;
      }
      await write(i, kind);
      i++;
      await sleep(50);
    }
    // At least one spell in every run: two teachers on one register, one of them offline.
    if (faults.colleague === 0) {
      if (down) await goUp();
      faults.colleague++;
      await colleagueSpell(i, 2);
    }

    await ctl('/clear');
    if (down) await goUp();
    const queues = await drainQueues([
      ['teacher', teacher],
      ['colleague', colleague],
      ['director', director],
    ]);
    // What each clash holds, by record and field (a register's clashes by student).
    type Left = { localId: string; key: string; path: string; status: string; errorMessage?: string; held: string[] };
    const left: Left[] = [];
    for (const s of [teacher, colleague, director])
      left.push(
        ...(await page<Left[]>(
          s,
          `return H.mutationQueue.getState().mutations.map((m) => ({ localId: m.localId, key: m.idempotencyKey || m.localId,
             path: m.path, status: m.status, errorMessage: m.errorMessage,
             held: !m.clash ? [] : m.path.startsWith('/calendar/')
               ? m.clash.clashes.map((c) => 'event:' + decodeURIComponent(m.path.slice(10)) + '|' + c.field)
               : m.clash.clashes.map((c) => 'register:' + m.payload.classId + ':' + m.payload.date + ':' + c.row + '|' + c.field) }));`,
        )),
      );

    // The account, against the ledger.
    const ledger = await readLedger(sandbox);
    const { lost, duplicated } = accountWrites(
      ledger,
      new Map([...keysOf].map(([w, keys]) => [w, { keys, outcome: outcomeOf.get(w)! }])),
      queues,
    );

    // Every mark holds the last one its author meant, or its clash is held for the user.
    const heads = (await login(sandbox.base, DEMO.director)).token;
    const marks = new Map<string, unknown>();
    for (const e of (await call(sandbox.base, 'GET', '/calendar', { token: heads })).body.data as Array<
      Record<string, unknown>
    >)
      for (const f of EVENT_FIELDS) marks.set(`event:${String(e._id)}|${f}`, e[f]);
    for (const at of touched) {
      const [classId, date] = at.split('|');
      const reg = (
        await call(sandbox.base, 'GET', `/attendance/register?classId=${classId}&date=${date}`, { token: heads })
      ).body.data as { students: Array<{ studentId: string; status?: string }> };
      for (const l of reg.students) marks.set(`register:${classId}:${date}:${l.studentId}`, l.status);
    }
    const held = new Set(left.flatMap((m) => m.held));
    const overwritten = overwrittenFields(
      intents,
      ledger,
      (record, field) => marks.get(record.startsWith('event:') ? `${record}|${field}` : record),
      held,
      // Writes the queue still holds refused (a clash or a 500): a later save of the register or the
      // event, made on the screen showing their marks, carries them under its own key.
      new Set(left.filter((m) => m.status === 'FAILED').flatMap((m) => [m.localId, m.key])),
    );
    if (TRACE) {
      type Sent = {
        k: string | null;
        match: string | null;
        classId: string;
        date: string;
        marks: Record<string, string>;
      };
      const sent: Sent[] = [];
      for (const s of [teacher, colleague]) sent.push(...(await page<Sent[]>(s, 'return window.__attSent;')));
      const owner = (k: string) => [...keysOf].find(([, ks]) => ks.includes(rootKey(k)))?.[0];
      for (const o of overwritten) {
        const [, classId, date, student] = /^register:([^:]+):([^:]+):([^|]+)\|/.exec(o) ?? [];
        if (!classId) continue;
        for (const t of intents.filter((x) => x.record === `register:${classId}:${date}:${student}`))
          log(`intent ${t.author} ${t.field}=${String(t.value)} keys ${t.keys.join(',')}`);
        const mine = sent.filter((b) => b.classId === classId && b.date === date);
        for (const e of ledger.filter((x) => x.path.includes('/attendance/register') && x.method === 'PUT')) {
          const carried = mine.filter((b) => b.k === e.idempotencyKey);
          if (carried.length === 0) continue;
          log(
            `ledger ${e.seq} ${e.status} ${e.idempotencyKey} (#${owner(e.idempotencyKey ?? '') ?? '?'}) ${JSON.stringify(carried.map((b) => [b.match, b.marks[student]]))}`,
          );
        }
        for (const m of left) log(`left ${m.key} ${m.status} ${m.errorMessage ?? ''} held ${m.held.join(',')}`);
      }
    }

    return {
      writes: options.writes,
      byKind,
      faults,
      colleagueWrites,
      lost,
      duplicated,
      overwritten,
      clashesHeld: left.filter((m) => m.held.length > 0).length,
      refused: refusedAtOnce + left.filter((m) => m.status === 'FAILED' && m.held.length === 0).length,
      left: left.map(({ path, status, errorMessage, held: h }) => ({
        path,
        status,
        errorMessage,
        clash: h.length > 0,
      })),
      seconds: Math.round((Date.now() - t0) / 1000),
    };
  } finally {
    await director?.stop();
    await colleague?.stop();
    await teacher?.stop();
    await sandbox.stop();
  }
}

export function attendanceSummary(r: AttendanceReport): string {
  return [
    `school-week writes made: ${r.writes} (${Object.entries(r.byKind)
      .map(([k, n]) => `${k} ${n}`)
      .join(
        ', ',
      )}), and ${r.colleagueWrites} by the colleague online; refused ${r.refused}; clashes held ${r.clashesHeld}`,
    `faults injected: ${Object.entries(r.faults)
      .map(([k, n]) => `${k} ${n}`)
      .join(', ')}`,
    `lost ${r.lost.length}, duplicated ${r.duplicated.length}, overwritten ${r.overwritten.length}`,
    ...[...r.lost, ...r.duplicated, ...r.overwritten].map((l) => `  ${l}`),
    ...r.left.map((m) => `  left: ${m.path} ${m.clash ? 'clash' : m.status}: ${m.errorMessage ?? ''}`),
    `took ${r.seconds} s`,
  ].join('\n');
}
