// The chaos run of timetables: the real program, signed in as a teacher, makes N saves of two
// classes' weeks (a period added or removed, the whole week sent, through the screen's own read
// and save and so the real write queue) while a seeded schedule of faults drives the sandbox and
// the program: the server down for some saves, a save applied and its answer lost, 500 answers,
// and spells cut off from the server while a colleague (a second copy of the program, the
// principal signed in) adds and removes periods of the same weeks online.
//
// At the end, against the server's ledger and weeks:
//   lost        a save reported sent or saved that was neither applied nor left in the queue;
//   duplicated  a save applied more than once, or a week holding one period twice;
//   overwritten a period whose presence is not what the last applied save of it meant
//               (overwritten.ts, a record per period): typically a colleague's new period wiped
//               by a save made on an older copy of the week.
import { call, control, DEMO, login, startSandbox } from '../sandbox/harness';
import { inPage, sleep, waitUntil, type Session } from '../e2e/harness';
import { seededRandom } from './chaos';
import { runSummary, signInProgram } from './programs';
import { COLLEAGUE_EMAIL } from './colleague';
import { overwrittenFields, type Intent } from './overwritten';

export const TIMETABLE_FAULTS = ['down', 'drop', '500', 'cutoff'] as const;
type Fault = (typeof TIMETABLE_FAULTS)[number];

export interface TimetableReport {
  writes: number;
  faults: Record<Fault, number>;
  colleagueWrites: number;
  lost: string[];
  duplicated: string[];
  overwritten: string[];
  refused: number;
  left: Array<{ path: string; status: string; errorMessage?: string; clash: boolean }>;
  seconds: number;
}

interface LedgerEntry {
  seq: number;
  method: string;
  path: string;
  idempotencyKey: string;
  status: number;
}

interface Cell {
  day: string;
  start: string;
  end: string;
  subject: string;
}

interface Done {
  outcome: string;
  message: string | null;
  keys: string[];
  slot: string | null;
  present: boolean;
}

// Reads the week as the screen does and saves it with one period added or removed, recording the
// Idempotency-Key of each save as it is first sent.
const DRIVER = `
  if (window.__tt) return true;
  const C = (window.__tt = { seen: {}, current: -1 });
  const keyOf = (c) => {
    const h = c.headers || {};
    return (typeof h.get === 'function' && h.get('Idempotency-Key')) || h['Idempotency-Key'] || null;
  };
  C.bodies = [];
  H.apiClient.instance.interceptors.request.use((c) => {
    const k = keyOf(c);
    if (k && c.url && c.url.indexOf('/timetable/manage') >= 0) {
      const b = typeof c.data === 'string' ? JSON.parse(c.data) : c.data;
      const h = c.headers || {};
      C.bodies.push({ k, m: (typeof h.get === 'function' && h.get('If-Match')) || h['If-Match'], w: b.class.slice(-4), ids: b.timeSlots.map((x) => (x._id || '').slice(-4)) });
    }
    if (k && !/\\.\\d+$/.test(k) && !(k in C.seen)) C.seen[k] = C.current;
    return c;
  });
  C.write = async (i, spec) => {
    const q = () => H.mutationQueue.getState().mutations;
    const before = new Set(q().map((m) => m.localId));
    let loaded;
    try {
      loaded = await H.timetable.loadWeek(spec.choice);
    } catch (e) {
      return { outcome: 'refused', message: 'not loaded: ' + String(e && e.message), keys: [], slot: null, present: false };
    }
    // What the screen shows: the week as loaded with its queued saves laid over it.
    const shown = H.timetable.shownWeek(spec.choice, loaded);
    const taken = new Set(shown.map((s) => s.dayOfWeek + s.startTime));
    const free = spec.cells.filter((c) => !taken.has(c.day + c.start));
    let slots, slot, present;
    if ((spec.add && free.length) || !shown.length) {
      const c = free[spec.pick % free.length];
      slot = H.timetable.newSlotId();
      present = true;
      slots = [...shown, { _id: slot, dayOfWeek: c.day, startTime: c.start, endTime: c.end, subject: { subjectName: c.subject } }];
    } else {
      const s = shown[spec.pick % shown.length];
      slot = s._id;
      present = false;
      slots = shown.filter((x) => x !== s);
    }
    C.current = i;
    let r;
    try {
      r = await H.timetable.saveWeek(spec.choice, slots, loaded);
    } catch (e) {
      C.current = -1;
      return { outcome: 'refused', message: String(e && e.message), keys: [], slot, present };
    }
    C.current = -1;
    const added = q().filter((m) => !before.has(m.localId)).map((m) => m.idempotencyKey || m.localId);
    for (const k of added) if (!(k in C.seen)) C.seen[k] = i;
    const keys = Object.keys(C.seen).filter((k) => C.seen[k] === i);
    const outcome = r.outcome === 'refused' ? 'refused' : r.outcome === 'queued' || added.length > 0 ? 'queued' : 'sent';
    // After a sent save the screen reads the week again (its new version).
    if (outcome === 'sent') await H.timetable.loadWeek(spec.choice).catch(() => null);
    const trace = spec.trace ? { shown: shown.map((x) => x._id.slice(-4)), base: loaded.slots.map((x) => x._id.slice(-4)), v: loaded.version, pend: q().filter((m) => m.path === '/timetable/manage').map((m) => [m.payload.class.slice(-4), m.base && m.base.rows ? Object.keys(m.base.rows.rows).length : -1, m.status, m.payload.timeSlots.length]) } : undefined;
    return { outcome, message: r.message || null, keys: [...new Set([...keys, ...added])], slot, present, trace };
  };
  return true;
`;

