// A power cut right after "saved on this computer": every write the program reported as queued is
// still there when the whole program (host, WebKit web and network processes) is killed with
// SIGKILL at once 100 ms later, and each is applied exactly once when the server returns.
import { rmSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { call, control, startSandbox, type RunningSandbox } from '../sandbox/harness';
import { sleep, waitUntil, type Session } from './harness';
import { inPage, ledger, openProgram, savedQueue, signInDirector } from './client';

interface Entry {
  localId: string;
  status: string;
  path: string;
  payload: { firstName: string; lastName: string; registrationNumber: string };
}

describe('queued writes and a kill of the whole program', () => {
  let sandbox: RunningSandbox;
  let s: Session | undefined;
  let profile = '';
  let reported: string[] = [];

  beforeAll(async () => {
    sandbox = await startSandbox(['--seed', 'demo', '--faults']);
  });
  afterAll(async () => {
    await s?.stop();
    if (profile) rmSync(profile, { recursive: true, force: true });
    await sandbox?.stop();
  });

  it('keeps every write reported as saved when all its processes are killed 100 ms later', async () => {
    s = await openProgram(sandbox, { keepProfile: true, processGroup: true });
    profile = s.profile;
    await signInDirector(s);
    const classId = await inPage<string>(s, `return H.apiClient.get('/class').then((r) => r.data.data[0].classes[0]._id);`);
    expect((await control(sandbox, 'POST', '/down')).status).toBe(200);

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
    await waitUntil('a few queued writes', async () => (await s!.driver.execute<number>('return window.__reported.length')) >= 10 || undefined);
    reported = await s.driver.execute<string[]>('return window.__reported.slice()');
    await sleep(100);
    s.killGroup('SIGKILL');
    await s.stop();
    s = undefined;
    expect(reported.length).toBeGreaterThanOrEqual(10);

    s = await openProgram(sandbox, { profile });
    const queued = await inPage<Entry[]>(s, 'return H.mutationQueue.getState().mutations;');
    // Every reported write, in the order made; at most a few more that were on their way.
    expect(queued.slice(0, reported.length).map((m) => m.localId)).toEqual(reported);
    expect(queued.every((m) => m.status === 'PENDING' && m.path === '/student/create')).toBe(true);
    expect(queued.map((m) => m.payload.firstName)).toEqual(queued.map((_, i) => `Kill${i}`));
    expect(await savedQueue<Entry>(s)).toEqual(queued);
    await s.screenshot('durable-queue-1-restarted');
  });

  it('applies each of them exactly once when the server returns', async () => {
    const queued = await inPage<Entry[]>(s!, 'return H.mutationQueue.getState().mutations;');
    expect((await control(sandbox, 'POST', '/up')).status).toBe(200);
    await waitUntil('the sandbox to listen again', async () => (await call(sandbox.base, 'GET', '/test')).status === 200 || undefined, 10_000);
    await signInDirector(s!);

    expect(await inPage(s!, 'return H.mutationQueue.getState().processQueue(H.apiClient);')).toEqual({ success: queued.length, failed: 0 });
    expect(await savedQueue(s!)).toEqual([]);
    const applied = await ledger(sandbox, '/student/create');
    expect(applied.map((e) => [e.idempotencyKey, e.status])).toEqual(queued.map((m) => [m.localId, 200]));
  });
});
