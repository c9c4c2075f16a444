// The server under many clients at once: idle connections, reads beside a long write, bursts of
// requests that meet 401 together and the refreshes that follow, as the control API counts them.
import { get } from 'node:http';
import { connect, type Socket } from 'node:net';
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import { call, control, DEMO, login, startSandbox, type RunningSandbox } from './harness';

const sb = inject('sandbox');
let director = '';

beforeAll(async () => {
  director = (await login(sb.base, DEMO.director)).token;
});

describe('idle connections', () => {
  const idle: Socket[] = [];
  afterAll(() => idle.forEach((s) => s.destroy()));

  it('64 connections that send nothing do not keep a new client waiting', async () => {
    const { hostname, port } = new URL(sb.base);
    await Promise.all(
      Array.from(
        { length: 64 },
        () =>
          new Promise<void>((ok, failed) => {
            const s = connect(Number(port), hostname, () => ok());
            s.on('error', failed);
            idle.push(s);
          }),
      ),
    );
    // A new connection of its own (not one kept alive from earlier requests), answered well under
    // the 5 s after which the server gives up on an idle connection.
    const status = await new Promise<number>((ok, failed) => {
      const req = get(
        `${sb.base}/staff/me`,
        { agent: false, headers: { Authorization: `Bearer ${director}` }, timeout: 2500 },
        (res) => {
          res.resume();
          ok(res.statusCode ?? 0);
        },
      );
      req.on('timeout', () => req.destroy(new Error('no answer within 2.5 s')));
      req.on('error', failed);
    });
    expect(status).toBe(200);
  });
});

describe('bursts of new connections', () => {
  it('200 clients connecting at once are each answered without waiting for a SYN retry', async () => {
    const times = await Promise.all(
      Array.from(
        { length: 200 },
        () =>
          new Promise<number>((ok, failed) => {
            const t0 = performance.now();
            const req = get(`${sb.base}/test`, { agent: false }, (res) => {
              res.resume();
              res.on('end', () => ok(performance.now() - t0));
            });
            req.on('error', failed);
          }),
      ),
    );
    // A connection the server had no room to queue is retried by the kernel after a whole second.
    expect(times.filter((t) => t >= 1000)).toEqual([]);
  });
});

describe('reads beside a long write', () => {
  // A server of its own: the 2,000 new students would crowd the shared one's lists.
  let own: RunningSandbox;
  let director = '';
  beforeAll(async () => {
    own = await startSandbox(['--seed', 'demo']);
    director = (await login(own.base, DEMO.director)).token;
  });
  afterAll(() => own.stop());

  it('a read during a 2,000-row import is answered before it ends, from the records as they were', async () => {
    const sb = own;
    const before = (await call(sb.base, 'GET', '/student?limit=2000', { token: director })).body.pagination.totalItems;
    const rows = Array.from({ length: 2000 }, (_, i) => ({
      firstName: 'Load',
      lastName: `Row${i}`,
      gender: 'female',
      registrationNumber: `LOAD/${Date.now()}/${i}`,
      classCode: 'JSS1',
      address: '1 Load Road',
      city: 'Ikeja',
      state: 'Lagos',
      nextOfKinFullname: 'Parent',
      nextOfKinPhoneNumber: '0800',
      nextOfKinRelationship: 'Parent',
    }));
    let importDone = false;
    const imported = call(sb.base, 'POST', '/student/bulk-create', { token: director, body: rows }).finally(
      () => (importDone = true),
    );
    await new Promise((r) => setTimeout(r, 300));
    const during = await call(sb.base, 'GET', '/student?limit=2000', { token: director });
    const answeredFirst = !importDone;
    expect((await imported).body.createdCount).toBe(2000);
    expect(answeredFirst).toBe(true);
    expect(during.body.pagination.totalItems).toBe(before);
    const after = (await call(sb.base, 'GET', '/student?limit=2000', { token: director })).body.pagination.totalItems;
    expect(after).toBe(before + 2000);
  });
});

describe('refresh requests are counted', () => {
  const refresh = (token: string) => call(sb.base, 'GET', '/staff/refresh-access-token', { token });
  const count = async () => (await control(sb, 'GET', '/refreshes')).body.data.count as number;

  it('50 requests meeting 401 together, then one refresh, count one; 50 concurrent refreshes count 50, one succeeding', async () => {
    const session = await login(sb.base, DEMO.teacher);
    expect((await control(sb, 'DELETE', '/refreshes')).status).toBe(200);
    expect(await count()).toBe(0);
    await control(sb, 'POST', '/expire-tokens', { kind: 'access' });
    const burst = await Promise.all(
      Array.from({ length: 50 }, () => call(sb.base, 'GET', '/student?limit=5', { token: session.token })),
    );
    expect(burst.map((r) => r.status)).toEqual(Array(50).fill(401));
    const renewed = await refresh(session.refreshToken);
    expect(renewed.status).toBe(200);
    expect(await count()).toBe(1);
    const repeated = await Promise.all(
      Array.from({ length: 50 }, () => call(sb.base, 'GET', '/student?limit=5', { token: renewed.body.data.token })),
    );
    expect(repeated.map((r) => r.status)).toEqual(Array(50).fill(200));
    expect(await count()).toBe(1);

    const racing = await Promise.all(Array.from({ length: 50 }, () => refresh(renewed.body.data.refreshToken)));
    expect(racing.filter((r) => r.status === 200)).toHaveLength(1);
    expect(racing.filter((r) => r.status === 401)).toHaveLength(49);
    expect(await count()).toBe(51);
    director = (await login(sb.base, DEMO.director)).token; // every access token expired above
  });
});
