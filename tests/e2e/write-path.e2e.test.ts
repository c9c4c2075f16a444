// The write path of the real program against the sandbox, under faults:
// - a power cut right after "saved on this computer": every write the program reported as queued
//   is still there when the whole program (host, WebKit web and network processes) is killed with
//   SIGKILL at once 100 ms later, and each is applied exactly once when the server returns;
// - every token expired at once: a burst of requests meeting 401 together costs one refresh, and
//   each request is repeated once.
import { describe, expect, it } from 'vitest';
import { call, control, type RunningSandbox } from '../sandbox/harness';
import { inPage, sleep, waitUntil, type Session } from './harness';
import { ledger, programFixture, savedQueue, signInDirector } from './client';

interface Entry {
  localId: string;
  status: string;
  path: string;
  payload: { firstName: string; lastName: string; registrationNumber: string };
}

describe('the write path under faults', () => {
  const fx = programFixture();
  let s: Session | undefined;
  let reported: string[] = [];
  let classId = '';

  it('keeps every write reported as saved when all its processes are killed 100 ms later', async () => {
    s = await fx.start({ processGroup: true });
    await signInDirector(s);
    classId = await inPage<string>(s, `return H.apiClient.get('/class').then((r) => r.data.data[0].classes[0]._id);`);
    expect((await control(fx.sandbox, 'POST', '/down')).status).toBe(200);

    // Admissions one after another, as fast as the queue takes them, until the program dies; each
    // that `run` reports pending is noted the moment it is.
    await inPage(
      s,
      `const classId = arguments[0];
       window.__reported = [];
       (async () => {
         for (let i = 0; ; i++) {
           const r = await H.mutationQueue.getState().run({
             feature: 'students', operation: 'CREATE', method: 'POST', path: '/student/create',
             payload: { firstName: 'Kill' + i, lastName: 'Test', registrationNumber: 'E2E-KILL-' + Date.now() + '-' + i,
                        gender: 'female', class: classId },
           }, H.apiClient);
           if (!r.pending) throw new Error('the server is down, yet a write was answered');
           window.__reported.push(r.localId);
         }
       })();`,
      classId,
    );
    await waitUntil(
      'a few queued writes',
      async () => (await s!.driver.execute<number>('return window.__reported.length')) >= 10 || undefined,
    );
    reported = await s.driver.execute<string[]>('return window.__reported.slice()');
    await sleep(100);
    s.killGroup('SIGKILL');
    expect(reported.length).toBeGreaterThanOrEqual(10);

    s = await fx.start();
    const queued = await inPage<Entry[]>(s, 'return H.mutationQueue.getState().mutations;');
    // Every reported write, in the order made; at most a few more that were on their way.
    expect(queued.slice(0, reported.length).map((m) => m.localId)).toEqual(reported);
    expect(queued.every((m) => m.status === 'PENDING' && m.path === '/student/create')).toBe(true);
    expect(queued.map((m) => m.payload.firstName)).toEqual(queued.map((_, i) => `Kill${i}`));
    expect(await savedQueue<Entry>(s)).toEqual(queued);
    await s.screenshot('write-path-1-restarted');
  });

  it('applies each of them exactly once when the server returns', async () => {
    const queued = await inPage<Entry[]>(s!, 'return H.mutationQueue.getState().mutations;');
    expect((await control(fx.sandbox, 'POST', '/up')).status).toBe(200);
    await waitUntil(
      'the sandbox to listen again',
      async () => (await call(fx.sandbox.base, 'GET', '/test')).status === 200 || undefined,
      10_000,
    );
    await signInDirector(s!);

    expect(await inPage(s!, 'return H.mutationQueue.getState().processQueue(H.apiClient);')).toEqual({
      success: queued.length,
      failed: 0,
    });
    expect(await savedQueue(s!)).toEqual([]);
    const applied = await ledger(fx.sandbox, '/student/create');
    expect(applied.map((e) => [e.idempotencyKey, e.status])).toEqual(queued.map((m) => [m.localId, 200]));
    await s!.screenshot('write-path-2-replayed');
  });

  it('50 requests meeting 401 together cause one refresh, and each is repeated once', async () => {
    const before = (await ledger(fx.sandbox, '/student/create')).length;
    const serverCount = await refreshesOnServer(fx.sandbox);
    expect((await control(fx.sandbox, 'POST', '/expire-tokens', { kind: 'access' })).status).toBe(200);
    // A third of the reads meet their 401 late, after the refresh is done.
    expect(
      (await control(fx.sandbox, 'POST', '/delay', { count: 10, ms: 400, prefix: '/student', method: 'GET' })).status,
    ).toBe(200);

    // 30 reads of distinct pages and 20 admissions through the write queue, all sent at once with
    // the expired token. Each request is counted every time it is sent, and so is each refresh.
    const burst = await inPage<{
      sent: Record<string, number>;
      refreshes: number;
      reads: number[];
      writes: boolean[];
      signedIn: boolean;
    }>(
      s!,
      `const classId = arguments[0];
       const sent = {};
       let refreshes = 0;
       const idOf = (c) => c.headers && c.headers['Idempotency-Key'] ? 'key ' + c.headers['Idempotency-Key'] : c.url + ' ' + JSON.stringify(c.params || {});
       const main = H.apiClient.instance.interceptors.request.use((c) => { const id = idOf(c); sent[id] = (sent[id] || 0) + 1; return c; });
       const refresh = H.refreshClient.interceptors.request.use((c) => { if (c.url === '/staff/refresh-access-token') refreshes++; return c; });
       const reads = Array.from({ length: 30 }, (_, i) => H.apiClient.get('/student', { limit: 10, page: i + 1 }).then((r) => r.status));
       const writes = Array.from({ length: 20 }, (_, i) => H.mutationQueue.getState().run({
         feature: 'students', operation: 'CREATE', method: 'POST', path: '/student/create',
         payload: { firstName: 'Burst' + i, lastName: 'Test', registrationNumber: 'E2E-BURST-' + Date.now() + '-' + i, gender: 'male', class: classId },
       }, H.apiClient).then((r) => r.pending === false && r.data.status === 200));
       return Promise.all([Promise.all(reads), Promise.all(writes)]).then(([reads, writes]) => {
         H.apiClient.instance.interceptors.request.eject(main);
         H.refreshClient.interceptors.request.eject(refresh);
         return { sent, refreshes, reads, writes, signedIn: H.authStore.getState().accessToken !== null };
       });`,
      classId,
    );

    expect(burst.reads).toEqual(Array(30).fill(200));
    expect(burst.writes).toEqual(Array(20).fill(true));
    expect(Object.keys(burst.sent)).toHaveLength(50);
    expect(Object.entries(burst.sent).filter(([, n]) => n !== 2)).toEqual([]);
    expect(burst.refreshes).toBe(1);
    expect(burst.signedIn).toBe(true);
    // The server's own count, where it keeps one.
    if (serverCount !== null) expect(await refreshesOnServer(fx.sandbox)).toBe(serverCount + 1);
    // Each admission applied once, under its own key.
    const applied = (await ledger(fx.sandbox, '/student/create')).slice(before);
    expect(applied.map((e) => e.status)).toEqual(Array(20).fill(200));
    expect(new Set(applied.map((e) => e.idempotencyKey)).size).toBe(20);
  });
});

/** The sandbox's count of refresh requests, or null for a sandbox that keeps none. */
async function refreshesOnServer(sandbox: RunningSandbox): Promise<number | null> {
  const r = await fetch(`${sandbox.control}/refreshes`);
  if (r.status === 404) return null;
  expect(r.status).toBe(200);
  return ((await r.json()) as { data: { count: number } }).data.count;
}
