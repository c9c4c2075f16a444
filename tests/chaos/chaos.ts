// The chaos run: the real program, signed in as the director against the sandbox, makes N writes
// of the students directory (admissions, edits, status changes, bulk admissions) and of the school's
// structure (class arms, subjects, activations of sessions and terms) and of the assessment book
// (score-sheet saves of a cell or two, report-card comments), through the screens' own
// functions and so the real write queue, while a seeded schedule of faults drives the sandbox and
// the program:
//   down     the server stops listening, and comes back some writes later;
//   drop     a write is applied, then its connection is cut before the answer;
//   500      the next write (or replay) is answered 500 without being applied;
//   slow     the next write is answered later than the client's time-out;
//   expire   every access token is expired at once, and a burst of writes meets 401 together;
//   kill     the whole program (host, web and network processes) is killed with SIGKILL in the
//            middle of a replay, and started again on the same profile;
//   flap     the server goes down and up every couple of seconds while writes go on;
//   colleague  the program is cut off from the server while a colleague (a second copy of the
//            program, its own profile, another staff member) edits the same students, score
//            cells and comments online: the same fields or others, and status changes.
// The program itself replays as it does when the network returns (its `online` event).
//
// At the end every write is accounted for against the server's ledger: applied exactly once, or
// refused (the screen said so at once, or the queue holds it with its reason); none lost, none
// applied twice, and each record's writes applied in the order they were made; none overwritten
// (overwritten.ts): every field holds the last value its author meant, or the queue holds its clash
// and shows it; and the server's active period is the last one the user chose, held by exactly one
// session and one term.
import { rmSync } from 'node:fs';
import { call, control, DEMO, login, startSandbox } from '../sandbox/harness';
import { inPage, sleep, startSession, waitUntil, type Session } from '../e2e/harness';
import { startColleague, type Colleague } from './colleague';
import { overwrittenFields, rootKey, type Intent } from './overwritten';

export const FAULT_KINDS = ['down', 'drop', '500', 'slow', 'expire', 'kill', 'flap', 'colleague'] as const;
export type FaultKind = (typeof FAULT_KINDS)[number];
type WriteKind = 'admit' | 'edit' | 'status' | 'bulk' | 'arm' | 'subject' | 'activate' | 'scores' | 'comment';

export interface ChaosOptions {
  writes: number;
  seed: number;
  log?: (line: string) => void;
}

export interface LeftEntry {
  localId: string;
  status: string;
  path: string;
  errorMessage?: string;
  entityId?: string;
  /** Fields held because a colleague changed them too. */
  clashFields?: string[];
}

export interface ChaosReport {
  writes: number;
  byKind: Record<WriteKind, number>;
  faults: Record<FaultKind, number>;
  /** Reported as sent or saved, yet neither applied nor in the queue. */
  lost: string[];
  /** Keys applied more than once. */
  duplicated: string[];
  /** Records whose writes the server applied in another order than they were made. */
  outOfOrder: string[];
  /** Fields holding neither the last value meant for them nor a clash the queue shows. */
  overwritten: string[];
  /** Fields the colleague and the program both changed, held for the user's choice at the end. */
  clashesHeld: number;
  /** Writes whose key the run never saw (the account would be incomplete without them). */
  unkeyed: string[];
  applied: number;
  /** Refused at once: the screen showed the error, nothing was queued. */
  refusedAtOnce: number;
  /** Shown to the user as refused at once, yet applied by the server. */
  refusedYetApplied: string[];
  /** Held in the queue as refused, yet applied: a write applied, its answer lost, and its replay
   *  answered 500. Its retry keeps the key, so the server answers it without applying it again. */
  failedYetApplied: number;
  /** What the queue still holds at the end. */
  left: LeftEntry[];
  refreshesPerBurst: number[];
  /** Restarts after which the session was not restored (the sign-in face came instead). */
  signInsAfterRestart: number;
  footer: string;
  /** Times the footer did not tell, within a few seconds, what the queue held while the server was down. */
  footerMisses: string[];
  spinners: number;
  /** The active period on the server at the end against the last one chosen; empty when they agree. */
  periodMismatch: string[];
  seconds: number;
}

interface LedgerEntry {
  seq: number;
  method: string;
  path: string;
  idempotencyKey: string | null;
  status: number;
}

interface Period {
  _id: string;
  session?: string;
  term?: string;
  status?: string;
  updatedAt?: string;
}

type ScoreField = 'firstCA' | 'secondCA' | 'exam';
type CommentField = 'teacherFeedback' | 'headTeacherComment';
const SCORE_FIELDS: readonly ScoreField[] = ['firstCA', 'secondCA', 'exam'];
const COMMENT_FIELDS: readonly CommentField[] = ['teacherFeedback', 'headTeacherComment'];
const CELL_OF = { firstCA: 'ca1', secondCA: 'ca2', exam: 'exam' } as const;

interface SheetRowModel {
  studentId: string;
  regNumber: string;
  ca1: number;
  ca2: number;
  ca3: number;
  exam: number;
  [field: string]: unknown;
}
/** A score sheet as its screen holds it: the rows as edited, the rows and version they started from. */
interface SheetModel {
  rows: SheetRowModel[];
  base: SheetRowModel[];
  version: string | undefined;
  period: unknown;
}

interface StudentModel {
  _id: string;
  status: string;
  [field: string]: unknown;
}