/** An hour-long period in each cell: the program's in the morning, the colleague's after noon, so they never overlap. */
function cellsOf(hours: number[], subjects: string[]): Cell[] {
  const days = ['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday'];
  const hh = (h: number) => String(h).padStart(2, '0');
  return days.flatMap((day, d) =>
    hours.map((h, k) => ({
      day,
      start: `${hh(h)}:00`,
      end: `${hh(h)}:50`,
      subject: subjects[(d + k) % subjects.length],
    })),
  );
}

export async function runTimetableChaos(options: {
  writes: number;
  seed: number;
  log?: (line: string) => void;
}): Promise<TimetableReport> {
  const log = options.log ?? (() => undefined);
  const rnd = seededRandom(options.seed);
  const t0 = Date.now();
  const sandbox = await startSandbox(['--seed', 'demo', '--faults']);
  let teacher: Session | undefined;
  let colleague: Session | undefined;
  try {
    const token = (await login(sandbox.base, DEMO.director)).token;
    const get = async (path: string) => (await call(sandbox.base, 'GET', path, { token })).body;
    const ctl = async (path: string, body?: unknown) => {
      const r = await control(sandbox, 'POST', path, body);
      if (r.status !== 200) throw new Error(`control ${path}: ${r.status}`);
    };
    const session = (await get('/session?limit=100')).sessions.find((x: any) => x.session === '2025/2026');
    const term = (await get('/term?limit=100')).terms.find((t: any) => t.session === '2025/2026' && t.term === '2nd');
    const classes = ((await get('/class?limit=200')).data as any[]).flatMap((g) => g.classes);
    const weeks = ['JSS1 A', 'JSS1 B'].map((label) => {
      const c = classes.find((x) => `${x.code} ${x.subclass}` === label);
      return { sectionId: c.section._id, classId: c._id, sessionId: session._id, termId: term._id };
    });
    const subjects = ((await get(`/subject?section=${weeks[0].sectionId}&limit=200`)).data as any[]).map(
      (s) => s.subjectName as string,
    );
    const mineCells = cellsOf([8, 9, 10, 11], subjects);
    const theirCells = cellsOf([12, 13, 14], subjects);

    teacher = await signInProgram(DEMO.teacher, sandbox.base, DRIVER, 'timetable');
    colleague = await signInProgram(COLLEAGUE_EMAIL, sandbox.base, DRIVER, 'timetable');
    const page = <T>(s: Session, body: string, ...args: unknown[]) => inPage<T>(s, body, ...args);
    // Each week read once online, so its offline copy is there when the program is cut off.
    for (const w of weeks) await page(teacher, 'return H.timetable.loadWeek(arguments[0]).then(() => true);', w);

    const faults = Object.fromEntries(TIMETABLE_FAULTS.map((k) => [k, 0])) as Record<Fault, number>;
    const keysOf = new Map<number, string[]>();
    const outcomeOf = new Map<number, string>();
    const intents: Intent[] = [];
    let refusedAtOnce = 0;
    let colleagueWrites = 0;
    let down = false;

    const write = async (s: Session, who: 'A' | 'B', i: number) => {
      const w = rnd.pick(weeks);
      const r = await page<Done>(s, 'return window.__tt.write(arguments[0], arguments[1]);', i, {
        choice: w,
        cells: who === 'A' ? mineCells : theirCells,
        add: rnd.next() < 0.65,
        pick: rnd.int(0, 1000),
        trace: !!process.env.CHAOS_TRACE,
      });
      if (process.env.CHAOS_TRACE)
        log(
          `${who} #${i} ${w.classId.slice(-4)} ${r.outcome} ${r.present ? '+' : '-'}${r.slot?.slice(-4)} keys ${r.keys.join(',')} ${JSON.stringify((r as any).trace)}`,
        );
      keysOf.set(i, r.keys);
      outcomeOf.set(i, r.outcome);
      if (r.outcome === 'refused') {
        refusedAtOnce++;
        log(`${who} #${i} refused: ${r.message}`);
      } else if (r.slot)
        intents.push({
          author: who,
          record: `${w.classId}:${r.slot}`,
          field: 'present',
          value: r.present,
          keys: r.keys,
        });
    };
    const online = async (s: Session) => page(s, `window.dispatchEvent(new Event('online')); return true;`);
    const goUp = async () => {
      await ctl('/up');
      down = false;
      await waitUntil(
        'the sandbox',
        async () => (await call(sandbox.base, 'GET', '/test')).status === 200 || undefined,
      );
      await online(teacher!);
    };

    let i = 0;
    let upAt = -1;
    while (i < options.writes) {
      if (i === upAt && down) await goUp();
      const roll = i < 2 ? 1 : rnd.next();
      if (roll < 0.12 && !down) {
        faults.down++;
        await ctl('/down');
        down = true;
        upAt = i + rnd.int(2, 4);
      } else if (roll < 0.22 && !down) {
        faults.drop++;
        await ctl('/drop-after', { count: 1, method: 'POST' });
      } else if (roll < 0.3 && !down) {
        faults['500']++;
        await ctl('/fail', { count: 1, status: 500, method: 'POST' });
      } else if (roll < 0.45 && !down) {
        // Cut off (its address goes nowhere; the server stays up) while the colleague edits online.
        faults.cutoff++;
        const count = Math.min(options.writes - i, rnd.int(2, 4));
        log(`write ${i}: cut off for ${count}`);
        await page(teacher, 'H.setApiBaseUrl(arguments[0]); return true;', 'http://127.0.0.1:9/api/v1');
        for (let k = 0; k < count; k++) {
          await write(teacher, 'A', i + k);
          await write(colleague, 'B', 1_000_000 + colleagueWrites++);
        }
        await page(teacher, 'H.setApiBaseUrl(arguments[0]); return true;', sandbox.base);
        await online(teacher);
        i += count;
        continue;
      }
      await write(teacher, 'A', i);
      i++;
      await sleep(50);
    }

    await ctl('/clear');
    if (down) await goUp();
    await online(teacher);
    await waitUntil(
      'the queue to hold only refused or held saves',
      async () => {
        const q = await page<{ waiting: number; syncing: boolean }>(
          teacher!,
          `const st = H.mutationQueue.getState();
           const waiting = st.mutations.filter((m) => m.status !== 'FAILED' && !m.clash).length;
           if (!st.isSyncing && waiting > 0) void st.processQueue(H.apiClient);
           return { waiting, syncing: st.isSyncing };`,
        );
        return (q.waiting === 0 && !q.syncing) || undefined;
      },
      90_000,
    );
    const left = await page<Array<TimetableReport['left'][number] & { localId: string; key: string; held: string[] }>>(
      teacher,
      `return H.mutationQueue.getState().mutations.map((m) => ({ localId: m.localId, key: m.idempotencyKey || m.localId,
         path: m.path, status: m.status, errorMessage: m.errorMessage, clash: !!m.clash,
         held: m.clash ? m.clash.clashes.map((c) => m.payload.class + ':' + c.row + '|present') : [] }));`,
    );

    const ledger = (await control(sandbox, 'GET', '/ledger')).body.data as LedgerEntry[];
    if (process.env.CHAOS_TRACE) {
      const bodies = await page<Array<{ k: string; m: string; w: string; ids: string[] }>>(
        teacher,
        'return window.__tt.bodies;',
      );
      for (const e of ledger.filter((x) => x.path.includes('/timetable/manage')))
        log(
          `ledger ${e.seq} ${e.status} ${e.idempotencyKey} ${JSON.stringify(bodies.filter((b) => b.k === e.idempotencyKey).map((b) => [b.w, b.m, b.ids.join(' ')]))}`,
        );
    }
    const root = (k: string) => k.replace(/\.\d+$/, '');
    const byKey = new Map<string, LedgerEntry[]>();
    for (const e of ledger)
      if (e.idempotencyKey) byKey.set(root(e.idempotencyKey), [...(byKey.get(root(e.idempotencyKey)) ?? []), e]);
    const ok = (e: LedgerEntry) => e.status >= 200 && e.status < 300;
    const inQueue = new Set(left.flatMap((m) => [m.localId, m.key]));
    const lost: string[] = [];
    const duplicated: string[] = [];
    for (const [w, keys] of keysOf) {
      const done = keys.flatMap((k) => byKey.get(k) ?? []).filter(ok);
      if (done.length > 1) duplicated.push(`#${w}: applied ${done.length} times`);
      const outcome = outcomeOf.get(w);
      if (outcome !== 'refused' && done.length === 0 && !keys.some((k) => inQueue.has(k)))
        lost.push(`#${w} (${outcome}): ${keys.join(', ') || 'no key'}`);
    }

    // The weeks as the server holds them: no period twice, and each period as its last save meant.
    const present = new Set<string>();
    for (const w of weeks) {
      const week = (
        await get(`/timetable/get?session=${w.sessionId}&term=${w.termId}&class=${w.classId}&section=${w.sectionId}`)
      ).data[0];
      const ids = ((week?.timeSlots ?? []) as Array<{ _id: string }>).map((p) => p._id);
      if (new Set(ids).size !== ids.length) duplicated.push(`${w.classId}: a period listed twice`);
      for (const id of ids) present.add(`${w.classId}:${id}`);
    }
    // A save the server refused (a 500) waits in the queue for the user to retry or discard; the
    // saves made after it on the week showing it carry its change or not, so its period is the
    // user's to settle, like a held one.
    const refusedKeys = new Set(
      left.filter((m) => m.status === 'FAILED' && !m.clash).flatMap((m) => [m.localId, m.key]),
    );
    const refusedPeriods = intents
      .filter((x) => x.keys.some((k) => refusedKeys.has(k)))
      .map((x) => `${x.record}|${x.field}`);
    const overwritten = overwrittenFields(
      intents,
      ledger.map((e) => ({ seq: e.seq, idempotencyKey: e.idempotencyKey, status: e.status })),
      (record) => present.has(record),
      // A period the program removed that the colleague changed meanwhile is held for the user.
      new Set([...left.flatMap((m) => m.held), ...refusedPeriods]),
    );

    return {
      writes: options.writes,
      faults,
      colleagueWrites,
      lost,
      duplicated,
      overwritten,
      refused: refusedAtOnce + left.filter((m) => m.status === 'FAILED').length,
      left: left.map(({ path, status, errorMessage, clash }) => ({ path, status, errorMessage, clash })),
      seconds: Math.round((Date.now() - t0) / 1000),
    };
  } finally {
    await colleague?.stop();
    await teacher?.stop();
    await sandbox.stop();
  }
}

export function timetableSummary(r: TimetableReport): string {
  return runSummary(
    `timetable saves made: ${r.writes} by the program, ${r.colleagueWrites} by the colleague; refused ${r.refused}`,
    r,
    r.left.map((m) => `  left: ${m.path} ${m.clash ? 'clash' : m.status}: ${m.errorMessage ?? ''}`),
  );
}
