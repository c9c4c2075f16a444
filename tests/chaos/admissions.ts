// The chaos run of admission decisions: the real program, signed in as the director, approves and
// declines applicants of the open cycle through the admissions screen's own functions (and so the
// real write queue and its versions) while a seeded schedule of faults drives the sandbox: the
// server down for some decisions, a decision applied and its answer lost, 500 answers, and spells
// in which this program alone is cut off from the server. A second copy of the program, the
// principal signed in, decides the same applicants at the same moment from the same copy, online:
// the other way, or now and then the same way.
//
// At the end, against the server's ledger and records:
//   lost        a decision reported sent or saved that was neither applied nor left in a queue;
//   duplicated  a decision applied more than once;
//   overwritten an applicant whose status is not the one its first applied decision set, or on
//               whom a decision of another status was applied over an earlier one; and, from
//               overwritten.ts, a status other than the last applied intent's unless its clash is
//               held in a queue for the user.
import { call, control, DEMO, login, startSandbox } from '../sandbox/harness';
import { inPage, sleep, waitUntil, type Session } from '../e2e/harness';
import { seededRandom } from './chaos';
import { runSummary, signInProgram } from './programs';
import { overwrittenFields, rootKey, type Intent } from './overwritten';

const PRINCIPAL = 'principal@crestwood.sch.ng';
const NOWHERE = 'http://127.0.0.1:9/api/v1';
const COLLEAGUE_FROM = 1_000_000;

export const ADMISSION_FAULTS = ['down', 'drop', '500', 'cut'] as const;
type Fault = (typeof ADMISSION_FAULTS)[number];

export interface AdmissionsReport {
  writes: number;
  /** Decisions the colleague made on the same applicant at the same moment. */
  raced: number;
  faults: Record<Fault, number>;
  lost: string[];
  duplicated: string[];
  overwritten: string[];
  /** Decisions held as a clash with the other program's, for the user's choice. */
  clashesHeld: number;
  refused: number;
  left: Array<{ who: string; path: string; status: string; errorMessage?: string; clash: boolean }>;
  seconds: number;
}

interface LedgerEntry {
  seq: number;
  method: string;
  path: string;
  idempotencyKey: string;
  status: number;
}

type Applicant = Record<string, unknown> & { _id: string; applicationStatus: string };

// Records the Idempotency-Key of each decision as it is first sent, against the write being made.
const DRIVER = `
  if (window.__adm) return true;
  const C = (window.__adm = { seen: {}, current: -1 });
  const keyOf = (c) => {
    const h = c.headers || {};
    return (typeof h.get === 'function' && h.get('Idempotency-Key')) || h['Idempotency-Key'] || null;
  };
  H.apiClient.instance.interceptors.request.use((c) => {
    const k = keyOf(c);
    if (k && !/\\.\\d+$/.test(k) && !(k in C.seen)) C.seen[k] = C.current;
    return c;
  });
  C.write = async (i, spec) => {
    const q = () => H.mutationQueue.getState().mutations;
    const before = new Set(q().map((m) => m.localId));
    C.current = i;
    let r;
    try {
      r = spec.status === 'approved'
        ? await H.admissions.approveApplicant(spec.applicant)
        : await H.admissions.declineApplicant(spec.applicant, spec.reason);
    } catch (e) {
      C.current = -1;
      return { outcome: 'refused', message: String(e && e.message), keys: [] };
    }
    C.current = -1;
    const added = q().filter((m) => !before.has(m.localId)).map((m) => m.idempotencyKey || m.localId);
    for (const k of added) if (!(k in C.seen)) C.seen[k] = i;
    const keys = Object.keys(C.seen).filter((k) => C.seen[k] === i);
    const outcome = r.outcome === 'refused' ? 'refused' : r.outcome === 'queued' || added.length > 0 ? 'queued' : 'sent';
    return { outcome, message: r.message || null, keys: [...new Set([...keys, ...added])] };
  };
  return true;
`;

