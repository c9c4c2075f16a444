// The fault controls that end-to-end tests use to cut the network and count what arrived.
import { afterEach, beforeAll, describe, expect, inject, it } from 'vitest';
import { call, control, DEMO, login } from './harness';

const sb = inject('sandbox');
let token = '';

beforeAll(async () => {
  token = (await login(sb.base, DEMO.director)).token;
});
afterEach(async () => {
  await control(sb, 'POST', '/clear');
  await control(sb, 'POST', '/up');
});

const probe = () => call(sb.base, 'GET', '/test');
const networkError = async (p: Promise<unknown>) => {
  const e: any = await p.then(
    () => null,
    (err) => err,
  );
  expect(e).toBeInstanceOf(Error);
  return e;
};

describe('injected failures', () => {
  it.each(['/student', '/api/v1/student'])(
    'fails the next N requests under %s with the given status, then serves normally',
    async (prefix) => {
      expect((await control(sb, 'POST', '/fail', { count: 2, status: 503, prefix })).status).toBe(200);
      // Requests outside the prefix are untouched and do not use up the rule.
      expect((await probe()).status).toBe(200);
      const a = await call(sb.base, 'GET', '/student?limit=5', { token });
      const b = await call(sb.base, 'POST', '/student/graduate', { token, body: { studentIds: [] } });
      expect([a.status, b.status]).toEqual([503, 503]);
      expect(a.body.message).toBeTruthy();
      expect((await call(sb.base, 'GET', '/student?limit=5', { token })).status).toBe(200);
    },
  );

  it('a rule may name the method; failed writes are not applied and not in the ledger', async () => {
    const before = (await control(sb, 'GET', '/ledger')).body.data.length;
    await control(sb, 'POST', '/fail', { count: 1, status: 500, method: 'POST' });
    expect((await call(sb.base, 'GET', '/staff/me', { token })).status).toBe(200);
    const r = await call(sb.base, 'POST', '/student/graduate', { token, body: { studentIds: [] } });
    expect(r.status).toBe(500);
    expect((await control(sb, 'GET', '/ledger')).body.data.length).toBe(before);
  });

  it('drops the connection without an answer', async () => {
    await control(sb, 'POST', '/drop', { count: 1, prefix: '/test' });
    await networkError(probe());
    expect((await probe()).status).toBe(200);
  });

  it('drop-after applies the write, records it once, and loses only the answer; the key then answers the repeat', async () => {
    const before = (await control(sb, 'GET', '/ledger')).body.data.length;
    await control(sb, 'POST', '/drop-after', { count: 1, method: 'POST', prefix: '/student/graduate' });
    const headers = { 'Idempotency-Key': `drop-after-${Date.now()}` };
    const write = () => call(sb.base, 'POST', '/student/graduate', { token, headers, body: { studentIds: [] } });
    await networkError(write());
    const applied = (await control(sb, 'GET', '/ledger')).body.data.slice(before);
    expect(applied.map((e: { idempotencyKey: string }) => e.idempotencyKey)).toEqual([headers['Idempotency-Key']]);
    const again = await write();
    expect(again.status).toBe(applied[0].status);
    expect((await control(sb, 'GET', '/ledger')).body.data.length).toBe(before + 1);
  });

  it('delays answers by the given time', async () => {
    await control(sb, 'POST', '/delay', { count: 1, ms: 400 });
    const t0 = Date.now();
    const r = await probe();
    expect(r.status).toBe(200);
    expect(Date.now() - t0).toBeGreaterThanOrEqual(390);
  });

  it('a rule with count -1 holds until cleared', async () => {
    await control(sb, 'POST', '/fail', { count: -1, status: 502, prefix: '/test' });
    for (let i = 0; i < 4; i++) expect((await probe()).status).toBe(502);
    expect((await control(sb, 'GET', '/state')).body.data.rules).toHaveLength(1);
    await control(sb, 'POST', '/clear');
    expect((await probe()).status).toBe(200);
  });

  it.each([
    ['/fail', { status: 42 }],
    ['/fail', { count: 0 }],
    ['/delay', { ms: -5 }],
  ])('refuses the malformed rule %s %j', async (path, body) => {
    expect((await control(sb, 'POST', path, body)).status).toBe(400);
  });
});

describe('down and up', () => {
  it('refuses connections while down, keeps the control path, and comes back on the same port', async () => {
    expect((await control(sb, 'POST', '/down')).status).toBe(200);
    await networkError(probe()); // may meet a pooled connection that was just cut
    const e = await networkError(probe());
    expect(String(e.cause?.code ?? e.cause ?? e)).toMatch(/ECONNREFUSED/);
    expect((await control(sb, 'GET', '/state')).body.data.down).toBe(true);
    expect((await control(sb, 'POST', '/up')).status).toBe(200);
    expect((await probe()).status).toBe(200);
    // Data and sessions survive.
    expect((await call(sb.base, 'GET', '/staff/me', { token })).status).toBe(200);
  });

  it('going down also cuts kept-alive connections', async () => {
    expect((await probe()).status).toBe(200); // opens a pooled connection
    await control(sb, 'POST', '/down');
    await networkError(probe());
  });
});