/** The page side of the run: key bookkeeping and the directory's writes. */
const DRIVER = `
  if (window.__chaos) return true;
  const C = (window.__chaos = { seen: {}, current: -1, tags: {}, refreshes: 0 });
  const keyOf = (c) => {
    const h = c.headers || {};
    return (typeof h.get === 'function' && h.get('Idempotency-Key')) || h['Idempotency-Key'] || null;
  };
  const tagOf = (data) => {
    const first = Array.isArray(data) ? data[0] : data;
    return first && typeof first === 'object' ? first.registrationNumber : undefined;
  };
  // A write's key is the one first sent while it was being made; replays only resend known keys.
  H.apiClient.instance.interceptors.request.use((c) => {
    const k = keyOf(c);
    // A write sent again after a 412 carries its first key with a round number: it is that write.
    if (k && /\\.\\d+$/.test(k)) return c;
    if (k && !(k in C.seen)) {
      const tag = tagOf(c.data);
      C.seen[k] = tag !== undefined && tag in C.tags ? C.tags[tag] : C.current;
    }
    return c;
  });
  // CHAOS_TRACE: each score-sheet request's key, If-Match and cells, to tell which save carried a value.
  C.sent = [];
  H.apiClient.instance.interceptors.request.use((c) => {
    if (!C.trace || !String(c.url).includes('/add-assignment/')) return c;
    const d = typeof c.data === 'string' ? JSON.parse(c.data) : c.data;
    const h = c.headers || {};
    const match = (typeof h.get === 'function' && h.get('If-Match')) || h['If-Match'] || null;
    const rows = {};
    for (const a of (d && d.assignments) || []) rows[a.registrationNumber] = [a.firstCA, a.secondCA, a.exam];
    C.sent.push({ k: keyOf(c), url: String(c.url), match, rows });
    return c;
  });
  H.refreshClient.interceptors.request.use((c) => {
    if (String(c.url).includes('/staff/refresh-access-token')) C.refreshes++;
    return c;
  });
  C.write = async (i, spec) => {
    // The screens' hooks arrive a frame after the first face, each module putting a new hooks
    // object in place: looked up afresh per write (the driver's own H may predate them), once there.
    let H = window.__ZENLORA_AUTOMATION_HOOKS__;
    for (let t = 0; !(H.students && H.classes && H.subjects && H.periods && H.results); t++) {
      if (t > 400) throw new Error("the screens' hooks never came");
      await new Promise((r) => setTimeout(r, 50));
      H = window.__ZENLORA_AUTOMATION_HOOKS__;
    }
    const S = H.students;
    const q = () => H.mutationQueue.getState().mutations;
    const before = new Set(q().map((m) => m.localId));
    if (spec.tag) C.tags[spec.tag] = i;
    if (!spec.concurrent) C.current = i;
    let outcome = 'sent';
    let message = null;
    // Each write answers sent, queued or refused (the screen's notice or its error).
    let r;
    if (spec.kind === 'admit') {
      r = await S.admitStudent(spec.form, C.classes);
    } else if (spec.kind === 'bulk') {
      const check = S.checkImport(spec.sheet.map((row) => S.importRowOf(row, C.classes)));
      if (check.kind !== 'ready') throw new Error('the import did not check: ' + JSON.stringify(check));
      r = await S.admitMany(check.rows);
    } else if (spec.kind === 'edit') {
      r = await S.editStudent(spec.id, spec.form, C.classes, spec.student);
    } else if (spec.kind === 'status') {
      r = await S.toggleStatus(spec.student);
    } else if (spec.kind === 'arm') {
      r = await H.classes.addArm(H.classes.addBody(spec.form));
    } else if (spec.kind === 'subject') {
      r = await H.subjects.saveSubject(null, H.subjects.subjectBody(spec.form));
    } else if (spec.kind === 'scores' || spec.kind === 'comment') {
      // The sheet's and the report card's own saves: sent, waiting (held for a clash too) or refused.
      try {
        const x = spec.kind === 'scores'
          ? await H.results.saveSheet(spec.sheet)
          : await H.results.saveComments(spec.result, spec.changes);
        r = { outcome: x.queued ? 'queued' : 'sent' };
      } catch (e) {
        r = { outcome: 'refused', message: e && e.message };
      }
    } else {
      r = spec.record.term ? await H.periods.activateTerm(spec.record) : await H.periods.activateSession(spec.record);
    }
    if (r.outcome === 'queued') outcome = 'queued';
    if (r.outcome === 'refused') {
      outcome = 'refused';
      message = r.message;
    }
    if (!spec.concurrent) C.current = -1;
    // By the write's first key: one merged after a 412 waits under "<key>.<round>".
    const added = q()
      .filter((m) => !before.has(m.localId) && !spec.concurrent)
      .map((m) => (m.idempotencyKey || m.localId).replace(/\\.\\d+$/, ''));
    if (outcome === 'sent' && added.length > 0) outcome = 'queued';
    // A write queued behind its record's earlier ones was not sent yet: its key is known all the same.
    for (const k of added) if (!(k in C.seen)) C.seen[k] = i;
    const keys = Object.keys(C.seen).filter((k) => C.seen[k] === i);
    return { outcome, message, keys: [...new Set([...keys, ...added])] };
  };
  return true;
`;

const WORKSPACE = '[data-testid="workspace-layout"]';
const SIGN_IN = '[data-testid="sign-in-screen"]';
const ENTER = '\uE007';

/** A small seeded generator (mulberry32), so a failing schedule can be run again. */
export function seededRandom(seed: number) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return {
    next,
    int: (lo: number, hi: number) => lo + Math.floor(next() * (hi - lo + 1)),
    pick: <T>(xs: readonly T[]): T => xs[Math.floor(next() * xs.length)],
  };
}

/** The faults of a run in the order they come: every kind at least once, more for longer runs. */
export function faultPlan(writes: number, seed: number): FaultKind[] {
  const rnd = seededRandom(seed ^ 0x5eed);
  const per100: Record<FaultKind, number> = {
    down: 3,
    drop: 3,
    '500': 3,
    slow: 1,
    expire: 2,
    kill: 1,
    flap: 1,
    colleague: 2,
  };
  const plan = FAULT_KINDS.flatMap((kind) =>
    Array<FaultKind>(Math.max(1, Math.round((per100[kind] * writes) / 100))).fill(kind),
  );
  for (let i = plan.length - 1; i > 0; i--) {
    const j = rnd.int(0, i);
    [plan[i], plan[j]] = [plan[j], plan[i]];
  }
  return plan;
}

/** A gap of at most `most` writes, three quarters of it on average, so the faults fill the whole run. */
const spread = (rnd: ReturnType<typeof seededRandom>, most: number) => rnd.int(Math.floor(most / 2), most);

/** Writes a fault takes up (a burst, a replay that is killed, a flapping spell), at most. */
const SPAN: Partial<Record<FaultKind, [number, number]>> = {
  expire: [4, 8],
  kill: [3, 8],
  flap: [8, 16],
  colleague: [3, 6],
};

/** Writes per kind over a run: mostly single admissions and edits, some status changes and imports,
 *  and the school's structure: new arms and subjects, and activations of sessions and terms. */
const WRITE_MIX: readonly WriteKind[] = [
  'admit',
  'admit',
  'admit',
  'edit',
  'edit',
  'edit',
  'status',
  'status',
  'bulk',
  'arm',
  'subject',
  'activate',
  'activate',
  'scores',
  'scores',
  'comment',
];
/** Where a one-shot fault aimed at a write of that kind must land. */
const AIM: Record<WriteKind, { prefix: string; method: string }> = {
  admit: { prefix: '/student', method: 'POST' },
  bulk: { prefix: '/student', method: 'POST' },
  edit: { prefix: '/student', method: 'PUT' },
  status: { prefix: '/student', method: 'PATCH' },
  arm: { prefix: '/class', method: 'POST' },
  subject: { prefix: '/subject', method: 'POST' },
  activate: { prefix: '/term', method: 'PATCH' },
  scores: { prefix: '/result/add-assignment', method: 'POST' },
  comment: { prefix: '/result', method: 'PATCH' },
};

