// The offline promise of the real program against the real sandbox: reads keep answering from the
// local copy when the server is gone, a write made offline is queued, survives a restart of the
// program (both kept in IndexedDB), and is applied exactly once when the server
// returns, however often its key is sent again.
import { describe, expect, it } from 'vitest';
import { call, control, DEMO, login, type RunningSandbox } from '../sandbox/harness';
import { inPage, waitUntil, type Session } from './harness';
import { ledger, programFixture, savedQueue, signInDirector } from './client';

const STUDENTS_KEY = '/student:{"limit":500}';

const studentsRead = (s: Session) =>
  inPage<{ status: number; statusText: string; count: number; fromCache: boolean }>(
    s,
    `return H.apiClient.get('/student', { limit: 500 }).then((r) => ({
       status: r.status, statusText: r.statusText, count: r.data.students.length, fromCache: !!r.data._fromOfflineCache }));`,
  );

const ledgerCreates = (sandbox: RunningSandbox) => ledger(sandbox, '/student/create');

describe('offline reads and queued writes across a restart', () => {
  const fx = programFixture();
  let s: Session | undefined;
  let tokens: { token: string; refreshToken: string };
  let admission: Record<string, unknown>;
  let localId = '';

  it('signs in, reads online into the local copy, then answers the same read from it with the server down', async () => {
    s = await fx.start();

    tokens = await signInDirector(s);
    expect(tokens.token).toMatch(/\S/);
    expect(tokens.refreshToken).toMatch(/\S/);

    // Online: the read goes to the server, and its answer lands in the local copy under its key.
    expect(await studentsRead(s)).toEqual({ status: 200, statusText: 'OK', count: 500, fromCache: false });
    const cached = await inPage<{ count: number; endpoint: string } | null>(
      s,
      `const e = H.offlineCache.get(arguments[0]);
       return e && { count: e.data.students.length, endpoint: e.endpoint };`,
      STUDENTS_KEY,
    );
    expect(cached).toEqual({ count: 500, endpoint: '/student' });

    // A class for the admission, from the class list the workspace reads too.
    const classId = await inPage<string>(
      s,
      `return H.apiClient.get('/class').then((r) => r.data.data[0].classes[0]._id);`,
    );
    expect(classId).toMatch(/\S/);
    admission = {
      firstName: 'Adaeze',
      lastName: 'Okonkwo-Offline',
      registrationNumber: `E2E-OFFLINE-${Date.now()}`,
      gender: 'female',
      class: classId,
    };

    expect((await control(fx.sandbox, 'POST', '/down')).status).toBe(200);
    expect((await control(fx.sandbox, 'GET', '/state')).body.data.down).toBe(true);
    // The server really is gone for the program's native transport, not just for this process.
    await expect(call(fx.sandbox.base, 'GET', '/test')).rejects.toThrow();

    expect(await studentsRead(s)).toEqual({
      status: 200,
      statusText: 'OK (Offline Cache)',
      count: 500,
      fromCache: true,
    });
    expect(
      await s.driver.execute('return window.__ZENLORA_AUTOMATION_HOOKS__.schoolStore.getState().isOfflineMode'),
    ).toBe(true);
    await s.screenshot('offline-sync-1-offline');
  });

  it('queues a write made with the server down, in its database', async () => {
    const run = await inPage<{ pending: boolean; localId?: string; data?: unknown }>(
      s!,
      `const body = arguments[0];
       return H.mutationQueue.getState().run(
         { feature: 'students', operation: 'CREATE', method: 'POST', path: '/student/create', payload: body },
         H.apiClient,
       );`,
      admission,
    );
    expect(run.pending).toBe(true);
    expect(run.localId).toMatch(/^offline-mut-\d{13}-[0-9a-z]{5}$/);
    localId = run.localId!;

    expect(await savedQueue(s!)).toEqual([
      expect.objectContaining({
        localId,
        status: 'PENDING',
        method: 'POST',
        path: '/student/create',
        payload: admission,
      }),
    ]);
    // Nothing reached the server.
    expect(await ledgerCreates(fx.sandbox)).toEqual([]);

    // The local copy's database holds the read, not only the memory map (the next start reads it).
    // Writes to it are gathered and made once the puts stop coming, so wait for them first.
    const stored = await inPage<number | null>(
      s!,
      `return H.offlineCache.stored().then(() => new Promise((resolve, reject) => {
         const req = indexedDB.open('zenlora-offline');
         req.onerror = () => reject(req.error);
         req.onsuccess = () => {
           const db = req.result;
           const get = db.transaction('entries', 'readonly').objectStore('entries').get(arguments[0]);
           get.onerror = () => reject(get.error);
           get.onsuccess = () => { db.close(); resolve(get.result ? get.result.data.students.length : null); };
         };
       }));`,
      STUDENTS_KEY,
    );
    expect(stored).toBe(500);
  });

  it('still holds the write and answers the read offline after a restart of the program', async () => {
    s = await fx.start();

    const queued = await s.driver.execute<Array<{ localId: string; status: string; payload: unknown }>>(
      'return window.__ZENLORA_AUTOMATION_HOOKS__.mutationQueue.getState().mutations',
    );
    expect(queued).toEqual([expect.objectContaining({ localId, status: 'PENDING', payload: admission })]);
    expect(
      await s.driver.execute(
        'return !!window.__ZENLORA_AUTOMATION_HOOKS__.offlineCache.get(arguments[0])',
        STUDENTS_KEY,
      ),
    ).toBe(true);

    // The session store keeps no session across starts yet: hand it the same tokens again.
    await inPage(s, 'H.authStore.getState().setTokens(arguments[0], arguments[1]);', tokens.token, tokens.refreshToken);
    // The flag is saved with the school store, so the new start shows the last run's value; start
    // from online so that the read below has to find the dead server by itself.
    expect(
      await s.driver.execute('return window.__ZENLORA_AUTOMATION_HOOKS__.schoolStore.getState().isOfflineMode'),
    ).toBe(true);
    await s.driver.execute('window.__ZENLORA_AUTOMATION_HOOKS__.schoolStore.getState().setOfflineMode(false)');
    expect(await studentsRead(s)).toEqual({
      status: 200,
      statusText: 'OK (Offline Cache)',
      count: 500,
      fromCache: true,
    });
    expect(
      await s.driver.execute('return window.__ZENLORA_AUTOMATION_HOOKS__.schoolStore.getState().isOfflineMode'),
    ).toBe(true);
    await s.screenshot('offline-sync-2-restarted-offline');
  });

  it('replays the write once when the server returns, and a repeat of its key applies nothing', async () => {
    expect((await control(fx.sandbox, 'POST', '/up')).status).toBe(200);
    await waitUntil(
      'the sandbox to listen again',
      async () => (await call(fx.sandbox.base, 'GET', '/test')).status === 200 || undefined,
      10_000,
    );

    expect(await inPage(s!, 'return H.mutationQueue.getState().processQueue(H.apiClient);')).toEqual({
      success: 1,
      failed: 0,
    });
    expect(
      await s!.driver.execute('return window.__ZENLORA_AUTOMATION_HOOKS__.mutationQueue.getState().mutations'),
    ).toEqual([]);
    expect(await savedQueue(s!)).toEqual([]);

    const applied = await ledgerCreates(fx.sandbox);
    expect(applied).toEqual([expect.objectContaining({ method: 'POST', idempotencyKey: localId, status: 200 })]);

    // An empty queue sends nothing; the same key sent by hand is answered from the first write.
    expect(await inPage(s!, 'return H.mutationQueue.getState().processQueue(H.apiClient);')).toEqual({
      success: 0,
      failed: 0,
    });
    const repeat = await inPage<{ status: number; replay: unknown; password: unknown; reg: unknown }>(
      s!,
      `return H.apiClient.post('/student/create', arguments[0], { 'Idempotency-Key': arguments[1] }).then((r) => ({
         status: r.status, replay: r.data.idempotentReplay, password: r.data.temporaryPassword ?? null,
         reg: r.data.data && r.data.data.registrationNumber }));`,
      admission,
      localId,
    );
    expect(repeat).toEqual({ status: 200, replay: true, password: null, reg: admission.registrationNumber });
    expect(await ledgerCreates(fx.sandbox)).toEqual(applied);

    // The program's read and the server's own records agree: one new student, 601 in all.
    const after = await inPage<{ statusText: string; total: number; matches: number; offline: boolean }>(
      s!,
      `return H.apiClient.get('/student').then((r) => ({
         statusText: r.statusText, total: r.data.students.length,
         matches: r.data.students.filter((st) => st.registrationNumber === arguments[0]).length,
         offline: H.schoolStore.getState().isOfflineMode }));`,
      admission.registrationNumber,
    );
    expect(after).toEqual({ statusText: 'OK', total: 601, matches: 1, offline: false });

    // The refresh client follows the base URL too: with every access token expired, the read is
    // repeated after a token refresh sent to the sandbox, not to the build's default address.
    expect((await control(fx.sandbox, 'POST', '/expire-tokens', { kind: 'access' })).status).toBe(200);
    const refreshed = await inPage<{ status: number; statusText: string; rotated: boolean }>(
      s!,
      `return H.apiClient.get('/student', { limit: 500 }).then((r) => ({
         status: r.status, statusText: r.statusText,
         rotated: H.authStore.getState().accessToken !== arguments[0] && H.authStore.getState().refreshToken !== arguments[1] }));`,
      tokens.token,
      tokens.refreshToken,
    );
    expect(refreshed).toEqual({ status: 200, statusText: 'OK', rotated: true });
    const { token } = await login(fx.sandbox.base, DEMO.director);
    const server = await call(fx.sandbox.base, 'GET', '/student', { token });
    expect(
      server.body.students.filter(
        (st: { registrationNumber: string }) => st.registrationNumber === admission.registrationNumber,
      ),
    ).toHaveLength(1);
    await s!.screenshot('offline-sync-3-replayed');
  });
});
