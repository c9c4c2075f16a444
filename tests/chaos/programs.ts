// What a chaos module needs of the real programs it drives: a page-side recorder that notes each
// write's Idempotency-Keys as they are first sent (against the write being made), a signed-in
// program with a screen's hooks, the queues drained at the end, what is left in them, and the
// account of the ledger (lost and duplicated writes).
import { call, control, DEMO, type RunningSandbox } from '../sandbox/harness';
import { inPage, startSession, waitUntil, type Session } from '../e2e/harness';
import { rootKey } from './overwritten';

const WORKSPACE = '[data-testid="workspace-layout"]';
const ENTER = '\uE007';
/** An address nothing answers: a program set to it is cut off alone, its colleague still online. */
export const NOWHERE = 'http://127.0.0.1:9/api/v1';

export interface WriteAnswer {
  outcome: 'sent' | 'queued' | 'refused';
  message: string | null;
  keys: string[];
  /** The answer's body of a sent write. */
  body?: unknown;
  /** What `make` answered beside `result` (what the write meant to set, say). */
  extra?: Record<string, unknown>;
}

/**
 * The page-side recorder, as `window[name]`: `write(i, spec)` runs `make(spec)` (JS of an async
 * function answering the kit's write result, or `{ result }` beside other fields, handed back as
 * `extra`) and answers a WriteAnswer with the keys the write was sent or queued under.
 */
export function writeRecorder(name: string, make: string): string {
  return `
  if (window.${name}) return true;
  const C = (window.${name} = { seen: {}, current: -1 });
  const keyOf = (c) => {
    const h = c.headers || {};
    return (typeof h.get === 'function' && h.get('Idempotency-Key')) || h['Idempotency-Key'] || null;
  };
  H.apiClient.instance.interceptors.request.use((c) => {
    const k = keyOf(c);
    if (k && !/\\.\\d+$/.test(k) && !(k in C.seen)) C.seen[k] = C.current;
    return c;
  });
  const make = ${make};
  C.write = async (i, spec) => {
    const q = () => H.mutationQueue.getState().mutations;
    const before = new Set(q().map((m) => m.localId));
    C.current = i;
    let r;
    try {
      r = await make(spec);
    } catch (e) {
      C.current = -1;
      return { outcome: 'refused', message: String(e && e.message), keys: [] };
    }
    C.current = -1;
    const result = r && r.result ? r.result : r;
    const extra = r && r.result ? { ...r } : {};
    delete extra.result;
    const added = q().filter((m) => !before.has(m.localId)).map((m) => m.idempotencyKey || m.localId);
    for (const k of added) if (!(k in C.seen)) C.seen[k] = i;
    const keys = Object.keys(C.seen).filter((k) => C.seen[k] === i);
    const outcome = result.outcome === 'refused' ? 'refused' : result.outcome === 'queued' || added.length > 0 ? 'queued' : 'sent';
    return { outcome, message: result.message || null, keys: [...new Set([...keys, ...added])], body: result.body, extra };
  };
  return true;
`;
}

/**
 * A program of its own (own profile) signed in as `email`, with the screens' `hooks` (one name of
 * `H`, or several) ready and the recorder in.
 */
export async function signInProgram(
  email: string,
  base: string,
  recorder: string,
  hooks: string | readonly string[],
): Promise<Session> {
  const names = typeof hooks === 'string' ? [hooks] : hooks;
  const s = await startSession();
  await s.waitFor('[data-testid="sign-in-screen"]', 30_000);
  await inPage(s, 'H.setApiBaseUrl(arguments[0]); return true;', base);
  await s.driver.type(await s.driver.find('input[name="email"]'), email);
  await s.driver.type(await s.driver.find('input[name="password"]'), DEMO.password + ENTER);
  await s.waitFor(WORKSPACE, 30_000);
  const ready = names.map((n) => `!!H.${n}`).join(' && ');
  await waitUntil(`the ${names.join(', ')} hooks`, () =>
    inPage<boolean>(s, `return ${ready};`).then((ok) => ok || undefined),
  );
  await inPage(s, recorder);
  return s;
}

/** Points the program at the server (or NOWHERE) and tells it the network is back when it is. */
export async function pointAt(s: Session, base: string): Promise<void> {
  await inPage(s, 'H.setApiBaseUrl(arguments[0]); return true;', base);
  if (base !== NOWHERE) await inPage(s, `window.dispatchEvent(new Event('online')); return true;`);
}