export async function runAdmissionsChaos(options: {
  writes: number;
  seed: number;
  log?: (line: string) => void;
}): Promise<AdmissionsReport> {
  const log = options.log ?? (() => undefined);
  const rnd = seededRandom(options.seed);
  const t0 = Date.now();
  const sandbox = await startSandbox(['--seed', 'demo', '--faults']);
  let director: Session | undefined;
  let principal: Session | undefined;
  try {
    const token = (await login(sandbox.base, DEMO.director)).token;
    const get = async (path: string) => (await call(sandbox.base, 'GET', path, { token })).body;
    const ctl = async (path: string, body?: unknown) => {
      const r = await control(sandbox, 'POST', path, body);
      if (r.status !== 200) throw new Error(`control ${path}: ${r.status}`);
    };
    const cycles = (await get('/application?limit=100')).data as Array<{ _id: string; status: string }>;
    const cycle = cycles.find((c) => c.status === 'open')!;
    const readApplicants = async () =>
      (await get(`/admission?applicationId=${cycle._id}&limit=1000`)).data as Applicant[];
    // Applicants still waiting for a decision, each decided by this run once (by each program).
    const undecided = (await readApplicants()).filter((a) => !['approved', 'rejected'].includes(a.applicationStatus));

    director = await signInProgram(DEMO.director, sandbox.base, DRIVER, 'admissions');
    principal = await signInProgram(PRINCIPAL, sandbox.base, DRIVER, 'admissions');
    const A = director;
    const B = principal;

    const faults = Object.fromEntries(ADMISSION_FAULTS.map((k) => [k, 0])) as Record<Fault, number>;
    const keysOf = new Map<number, string[]>();
    const outcomeOf = new Map<number, string>();
    const intents: Intent[] = [];
    let refusedAtOnce = 0;
    let raced = 0;
    let next = 0;

    const decideIn = async (s: Session, who: string, i: number, applicant: Applicant, status: string) => {
      const r = await inPage<{ outcome: string; keys: string[] }>(
        s,
        'return window.__adm.write(arguments[0], arguments[1]);',
        i,
        { applicant, status, reason: `${who} ${i}: not this year` },
      );
      keysOf.set(i, r.keys);
      outcomeOf.set(i, r.outcome);
      if (r.outcome === 'refused') refusedAtOnce++;
      else
        intents.push({ author: who, record: applicant._id, field: 'applicationStatus', value: status, keys: r.keys });
    };

    /** One decision of the director's; the principal, online, decides the same applicant at once (or not). */
    const decide = async (i: number, colleagueOnline: boolean) => {
      // The copy both screens show, read before either decided. A long run comes round again to
      // applicants decided earlier: that copy is then stale, as a screen left open for a day is.
      const shown = undecided[next++ % undecided.length];
      const status = rnd.next() < 0.5 ? 'approved' : 'rejected';
      if (colleagueOnline && rnd.next() < 0.7) {
        raced++;
        const theirs = rnd.next() < 0.8 ? (status === 'approved' ? 'rejected' : 'approved') : status;
        await Promise.all([decideIn(A, 'A', i, shown, status), decideIn(B, 'B', COLLEAGUE_FROM + i, shown, theirs)]);
      } else await decideIn(A, 'A', i, shown, status);
    };

    const goUp = async () => {
      await ctl('/up');
      await waitUntil(
        'the sandbox',
        async () => (await call(sandbox.base, 'GET', '/test')).status === 200 || undefined,
      );
      for (const s of [A, B]) await inPage(s, `window.dispatchEvent(new Event('online')); return true;`);
    };

    let i = 0;
    while (i < options.writes) {
      const roll = i < 2 ? 1 : rnd.next();
      if (roll < 0.12) {
        faults.down++;
        log(`write ${i}: down`);
        await ctl('/down');
        const count = Math.min(options.writes - i, rnd.int(2, 4));
        for (let k = 0; k < count; k++) await decide(i + k, false);
        await goUp();
        i += count;
        continue;
      }
      if (roll < 0.3) {
        // Cut off alone: this program decides offline while the colleague, online, decides the same.
        faults.cut++;
        log(`write ${i}: cut off`);
        await inPage(A, 'H.setApiBaseUrl(arguments[0]); return true;', NOWHERE);
        const count = Math.min(options.writes - i, rnd.int(2, 4));
        for (let k = 0; k < count; k++) await decide(i + k, true);
        await inPage(A, 'H.setApiBaseUrl(arguments[0]); return true;', sandbox.base);
        await inPage(A, `window.dispatchEvent(new Event('online')); return true;`);
        i += count;
        continue;
      }
      if (roll < 0.42) {
        faults.drop++;
        await ctl('/drop-after', { count: 1, method: 'PATCH' });
      } else if (roll < 0.5) {
        faults['500']++;
        await ctl('/fail', { count: 1, status: 500, method: 'PATCH' });
      }
      await decide(i, true);
      i++;
      await sleep(50);
    }

    await ctl('/clear');
    for (const s of [A, B])
      await waitUntil(
        'the queue to hold only refused or held decisions',
        async () => {
          const q = await inPage<{ waiting: number; syncing: boolean }>(
            s,
            `const st = H.mutationQueue.getState();
             const waiting = st.mutations.filter((m) => m.status !== 'FAILED' && !m.clash).length;
             if (!st.isSyncing && waiting > 0) void st.processQueue(H.apiClient);
             return { waiting, syncing: st.isSyncing };`,
          );
          return (q.waiting === 0 && !q.syncing) || undefined;
        },
        90_000,
      );
    const left: Array<AdmissionsReport['left'][number] & { localId: string; key: string; entityId?: string }> = [];
    for (const [who, s] of [
      ['A', A],
      ['B', B],
    ] as const)
      left.push(
        ...(
          await inPage<
            Array<Omit<AdmissionsReport['left'][number], 'who'> & { localId: string; key: string; entityId?: string }>
          >(
            s,
            `return H.mutationQueue.getState().mutations.map((m) => ({ localId: m.localId, key: m.idempotencyKey || m.localId,
               path: m.path, status: m.status, errorMessage: m.errorMessage, clash: !!m.clash, entityId: m.entityId }));`,
          )
        ).map((m) => ({ ...m, who })),
      );

    const ledger = (await control(sandbox, 'GET', '/ledger')).body.data as LedgerEntry[];
    const byKey = new Map<string, LedgerEntry[]>();
    for (const e of ledger)
      if (e.idempotencyKey) byKey.set(rootKey(e.idempotencyKey), [...(byKey.get(rootKey(e.idempotencyKey)) ?? []), e]);
    const ok = (e: LedgerEntry) => e.status >= 200 && e.status < 300;
    const inQueue = new Set(left.flatMap((m) => [m.localId, m.key]));
    const lost: string[] = [];
    const duplicated: string[] = [];
    for (const [w, keys] of keysOf) {
      const done = keys.flatMap((k) => byKey.get(k) ?? []).filter(ok);
      if (done.length > 1) duplicated.push(`#${w}: ${done.map((e) => `${e.method} ${e.path} ${e.status}`).join('; ')}`);
      if (outcomeOf.get(w) !== 'refused' && done.length === 0 && !keys.some((k) => inQueue.has(k)))
        lost.push(`#${w} (${outcomeOf.get(w)}): ${keys.join(', ') || 'no key'}`);
    }

    // Each applicant: the decisions applied to it, in the server's order, all of the first one's status.
    const now = new Map((await readApplicants()).map((a) => [a._id, a]));
    const statusOfKey = new Map(intents.flatMap((t) => t.keys.map((k) => [rootKey(k), String(t.value)] as const)));
    const applied = new Map<string, Array<{ seq: number; status: string }>>();
    for (const e of ledger) {
      const m = /\/admission\/([^/?]+)\/status/.exec(e.path);
      const status = e.idempotencyKey ? statusOfKey.get(rootKey(e.idempotencyKey)) : undefined;
      if (!m || !ok(e) || !status) continue;
      const id = decodeURIComponent(m[1]);
      applied.set(id, [...(applied.get(id) ?? []), { seq: e.seq, status }]);
    }
    const overwritten: string[] = [];
    for (const [id, list] of applied) {
      const first = list[0].status;
      if (list.some((d) => d.status !== first))
        overwritten.push(`${id}: decided ${list.map((d) => d.status).join(' then ')}`);
      if (now.get(id)?.applicationStatus !== first)
        overwritten.push(`${id}: ${String(now.get(id)?.applicationStatus)}, first decided ${first}`);
    }
    const held = new Set(left.filter((m) => m.clash && m.entityId).map((m) => `${m.entityId}|applicationStatus`));
    overwritten.push(...overwrittenFields(intents, ledger, (record) => now.get(record)?.applicationStatus, held));

    return {
      writes: options.writes,
      raced,
      faults,
      lost,
      duplicated,
      overwritten,
      clashesHeld: left.filter((m) => m.clash).length,
      refused: refusedAtOnce + left.filter((m) => m.status === 'FAILED' && !m.clash).length,
      left: left.map(({ who, path, status, errorMessage, clash }) => ({ who, path, status, errorMessage, clash })),
      seconds: Math.round((Date.now() - t0) / 1000),
    };
  } finally {
    await principal?.stop();
    await director?.stop();
    await sandbox.stop();
  }
}

export function admissionsSummary(r: AdmissionsReport): string {
  return runSummary(
    `admission decisions made: ${r.writes} (${r.raced} raced by the colleague); refused ${r.refused}; held as clashes ${r.clashesHeld}`,
    r,
    r.left.map((m) => `  left (${m.who}): ${m.path} ${m.clash ? 'clash' : m.status}: ${m.errorMessage ?? ''}`),
  );
}