export async function runChaos(options: ChaosOptions): Promise<ChaosReport> {
  const log = options.log ?? (() => undefined);
  const rnd = seededRandom(options.seed);
  const plan = faultPlan(options.writes, options.seed);
  const run = `${options.seed}-${Date.now() % 1_000_000}`;
  const t0 = Date.now();

  const sandbox = await startSandbox(['--seed', 'demo', '--faults']);
  let session: Session | undefined;
  let profile: string | undefined;
  let colleague: Colleague | undefined;
  try {
    const faults = Object.fromEntries(FAULT_KINDS.map((k) => [k, 0])) as Record<FaultKind, number>;
    const byKind: Record<WriteKind, number> = {
      admit: 0,
      edit: 0,
      status: 0,
      bulk: 0,
      arm: 0,
      subject: 0,
      activate: 0,
      scores: 0,
      comment: 0,
    };
    /** The activations in the order they were made: [write, kind, id]. */
    const activations: Array<[number, 'session' | 'term', string]> = [];
    const keysOf = new Map<number, string[]>();
    const outcomeOf = new Map<number, string>();
    const messageOf = new Map<number, string>();
    const recordOf = new Map<number, string>();
    const refreshesPerBurst: number[] = [];
    let signInsAfterRestart = 0;
    let down = false;
    /** What each write meant to set, for the overwritten account. */
    const intents: Array<Omit<Intent, 'keys'> & { write?: number; keys?: string[] }> = [];
    const TRACE = !!process.env.CHAOS_TRACE;
    /** CHAOS_TRACE: the score-sheet requests the program sent (key, If-Match, cells by reg. no.). */
    const sheetSent: Array<{ k: string | null; url: string; match: string | null; rows: Record<string, number[]> }> =
      [];
    const collectSent = async () => {
      if (TRACE && session) sheetSent.push(...(await page<typeof sheetSent>('return window.__chaos.sent.splice(0);')));
    };

    const ctl = async (path: string, body?: unknown) => {
      const r = await control(sandbox, 'POST', path, body);
      if (r.status !== 200) throw new Error(`control ${path}: ${r.status}`);
    };
    const page = <T>(body: string, ...args: unknown[]) => {
      if (!session) throw new Error('no program is running');
      return inPage<T>(session, body, ...args);
    };
    /** The program learns the network is back as it does from the desktop: its online event. */
    const announceOnline = () => page(`window.dispatchEvent(new Event('online')); return true;`);
    const goDown = async () => {
      await ctl('/down');
      down = true;
    };
    /** While writes wait, the footer must say so: its text against the queue's own figures. */
    const footerMisses: string[] = [];
    const checkFooter = async () => {
      let seen = '';
      const told = await waitUntil(
        'the footer to tell what waits',
        async () => {
          const r = await page<{ footer: string; failed: number; waiting: number }>(
            `const m = H.mutationQueue.getState().mutations;
             const failed = m.filter((e) => e.status === 'FAILED').length;
             return { footer: (document.querySelector('[data-testid="queue-summary"]') || {}).textContent || '',
                      failed, waiting: m.length - failed };`,
          );
          seen = r.footer;
          const want =
            r.failed > 0
              ? r.failed === 1
                ? '1 change needs attention'
                : `${r.failed} changes need attention`
              : r.waiting > 0
                ? new RegExp(`^(Waiting to sync|Syncing): ${r.waiting} change${r.waiting === 1 ? '' : 's'}$`)
                : 'All changes synced';
          return (typeof want === 'string' ? r.footer === want : want.test(r.footer)) || undefined;
        },
        3_000,
      ).catch(() => false);
      if (!told) footerMisses.push(seen);
    };
    const goUp = async () => {
      if (session) await checkFooter();
      await ctl('/up');
      down = false;
      await waitUntil(
        'the sandbox to listen again',
        async () => (await call(sandbox.base, 'GET', '/test')).status === 200 || undefined,
      );
      await announceOnline();
    };

    /** Starts the program (again, on the same profile) and leaves it signed in with the driver installed. */
    const start = async () => {
      await session?.stop();
      session = undefined;
      const s = await startSession(
        profile ? { profile, processGroup: true } : { keepProfile: true, processGroup: true },
      );
      session = s;
      profile ??= s.profile;
      await waitUntil(
        'the program to show a face',
        async () => {
          const r = await s.driver.execute<string>(
            `return document.querySelector('${WORKSPACE}') ? 'workspace' : document.querySelector('${SIGN_IN}') ? 'sign-in' : '';`,
          );
          return r || undefined;
        },
        30_000,
      );
      await page('H.setApiBaseUrl(arguments[0]); return true;', sandbox.base);
      if (!(await s.driver.execute<boolean>(`return !!document.querySelector('${WORKSPACE}')`))) {
        if (keysOf.size > 0) signInsAfterRestart++;
        if (down) await goUp();
        await s.driver.type(await s.driver.find('input[name="email"]'), DEMO.director);
        await s.driver.type(await s.driver.find('input[name="password"]'), DEMO.password + ENTER);
        await s.waitFor(WORKSPACE, 30_000);
      }
      await page(DRIVER);
      if (TRACE) await page('window.__chaos.trace = true; return true;');
      // Keys of the writes made before the restart are known: their replays belong to no new write.
      const known = Object.fromEntries([...keysOf].flatMap(([w, keys]) => keys.map((k) => [k, w])));
      await page('Object.assign(window.__chaos.seen, arguments[0]); return true;', known);
      await waitUntil("the screens' hooks", () =>
        page<boolean>('return !!(H.students && H.classes && H.subjects && H.periods && H.results);').then(
          (ok) => ok || undefined,
        ),
      );
      await page('return H.students.loadClasses().then((c) => { window.__chaos.classes = c; return c.length; });');
    };

    await start();
    const classes = await page<{ _id: string; code?: string; name?: string; section?: unknown }[]>(
      'return window.__chaos.classes;',
    );
    const withSection = classes.filter((c) => typeof c.section === 'object' && c.section !== null);
    if (withSection.length === 0) throw new Error('the demo school has no class with a section');
    // A few records take every edit and status change, so that their order is tested hard.
    const students = await page<StudentModel[]>(
      `return H.apiClient.get('/student', { limit: 12, page: 2 }).then((r) => r.data.students);`,
    );
    if (students.length < 4) throw new Error('too few demo students');
    const model = new Map(students.map((s) => [s._id, { ...s }]));

    // The structure's writes: arms and subjects under the school's sections, and activations among
    // this session's and last session's terms and the two sessions.
    const lists = await page<{ sections: { name: string; _id: string }[]; sessions: Period[]; terms: Period[] }>(
      `return Promise.all(['/section', '/session', '/term'].map((p) => H.apiClient.get(p, { limit: 100 }))).then(
         ([a, b, c]) => ({ sections: a.data.sections, sessions: b.data.sessions, terms: c.data.terms }));`,
    );
    const periods = [
      ...lists.sessions,
      ...lists.terms.filter((t) => t.session === '2025/2026' || t.session === '2024/2025'),
    ];
    // What the user sees of each period: the status it had when last shown as chosen or not.
    const shownStatus = new Map(periods.map((p) => [p._id, p.status]));

    // The assessment book: two of this term's sheets and three results, edited as their screens
    // do. A sheet is read again (as the screen does) whenever none of its saves waits in the queue.
    const sheetIds = await page<string[]>(
      `return H.apiClient.get('/subject-class/get', { limit: 200 }).then((r) => r.data.data.flatMap((g) => g.classes)
         .filter((a) => a.session && a.session.session === '2025/2026' && a.class && a.class.code === 'JSS2')
         .slice(0, 2).map((a) => a._id));`,
    );
    const resultIds = await page<string[]>(
      'return H.results.loadResults().then((l) => l.rows.slice(0, 3).map((r) => r.raw.resultId));',
    );
    if (sheetIds.length < 2 || resultIds.length < 3) throw new Error('the demo school has too few sheets or results');
    const sheets = new Map<string, SheetModel>();
    const results = new Map<string, Record<string, unknown>>();
    const queuedFor = (needle: string) =>
      page<boolean>('return H.mutationQueue.getState().mutations.some((m) => m.path.includes(arguments[0]));', needle);
    // A sheet not in the offline copy (it was lost with a kill, or only another sheet's is there)
    // cannot be read offline: the one already on screen stays.
    const freshSheet = async (id: string) => {
      const s = await page<SheetModel | null>(
        `return H.results.loadSheet(arguments[0]).then((s) => ({ rows: s.rows, base: s.rows, version: s.version, period: s.period }),
           (e) => { if (e && (e.name === 'NotSavedOfflineError' || !e.response)) return null; throw e; });`,
        id,
      );
      if (!s) return sheets.get(id)!;
      sheets.set(id, s);
      return s;
    };
    // Likewise the results list: a copy the kill lost (it is written a moment after the read) leaves
    // the card on screen as it was.
    const freshResult = async (id: string) => {
      const r = await page<Record<string, unknown> | null>(
        `return H.results.loadResults().then((l) => l.rows.find((x) => x.raw.resultId === arguments[0]).raw,
           (e) => { if (e && !e.response) return null; throw e; });`,
        id,
      );
      if (!r) return results.get(id)!;
      results.set(id, r);
      return r;
    };
    // Read once online, so their offline copies are there when the program is cut off.
    for (const id of sheetIds) await freshSheet(id);
    for (const id of resultIds) await freshResult(id);
    /** The cells the last score write of each sheet changed, so the colleague can aim at them or not. */
    const lastCells = new Map<number, { sheet: string; reg: string; field: ScoreField }[]>();
    const lastComment = new Map<number, { result: string; field: CommentField }>();

    const spec = (i: number, kind: WriteKind, concurrent = false, forced?: string) => {
      const reg = `CHAOS-${run}-${i}`;
      const cls = rnd.pick(withSection);
      if (kind === 'arm') {
        const section = rnd.pick(lists.sections);
        return { kind, concurrent, form: { sectionId: section._id, code: `CHAOS ${run}`, subclass: `Arm${i}` } };
      }
      if (kind === 'subject') {
        return {
          kind,
          concurrent,
          form: { name: `Chaos Subject ${run}-${i}`, code: '', section: rnd.pick(lists.sections).name },
        };
      }
      if (kind === 'activate') {
        // Only a period shown as not active has its Make Active button; terms most often.
        const choices = periods.filter((p) => shownStatus.get(p._id) !== 'active' && (p.term || rnd.next() < 0.3));
        const record = { ...rnd.pick(choices.length > 0 ? choices : periods), status: 'inactive' };
        activations.push([i, record.term ? 'term' : 'session', record._id]);
        const owner = record.term ? lists.sessions.find((x) => x.session === record.session) : record;
        for (const p of periods)
          if (p.term ? !!record.term : true)
            shownStatus.set(p._id, p._id === record._id || p._id === owner?._id ? 'active' : 'inactive');
        return { kind, concurrent, record };
      }
      if (kind === 'admit') {
        return {
          kind,
          concurrent,
          tag: reg,
          form: {
            firstName: 'Chaos',
            lastName: `Write${i}`,
            middleName: '',
            gender: rnd.pick(['male', 'female']),
            registrationNumber: reg,
            classId: cls._id,
            address: '1 Fault Lane',
            city: 'Ikeja',
            state: 'Lagos',
            guardianName: 'Guardian Chaos',
            guardianPhone: '08000000000',
            relationship: 'Parent',
            email: '',
            guardianEmail: '',
          },
        };
      }
      if (kind === 'bulk') {
        const rows = rnd.int(2, 4);
        return {
          kind,
          concurrent,
          tag: `${reg}-0`,
          sheet: Array.from({ length: rows }, (_, r) => ({
            'First Name': 'Chaos',
            'Last Name': `Bulk${i}x${r}`,
            Gender: 'Female',
            'Registration Number': `${reg}-${r}`,
            Address: '2 Fault Lane',
            City: 'Ikeja',
            State: 'Lagos',
            'Guardian Name': 'Guardian Bulk',
            'Guardian Phone': '08000000001',
            Class: cls.code ?? cls.name ?? '',
          })),
        };
      }
      if (kind === 'scores' || kind === 'comment') return { kind, concurrent };
      const student = forced ? model.get(forced)! : rnd.pick(students);
      const current = model.get(student._id)!;
      recordOf.set(i, student._id);
      if (kind === 'edit') {
        return { kind, id: student._id, student: { ...current }, form: null as unknown, marker: `C${i}` };
      }
      const next = { ...current };
      current.status = String(current.status).toLowerCase() === 'active' ? 'inactive' : 'active';
      return { kind, student: next };
    };

    /** Makes write i in the page and notes its keys and outcome. */
    const write = async (i: number, kind: WriteKind, forced?: string) => {
      byKind[kind]++;
      const s = spec(i, kind, false, forced);
      if (s.kind === 'edit') {
        // The edit form as the screen fills it from the record, with one field changed.
        s.form = await page(
          'const f = H.students.editFormOf(arguments[0]); f.middleName = arguments[1]; return f;',
          s.student,
          (s as { marker: string }).marker,
        );
      }
      const changed: { sheet: string; reg: string; field: ScoreField; value: number; before: number }[] = [];
      let comment: { result: string; field: CommentField; value: string } | undefined;
      if (kind === 'scores') {
        const id = rnd.pick(sheetIds);
        const sheet = (await queuedFor(`/add-assignment/${id}`)) ? sheets.get(id)! : await freshSheet(id);
        for (let n = rnd.int(1, 2); n > 0; n--) {
          const at = rnd.int(0, sheet.rows.length - 1);
          const field = rnd.pick(SCORE_FIELDS);
          const value = rnd.int(0, field === 'exam' ? 120 : 40) / 2;
          const cell = CELL_OF[field];
          // A cell changed twice in one write is meant at its last value.
          const again = changed.find((c) => c.reg === sheet.rows[at].regNumber && c.field === field);
          if (again) again.value = value;
          else changed.push({ sheet: id, reg: sheet.rows[at].regNumber, field, value, before: sheet.rows[at][cell] });
          sheet.rows = sheet.rows.map((row, k) => (k === at ? { ...row, [cell]: value } : row));
        }
        lastCells.set(i, changed);
        Object.assign(s, {
          sheet: {
            subjectClassId: id,
            rows: sheet.rows,
            loaded: sheet.base,
            version: sheet.version,
            period: sheet.period,
            noOfCa: 2,
          },
        });
      } else if (kind === 'comment') {
        const id = rnd.pick(resultIds);
        const result = (await queuedFor(`/result/${id}/`)) ? results.get(id)! : await freshResult(id);
        comment = { result: id, field: rnd.pick(COMMENT_FIELDS), value: `C${i}` };
        lastComment.set(i, comment);
        Object.assign(s, { result, changes: { [comment.field]: comment.value } });
      }
      const began = Date.now();
      const r = await page<{ outcome: string; message: string | null; keys: string[] }>(
        'return window.__chaos.write(arguments[0], arguments[1]);',
        i,
        s,
      ).catch(async (e: unknown) => {
        // What the program was doing when a write never answered.
        const queue = await page<unknown>(
          `const q = H.mutationQueue.getState();
           return { isSyncing: q.isSyncing, entries: q.mutations.map((m) => [m.method, m.path, m.status]) };`,
        ).catch((why: unknown) => String(why));
        log(`write #${i} (${kind}) did not answer in ${Date.now() - began} ms; the queue: ${JSON.stringify(queue)}`);
        if (TRACE) {
          const tail = ((await control(sandbox, 'GET', '/ledger')).body.data as Array<Record<string, unknown>>).slice(
            -12,
          );
          log(`the ledger's last lines: ${JSON.stringify(tail)}`);
          log(`the program's log: ${session?.log().slice(-4000) ?? ''}`);
        }
        throw e;
      });
      if (TRACE && Date.now() - began > 5_000) log(`write #${i} (${kind}) took ${Date.now() - began} ms`);
      keysOf.set(i, r.keys);
      if (kind === 'scores') {
        const id = changed[0].sheet;
        const sheet = sheets.get(id)!;
        if (r.outcome === 'refused') {
          // Put back as they were, so no later save carries a value no write meant.
          for (const c of changed)
            sheet.rows = sheet.rows.map((row) =>
              row.regNumber === c.reg ? { ...row, [CELL_OF[c.field]]: c.before } : row,
            );
        } else {
          // A cell typed back to the value it had is no change of the user's: the merge rightly takes
          // a colleague's newer value for it.
          for (const c of changed)
            if (c.value !== c.before)
              intents.push({ author: 'A', write: i, record: `sheet:${id}:${c.reg}`, field: c.field, value: c.value });
          // Sent: the screen reads the sheet again; waiting: what was sent is the next save's base.
          if (r.outcome === 'sent' && !(await queuedFor(`/add-assignment/${id}`))) await freshSheet(id);
          else sheet.base = sheet.rows;
        }
        if (TRACE)
          log(
            `scores #${i} ${id.slice(-4)} ${r.outcome} keys ${r.keys.join(',')} v ${String((s as { sheet?: { version?: string } }).sheet?.version)} ${changed.map((c) => `${c.reg}.${c.field}:${c.before}->${c.value}`).join(' ')} queue ${JSON.stringify(
              await page(
                `return H.mutationQueue.getState().mutations.filter((m) => m.path.includes('/add-assignment/')).map((m) => [m.idempotencyKey || m.localId, m.status, m.errorMessage || '']);`,
              ),
            )}`,
          );
      } else if (comment && r.outcome !== 'refused') {
        // The card shows the sent comment at once.
        results.get(comment.result)![comment.field] = comment.value;
        intents.push({
          author: 'A',
          write: i,
          record: `result:${comment.result}`,
          field: comment.field,
          value: comment.value,
        });
      }
      outcomeOf.set(i, r.outcome);
      if (r.message) messageOf.set(i, r.message);
      if (r.outcome === 'refused') return;
      const id = recordOf.get(i);
      if (s.kind === 'edit' && id) {
        const marker = (s as { marker: string }).marker;
        // The directory shows the edit in place, sent or waiting: the next edit starts from it.
        model.get(id)!.middleName = marker;
        intents.push({ author: 'A', write: i, record: id, field: 'middleName', value: marker });
      } else if (s.kind === 'status' && id) {
        intents.push({ author: 'A', write: i, record: id, field: 'status', value: model.get(id)!.status });
      }
    };

    /** A burst of admissions sent together with an expired token; the refreshes it cost. */
    const burst = async (first: number, size: number) => {
      // The counts start before the tokens expire: a background read (the sync, the monitor) may meet
      // the first 401 before the burst does, and its refresh is the one the burst then shares.
      await page('window.__chaos.refreshes = 0; return true;');
      if ((await control(sandbox, 'DELETE', '/refreshes')).status !== 200)
        throw new Error('the sandbox counts no refreshes');
      await ctl('/expire-tokens', { kind: 'access' });
      const specs = Array.from({ length: size }, (_, k) => spec(first + k, 'admit', true));
      byKind.admit += size;
      const results = await page<{ outcome: string; message: string | null; keys: string[] }[]>(
        'return Promise.all(arguments[0].map((s, k) => window.__chaos.write(arguments[1] + k, s)));',
        specs,
        first,
      );
      results.forEach((r, k) => {
        keysOf.set(first + k, r.keys);
        outcomeOf.set(first + k, r.outcome);
        if (r.message) messageOf.set(first + k, r.message);
      });
      // The server's count of refresh requests, beside the program's own count of those it sent.
      const onServer = (await control(sandbox, 'GET', '/refreshes')).body as { data: { count: number } };
      const sent = await page<number>('return window.__chaos.refreshes;');
      refreshesPerBurst.push(sent === onServer.data.count ? sent : NaN);
    };

    /** Kills the whole program while it replays what it queued with the server down, and starts it again. */
    const killDuringReplay = async (first: number, count: number) => {
      const wasDown = down;
      if (!wasDown) await goDown();
      for (let k = 0; k < count; k++) await write(first + k, rnd.pick(WRITE_MIX));
      const since = ((await control(sandbox, 'GET', '/ledger')).body.data as LedgerEntry[]).at(-1)?.seq ?? 0;
      await ctl('/up');
      down = false;
      // Answers slowed a little, so the replay is surely under way when the kill comes.
      await ctl('/delay', { count: count, ms: 150, prefix: '/student' });
      await page('void H.mutationQueue.getState().processQueue(H.apiClient); return true;');
      await waitUntil(
        'the replay to reach the server',
        async () =>
          ((await control(sandbox, 'GET', `/ledger?since=${since}`)).body.data as LedgerEntry[]).length > 0 ||
          undefined,
        30_000,
      ).catch(async (e) => {
        // What the queue was doing, so that a replay that never started can be told from a slow one.
        const queue = await page<unknown>(
          `const q = H.mutationQueue.getState();
           return { isSyncing: q.isSyncing, entries: q.mutations.map((m) => [m.method, m.path, m.status, m.errorMessage]) };`,
        ).catch((why) => String(why));
        throw new Error(`${e instanceof Error ? e.message : e}; the queue: ${JSON.stringify(queue)}`);
      });
      await sleep(rnd.int(0, 120));
      await collectSent();
      session!.killGroup('SIGKILL');
      await start();
      await ctl('/clear');
    };

    /** The server going down and up every couple of seconds while writes go on. */
    const flap = async (first: number, count: number) => {
      let done = false;
      const toggler = (async () => {
        while (!done) {
          await sleep(rnd.int(1200, 2500));
          if (done) break;
          if (down) await goUp();
          else await goDown();
        }
      })();
      for (let k = 0; k < count; k++) {
        await write(first + k, rnd.pick(WRITE_MIX));
        await sleep(250);
      }
      done = true;
      await toggler;
      if (down) await goUp();
    };

    /** Replays (as the program does when the network is back) until only refused or held writes are left. */
    const replayUntilOnlyRefused = (what: string) =>
      waitUntil(
        what,
        async () => {
          const q = await page<{ waiting: number; syncing: boolean }>(
            `const s = H.mutationQueue.getState();
             if (!s.isSyncing && s.mutations.some((m) => m.status !== 'FAILED')) void s.processQueue(H.apiClient);
             return { waiting: s.mutations.filter((m) => m.status !== 'FAILED').length, syncing: s.isSyncing };`,
          );
          return (q.waiting === 0 && !q.syncing) || undefined;
        },
        60_000,
      );

    /**
     * Cut off from the server (its address goes nowhere; the server itself stays up), the program
     * edits students while the colleague edits the same ones online; then it is back and replays.
     */
    const colleagueSpell = async (first: number, count: number) => {
      colleague ??= await startColleague(sandbox.base, DEMO.password, DRIVER);
      await page('H.setApiBaseUrl(arguments[0]); return true;', 'http://127.0.0.1:9/api/v1');
      for (let k = 0; k < count; k++) {
        const id = rnd.pick(students)._id;
        const kind = rnd.pick(['edit', 'edit', 'status', 'scores', 'comment'] as const);
        if (kind === 'scores' || kind === 'comment') {
          await write(first + k, kind);
          const same = rnd.next() < 0.4;
          let done;
          let record;
          if (kind === 'scores') {
            const mine = lastCells.get(first + k)![0];
            const sheet = sheets.get(mine.sheet)!;
            const reg = same ? mine.reg : rnd.pick(sheet.rows.filter((x) => x.regNumber !== mine.reg)).regNumber;
            const field = same ? mine.field : rnd.pick(SCORE_FIELDS);
            record = `sheet:${mine.sheet}:${reg}`;
            done = await colleague.saveScore(mine.sheet, reg, field, rnd.int(0, field === 'exam' ? 120 : 40) / 2);
          } else {
            const mine = lastComment.get(first + k)!;
            const field = same ? mine.field : COMMENT_FIELDS.find((f) => f !== mine.field)!;
            record = `result:${mine.result}`;
            done = await colleague.comment(mine.result, field, `B${first + k}`);
          }
          if (done.outcome !== 'refused')
            intents.push({ author: 'B', record, field: done.field, value: done.value, keys: done.keys });
          continue;
        }
        await write(first + k, kind, id);
        // The same field or another one, changed by the colleague after this program's copy was read.
        const same = rnd.next() < 0.4;
        const done =
          kind === 'status' && same
            ? await colleague.toggleStatus(id)
            : await colleague.edit(id, same ? 'middleName' : 'lastName', `B${first + k}`);
        if (done.outcome !== 'refused')
          intents.push({ author: 'B', record: id, field: done.field, value: done.value, keys: done.keys });
      }
      await page('H.setApiBaseUrl(arguments[0]); return true;', sandbox.base);
      await announceOnline();
      await replayUntilOnlyRefused('the queue to settle after the colleague');
      // Back online, the directory reads its list again.
      const now = await page<StudentModel[]>(
        `return H.apiClient.get('/student', { limit: 12, page: 2 }).then((r) => r.data.students);`,
      );
      for (const st of now) if (model.has(st._id)) model.set(st._id, { ...st });
    };

    let upAt = -1;
    // The first writes run clean; after that the faults come at random points, spread over the run.
    let nextAt = 3;
    let i = 0;
    while (i < options.writes) {
      if (i === upAt && down) await goUp();
      // Chosen first, so that a one-shot fault is aimed at this write's method (background reads
      // and probes do not use it up).
      const kind = rnd.pick(WRITE_MIX);
      const aim = { count: 1, ...AIM[kind] };
      const left = options.writes - i;
      let fault: FaultKind | undefined;
      if (i >= nextAt && plan.length > 0 && left >= (SPAN[plan[0]]?.[0] ?? 1)) {
        fault = plan.shift()!;
        // Room is kept for the faults still to come, each with its longest span.
        const longest = (k: FaultKind) => SPAN[k]?.[1] ?? 1;
        const slack = left - longest(fault) - plan.reduce((n, k) => n + longest(k) + 1, 0);
        nextAt = i + longest(fault) + (plan.length > 0 ? spread(rnd, Math.max(0, Math.floor(slack / plan.length))) : 0);
        log(`write ${i}: ${fault}`);
        // Each fault but the kill and the flap meets a server that is up.
        if (down && fault !== 'kill' && fault !== 'flap') await goUp();
      }
      if (fault === 'down') {
        faults.down++;
        await goDown();
        upAt = i + rnd.int(3, 10);
      } else if (fault === 'drop') {
        faults.drop++;
        await ctl('/drop-after', aim);
      } else if (fault === '500') {
        faults['500']++;
        await ctl('/fail', { ...aim, status: 500, message: 'Injected server error' });
      } else if (fault === 'slow') {
        faults.slow++;
        await ctl('/delay', { ...aim, ms: 16_000 });
      } else if (fault === 'expire') {
        faults.expire++;
        const size = Math.min(left, rnd.int(4, 8));
        await burst(i, size);
        i += size;
        continue;
      } else if (fault === 'kill') {
        faults.kill++;
        const count = Math.min(left, rnd.int(3, 8));
        await killDuringReplay(i, count);
        i += count;
        continue;
      } else if (fault === 'flap') {
        faults.flap++;
        if (down) await goUp();
        const count = Math.min(left, rnd.int(8, 16));
        await flap(i, count);
        i += count;
        continue;
      } else if (fault === 'colleague') {
        faults.colleague++;
        const count = Math.min(left, rnd.int(3, 6));
        await colleagueSpell(i, count);
        i += count;
        continue;
      }
      await write(i, kind);
      i++;
    }

    // The network is back for good: the program replays until only refusals are left.
    await ctl('/clear');
    if (down) await goUp();
    await announceOnline();
    await replayUntilOnlyRefused('the queue to hold only refused writes');
    const left = await page<LeftEntry[]>(
      `return H.mutationQueue.getState().mutations.map((m) => ({ localId: m.localId, status: m.status, path: m.path,
         errorMessage: m.errorMessage, entityId: m.entityId, clashFields: m.clash ? m.clash.clashes.map((c) => (c.row ? c.row + '|' + c.field : c.field)) : undefined }));`,
    );

    // What the user sees at the end: the footer's account of the queue, and the directory settled.
    const footer = await page<string>(
      `return (document.querySelector('[data-testid="queue-summary"]') || {}).textContent || '';`,
    );
    await page(`H.desktopStore.getState().openTab('students'); return true;`);
    await session!.waitFor('[data-testid="students-screen"]', 30_000);
    let spinners = -1;
    await waitUntil(
      'the directory to settle',
      async () => {
        spinners = await page<number>(
          `return document.querySelectorAll('.animate-spin, [aria-busy="true"], [role="progressbar"]').length;`,
        );
        return spinners === 0 || undefined;
      },
      20_000,
    ).catch(() => undefined);
    await session!.screenshot('chaos-end');

    // The account, against the ledger.
    const ledger = (await control(sandbox, 'GET', '/ledger')).body.data as LedgerEntry[];
    await collectSent();
    // A write's rounds (sent again after a 412 under "<key>.<round>") count as the write.
    const byKey = new Map<string, LedgerEntry[]>();
    const sameKey = new Map<string, number>();
    for (const e of ledger) {
      if (!e.idempotencyKey) continue;
      const root = rootKey(e.idempotencyKey);
      byKey.set(root, [...(byKey.get(root) ?? []), e]);
      // A 412 applied nothing and is not kept under its key: the same request may meet it again
      // (its answer lost, or the program killed before it stored the merge).
      if (e.status !== 412) sameKey.set(e.idempotencyKey, (sameKey.get(e.idempotencyKey) ?? 0) + 1);
    }
    const inQueue = new Set(left.map((m) => m.localId));
    const ok = (e: LedgerEntry) => e.status >= 200 && e.status < 300;
    const lost: string[] = [];
    const duplicated: string[] = [];
    const unkeyed: string[] = [];
    let applied = 0;
    let refusedAtOnce = 0;
    const refusedYetApplied: string[] = [];
    let failedYetApplied = 0;
    const failedInQueue = new Set(left.filter((m) => m.status === 'FAILED').map((m) => m.localId));
    const appliedSeq = new Map<number, number>();
    for (let w = 0; w < options.writes; w++) {
      const keys = keysOf.get(w) ?? [];
      if (keys.length !== 1) {
        unkeyed.push(`#${w} (${outcomeOf.get(w)}): ${keys.length} keys`);
        continue;
      }
      const [key] = keys;
      const entries = byKey.get(key) ?? [];
      const done = entries.filter(ok);
      if (done.length > 1 || entries.some((e) => (sameKey.get(e.idempotencyKey!) ?? 0) > 1))
        duplicated.push(
          `${key}: ${entries.map((e) => `${e.method} ${e.path} ${e.idempotencyKey} ${e.status}`).join('; ')}`,
        );
      if (done.length > 0) {
        applied++;
        appliedSeq.set(w, done[0].seq);
      }
      if (done.length > 0 && failedInQueue.has(key)) failedYetApplied++;
      if (done.length > 0 && outcomeOf.get(w) === 'refused')
        refusedYetApplied.push(
          `#${w} ${outcomeOf.get(w)} ${key}: ${messageOf.get(w) ?? ''} (ledger ${JSON.stringify(done)})`,
        );
      if (outcomeOf.get(w) === 'refused') {
        refusedAtOnce++;
        continue;
      }
      if (done.length === 0 && !inQueue.has(key) && ![...inQueue].some((id) => keys.includes(id))) lost.push(key);
    }
    const outOfOrder: string[] = [];
    for (const id of model.keys()) {
      const seqs = [...recordOf.entries()]
        .filter(([, r]) => r === id)
        .map(([w]) => appliedSeq.get(w))
        .filter((s): s is number => s !== undefined);
      if (seqs.some((s, k) => k > 0 && s < seqs[k - 1])) {
        const made = [...recordOf.entries()]
          .filter(([, r]) => r === id)
          .map(([w]) => `#${w}:${outcomeOf.get(w)}@${appliedSeq.get(w) ?? '-'}`);
        outOfOrder.push(`${id} (write:outcome@ledger seq ${made.join(' ')})`);
      }
    }

    // Overwritten: each field against the last value meant for it.
    const director = (await login(sandbox.base, DEMO.director)).token;
    const finalStudents = new Map(
      (
        (await call(sandbox.base, 'GET', '/student?limit=5000', { token: director })).body.students as StudentModel[]
      ).map((st) => [st._id, st]),
    );
    const held = new Set(
      left.flatMap((m) =>
        (m.clashFields ?? []).map((f) => {
          // A sheet's clash names its row; a comment's record is the result in its path.
          if (f.includes('|')) return `sheet:${m.entityId}:${f}`;
          const result = /^\/result\/([^/]+)\/primary-details/.exec(m.path)?.[1];
          return result ? `result:${result}|${f}` : `${m.entityId}|${f}`;
        }),
      ),
    );
    // The sheets and results as the server holds them at the end.
    const finalSheets = new Map<string, Record<string, unknown>>();
    for (const id of sheetIds) {
      const data = (await call(sandbox.base, 'GET', `/result/get-assignment?subjectClass=${id}`, { token: director }))
        .body.data as { assignments: Array<Record<string, unknown>> };
      for (const a of data.assignments) finalSheets.set(`sheet:${id}:${String(a.registrationNumber)}`, a);
    }
    const finalResults = new Map<string, Record<string, unknown>>();
    for (const g of (await call(sandbox.base, 'GET', '/result/results?limit=2000', { token: director })).body
      .data as Array<{ classes: Array<{ results: Array<Record<string, unknown>> }> }>)
      for (const c of g.classes) for (const r of c.results) finalResults.set(`result:${String(r.resultId)}`, r);
    const overwritten = overwrittenFields(
      intents.map((t) => ({ ...t, keys: t.keys ?? keysOf.get(t.write!) ?? [] })),
      ledger,
      (record, field) =>
        record.startsWith('sheet:')
          ? (finalSheets.get(record)?.[field] ?? 0)
          : record.startsWith('result:')
            ? finalResults.get(record)?.[field]
            : finalStudents.get(record)?.[field],
      held,
      // Refused writes the queue still holds (a clash or a refusal): later saves may carry their values.
      new Set(left.filter((m) => m.status === 'FAILED').map((m) => m.localId)),
    );

    if (TRACE)
      for (const o of overwritten) {
        // Every save of the sheet the server saw, with the cell as that request carried it.
        const [, sheetId, reg] = /^sheet:([^:]+):([^|]+)\|/.exec(o) ?? [];
        if (!sheetId) continue;
        const owner = (k: string) => [...keysOf].find(([, ks]) => ks.includes(rootKey(k)))?.[0];
        for (const e of ledger.filter((x) => x.path.includes(`/add-assignment/${sheetId}`))) {
          const sent = sheetSent.filter((b) => b.k === e.idempotencyKey).map((b) => [b.match, b.rows[reg]]);
          log(
            `ledger ${e.seq} ${e.status} ${e.idempotencyKey} (#${owner(e.idempotencyKey ?? '') ?? '?'}) ${JSON.stringify(sent)}`,
          );
        }
      }
    if (process.env.CHAOS_DEBUG)
      for (const o of overwritten) {
        const rec = o.split('|')[0];
        for (const t of intents.filter((x) => x.record === rec)) {
          const keys = t.keys ?? keysOf.get(t.write!) ?? [];
          log(
            `intent ${t.author} #${t.write} ${t.field}=${String(t.value)} ${outcomeOf.get(t.write!)} keys ${keys.join(',')} ledger ${JSON.stringify(ledger.filter((e) => e.idempotencyKey && keys.includes(rootKey(e.idempotencyKey))).map((e) => [e.seq, e.status, e.idempotencyKey]))}`,
          );
        }
      }
    // The period the server holds: one session and one term active, the last ones chosen and applied.
    const periodMismatch: string[] = [];
    const read = async (path: string, field: string) =>
      ((await call(sandbox.base, 'GET', `${path}?limit=100`, { token: director })).body[field] as Period[]).filter(
        (p) => p.status === 'active',
      );
    const [activeSessions, activeTerms] = [await read('/session', 'sessions'), await read('/term', 'terms')];
    if (activeSessions.length !== 1 || activeTerms.length !== 1)
      periodMismatch.push(`${activeSessions.length} active sessions and ${activeTerms.length} active terms`);
    const took = activations.filter(([w]) => appliedSeq.has(w));
    const lastTerm = took.filter(([, k]) => k === 'term').at(-1);
    const last = took.at(-1);
    if (lastTerm && activeTerms[0]?._id !== lastTerm[2])
      periodMismatch.push(`term ${activeTerms[0]?._id} active, ${lastTerm[2]} chosen last (write #${lastTerm[0]})`);
    if (last) {
      // A session's own name, or the session of the term chosen.
      const session = periods.find((p) => p._id === last[2])?.session;
      if (activeSessions[0]?.session !== session)
        periodMismatch.push(`session ${activeSessions[0]?.session} active, ${session} chosen last (write #${last[0]})`);
    }

    return {
      writes: options.writes,
      byKind,
      faults,
      lost,
      duplicated,
      outOfOrder,
      overwritten,
      clashesHeld: held.size,
      unkeyed,
      applied,
      refusedAtOnce,
      refusedYetApplied,
      failedYetApplied,
      left,
      refreshesPerBurst,
      signInsAfterRestart,
      footer,
      footerMisses,
      spinners,
      periodMismatch,
      seconds: Math.round((Date.now() - t0) / 1000),
    };
  } finally {
    await colleague?.stop();
    await session?.stop();
    if (profile) rmSync(profile, { recursive: true, force: true });
    await sandbox.stop();
  }
}

