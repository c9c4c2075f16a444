// A second start with the same profile while the first copy is replaying its write queue: it
// raises the first window and exits before it reads anything, and each queued write reaches the
// server once.
import { spawn } from 'node:child_process';
import { describe, expect, it } from 'vitest';
import { control } from '../sandbox/harness';
import { PROGRAM, inPage, waitUntil } from './harness';
import { ledger, programFixture, signInDirector } from './client';

describe('a second start during a replay', () => {
  const fx = programFixture();

  it('raises the first window and exits; nothing is replayed twice', async () => {
    const s = await fx.start();
    await signInDirector(s);
    const classId = await inPage<string>(
      s,
      `return H.apiClient.get('/class').then((r) => r.data.data[0].classes[0]._id);`,
    );

    expect((await control(fx.sandbox, 'POST', '/down')).status).toBe(200);
    const stamp = Date.now();
    for (let i = 0; i < 3; i++) {
      const run = await inPage<{ pending: boolean }>(
        s,
        `return H.mutationQueue.getState().run(
           { feature: 'students', operation: 'CREATE', method: 'POST', path: '/student/create', payload: arguments[0] },
           H.apiClient,
         );`,
        {
          firstName: 'Twice',
          lastName: `Never${i}`,
          registrationNumber: `E2E-SECOND-${stamp}-${i}`,
          gender: 'male',
          class: classId,
        },
      );
      expect(run.pending).toBe(true);
    }

    // Each write is held a while on its way, so the replay is still running when the second copy starts.
    expect((await control(fx.sandbox, 'POST', '/up')).status).toBe(200);
    expect(
      (await control(fx.sandbox, 'POST', '/delay', { prefix: '/student/create', ms: 1500, count: 3 })).status,
    ).toBe(200);
    await inPage(s, `window.__e2eReplay = H.mutationQueue.getState().processQueue(H.apiClient); return null;`);
    await waitUntil('the replay to run', () =>
      inPage<boolean>(s, 'return H.mutationQueue.getState().isSyncing;').then((v) => v || undefined),
    );

    const second = spawn(PROGRAM, [], { env: s.env, stdio: ['ignore', 'ignore', 'pipe'] });
    let err = '';
    second.stderr.on('data', (d) => (err += d));
    const code = await new Promise<number | null>((r) => second.once('exit', (c) => r(c)));
    expect(code).toBe(0);
    expect(err).toContain('Zenlora already runs; raising its window');
    expect(await inPage<boolean>(s, 'return H.mutationQueue.getState().isSyncing;')).toBe(true);

    await waitUntil(
      'the replay to end',
      () => inPage<number>(s, 'return H.mutationQueue.getState().mutations.length;').then((n) => n === 0 || undefined),
      20_000,
    );
    const applied = await ledger(fx.sandbox, '/student/create');
    expect(applied).toHaveLength(3);
    expect(new Set(applied.map((e) => e.idempotencyKey)).size).toBe(3);
    expect(applied.every((e) => e.status === 200 || e.status === 201)).toBe(true);
  });
});
