// Clients that hold the server up: connections trickling their headers or bodies, control rules
// of the wrong shape, paging figures past any range. The server drops the first, refuses the
// second and clamps the third, and goes on serving everyone else.
import { connect, type Socket } from 'node:net';
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import { call, control, DEMO, login, startSandbox, type RunningSandbox } from './harness';

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

describe('slow clients', () => {
  let own: RunningSandbox;
  let port = 0;
  const sockets: Socket[] = [];
  const timers: NodeJS.Timeout[] = [];

  beforeAll(async () => {
    own = await startSandbox(['--faults']);
    port = Number(new URL(own.base).port);
  });
  afterAll(async () => {
    timers.forEach(clearInterval);
    sockets.forEach((s) => s.destroy());
    await own.stop();
  });

  // Opens a connection that sends `first` and then `next` every `everyMs`, for ever; resolves
  // with a flag that turns true when the server closes it.
  const trickle = (first: string, next: string, everyMs: number) =>
    new Promise<{ closed: () => boolean }>((ready) => {
      let closed = false;
      const s = connect(port, '127.0.0.1', () => {
        s.write(first);
        timers.push(setInterval(() => !closed && s.write(next), everyMs));
        ready({ closed: () => closed });
      });
      s.on('error', () => {});
      s.on('close', () => (closed = true));
      sockets.push(s);
    });

  it('drops 600 connections trickling header lines, and a fresh client is served', async () => {
    // More tricklers than the server has connection threads: before, every new request timed out.
    const slow = await Promise.all(
      Array.from({ length: 600 }, () => trickle('GET /api/v1/test HTTP/1.1\r\nHost: x\r\n', 'X-Slow: 1\r\n', 3000)),
    );
    await sleep(500);
    const fresh = await fetch(`${own.base}/test`, { signal: AbortSignal.timeout(20_000) });
    expect(fresh.status).toBe(200);
    // Every trickler goes, each once its own few seconds are up.
    for (let i = 0; i < 50 && !slow.every((c) => c.closed()); i++) await sleep(200);
    expect(slow.filter((c) => !c.closed())).toHaveLength(0);
  }, 40_000);

  it('drops a request whose body is still arriving, yet waits for a handler that takes its time', async () => {
    const body = await trickle(
      'POST /api/v1/staff/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 200\r\n\r\n{',
      ' ',
      1000,
    );
    // A handler slower than the limit on arriving requests: its request is whole, so it is answered.
    expect((await control(own, 'POST', '/delay', { prefix: '/test', ms: 8000, count: 1 })).status).toBe(200);
    const slowAnswer = await fetch(`${own.base}/test`, { signal: AbortSignal.timeout(20_000) });
    expect(slowAnswer.status).toBe(200);
    expect(body.closed()).toBe(true);
  }, 30_000);
});

describe('the control API', () => {
  const sb = inject('sandbox');
  afterAll(async () => {
    await control(sb, 'POST', '/clear');
  });

  it('refuses fields of the wrong type instead of making a rule of them', async () => {
    // Each of these once became a rule that failed requests it was never meant for.
    for (const body of [
      { count: { n: 1 } },
      { count: '3' },
      { count: 4294967295 },
      { count: 1e20 },
      { count: 1.5 },
      { status: '500' },
      { status: 700 },
      { prefix: 5 },
      { method: ['GET'] },
      { ms: -1 },
      [{ count: 1 }],
    ]) {
      const r = await control(sb, 'POST', '/fail', body);
      expect(r.status, JSON.stringify(body)).toBe(400);
    }
    expect((await control(sb, 'GET', '/state')).body.data.rules).toEqual([]);
    expect((await call(sb.base, 'GET', '/test')).status).toBe(200);
    // A null field is an absent one.
    const withNull = await control(sb, 'POST', '/fail', { count: null, prefix: '/nothing-here', status: null });
    expect(withNull.status).toBe(200);
    expect((await control(sb, 'GET', '/state')).body.data.rules).toMatchObject([
      { kind: 'fail', count: 1, prefix: '/nothing-here', status: 503 },
    ]);
  });
});

describe('paging figures', () => {
  const sb = inject('sandbox');
  it.each([
    ['page=9223372036854775807&limit=50', { page: 1000000000, limit: 50 }, 0],
    ['page=99999999999999999999999&limit=2000', { page: 1000000000, limit: 2000 }, 0],
    ['page=-3&limit=5', { page: 1, limit: 5 }, 5],
    ['page=abc&limit=-9', { page: 1 }, -1],
    ['page=2&limit=99999999999999999999', { page: 2, limit: 2000 }, 0],
  ])('%s is clamped before it is used', async (query, figures, count) => {
    const director = (await login(sb.base, DEMO.director)).token;
    const r = await call(sb.base, 'GET', `/student?${query}`, { token: director });
    expect(r.status).toBe(200);
    expect(r.body.pagination).toMatchObject(figures);
    if (count >= 0) expect(r.body.students).toHaveLength(count);
    else expect(r.body.students.length).toBe(r.body.pagination.totalItems);
  });
});