/** The run's figures, as `make chaos` prints them. */
export function summary(r: ChaosReport): string {
  const refused = r.left.filter((m) => m.status === 'FAILED');
  return [
    `writes made: ${r.writes} (${Object.entries(r.byKind)
      .map(([k, n]) => `${k} ${n}`)
      .join(', ')}); applied ${r.applied}, refused at once ${r.refusedAtOnce}, refused in the queue ${refused.length}`,
    `faults injected: ${Object.entries(r.faults)
      .map(([k, n]) => `${k} ${n}`)
      .join(', ')}`,
    `lost ${r.lost.length}, duplicated ${r.duplicated.length}, out of order ${r.outOfOrder.length}, overwritten ${r.overwritten.length}, shown as refused yet applied ${r.refusedYetApplied.length}`,
    `clashes with the colleague held for the user's choice: ${r.clashesHeld}`,
    ...r.overwritten.map((f) => `  overwritten: ${f}`),
    ...r.duplicated.map((d) => `  duplicated: ${d}`),
    `refused in the queue after being applied (its answer lost, its replay answered 500): ${r.failedYetApplied}`,
    `refreshes per 401 burst: ${r.refreshesPerBurst.join(', ') || 'none'}`,
    ...refused.map((m) => `  refused: ${m.path}: ${m.errorMessage ?? '(no reason)'}`),
    ...r.refusedYetApplied.map((w) => `  shown as refused, yet applied: ${w}`),
    ...r.periodMismatch.map((m) => `  period: ${m}`),
    `footer: "${r.footer}"; took ${r.seconds} s`,
  ].join('\n');
}