/** Brings the server back up and tells every program. */
export async function serverUp(sandbox: RunningSandbox, programs: readonly Session[]): Promise<void> {
  await control(sandbox, 'POST', '/up');
  await waitUntil('the sandbox', async () => (await call(sandbox.base, 'GET', '/test')).status === 200 || undefined);
  for (const s of programs) await inPage(s, `window.dispatchEvent(new Event('online')); return true;`);
}

export interface LeftWrite {
  who: string;
  localId: string;
  key: string;
  path: string;
  status: string;
  errorMessage?: string;
  entityId?: string;
  /** Held for the user's choice (a clash with a colleague's write). */
  clash: boolean;
  /** The fields held as clashes, for a write waiting for the user's choice. */
  clashFields: string[];
}

/** Replays each program's queue until only refused or held writes are left; answers those. */
export async function drainQueues(programs: ReadonlyArray<readonly [string, Session]>): Promise<LeftWrite[]> {
  const left: LeftWrite[] = [];
  for (const [who, s] of programs) {
    await waitUntil(
      'the queue to hold only refused or held writes',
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
    const mine = await inPage<Array<Omit<LeftWrite, 'who'>>>(
      s,
      `return H.mutationQueue.getState().mutations.map((m) => ({ localId: m.localId, key: m.idempotencyKey || m.localId,
         path: m.path, status: m.status, errorMessage: m.errorMessage, entityId: m.entityId,
         clash: !!m.clash, clashFields: m.clash ? m.clash.clashes.map((c) => c.field) : [] }));`,
    );
    left.push(...mine.map((m) => ({ ...m, who })));
  }
  return left;
}

export interface LedgerEntry {
  seq: number;
  method: string;
  path: string;
  idempotencyKey: string | null;
  status: number;
}

export const readLedger = async (sandbox: RunningSandbox) =>
  (await control(sandbox, 'GET', '/ledger')).body.data as LedgerEntry[];

/**
 * Lost: a write reported sent or saved that was neither applied nor left in a queue. Duplicated: a
 * write applied more than once. Applied: the writes the server took at least once.
 */
export function accountWrites(
  ledger: readonly LedgerEntry[],
  writes: ReadonlyMap<number, { keys: string[]; outcome: string }>,
  left: readonly LeftWrite[],
): { lost: string[]; duplicated: string[]; applied: Set<number> } {
  const byKey = new Map<string, LedgerEntry[]>();
  for (const e of ledger)
    if (e.idempotencyKey) byKey.set(rootKey(e.idempotencyKey), [...(byKey.get(rootKey(e.idempotencyKey)) ?? []), e]);
  const inQueue = new Set(left.flatMap((m) => [m.localId, m.key]));
  const lost: string[] = [];
  const duplicated: string[] = [];
  const applied = new Set<number>();
  for (const [w, { keys, outcome }] of writes) {
    const done = keys.flatMap((k) => byKey.get(k) ?? []).filter((e) => e.status >= 200 && e.status < 300);
    if (done.length > 0) applied.add(w);
    if (done.length > 1) duplicated.push(`#${w}: ${done.map((e) => `${e.method} ${e.path} ${e.status}`).join('; ')}`);
    if (outcome !== 'refused' && done.length === 0 && !keys.some((k) => inQueue.has(k)))
      lost.push(`#${w} (${outcome}): ${keys.join(', ') || 'no key'}`);
  }
  return { lost, duplicated, applied };
}

/** `add 3, edit 5`: a count per kind, in the summary lines. */
export const tally = (counts: Record<string, number>): string =>
  Object.entries(counts)
    .map(([k, n]) => `${k} ${n}`)
    .join(', ');

/** What every run reports after its own first line: faults, findings, what was left, the time taken. */
export function runSummary(
  head: string,
  r: { faults: Record<string, number>; lost: string[]; duplicated: string[]; overwritten: string[]; seconds: number },
  left: string[],
): string {
  return [
    head,
    `faults injected: ${tally(r.faults)}`,
    `lost ${r.lost.length}, duplicated ${r.duplicated.length}, overwritten ${r.overwritten.length}`,
    ...[...r.lost, ...r.duplicated, ...r.overwritten].map((l) => `  ${l}`),
    ...left,
    `took ${r.seconds} s`,
  ].join('\n');
}

/**
 * The fault roll for write `i`: none for the first two writes; once half the run has passed without
 * the spell its test requires, `forced` (a roll that makes that spell), since a seed that never
 * drew one would fail the run without finding anything.
 */
export function faultRoll(
  rnd: { next(): number },
  i: number,
  writes: number,
  hadSpell: boolean,
  forced: number,
): number {
  if (i < 2) return 1;
  if (!hadSpell && i >= writes / 2) return forced;
  return rnd.next();
}
