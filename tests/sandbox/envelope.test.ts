// What every answer shares: JSON envelope, CORS for plain browser pages, refusal of broken bodies.
import { describe, expect, inject, it } from 'vitest';
import { call, DEMO, login } from './harness';

const sb = inject('sandbox');

describe('CORS', () => {
  it('answers a preflight with 204 and the headers the client sends', async () => {
    const r = await fetch(`${sb.base}/student/create`, {
      method: 'OPTIONS',
      headers: {
        Origin: 'http://localhost:5173',
        'Access-Control-Request-Method': 'POST',
        'Access-Control-Request-Headers': 'authorization,content-type,idempotency-key',
      },
    });
    expect(r.status).toBe(204);
    expect(r.headers.get('access-control-allow-origin')).toBe('*');
    const allowed = (r.headers.get('access-control-allow-headers') ?? '').toLowerCase();
    for (const h of ['authorization', 'content-type', 'idempotency-key']) expect(allowed).toContain(h);
    const methods = r.headers.get('access-control-allow-methods') ?? '';
    for (const m of ['GET', 'POST', 'PUT', 'PATCH', 'DELETE']) expect(methods).toContain(m);
  });

  it('marks ordinary answers and refusals as readable from any origin', async () => {
    for (const r of [await call(sb.base, 'GET', '/test'), await call(sb.base, 'GET', '/staff/me')])
      expect(r.headers.get('access-control-allow-origin')).toBe('*');
  });
});

describe('envelope', () => {
  it('answers JSON with data and message', async () => {
    const { token } = await login(sb.base, DEMO.director);
    const r = await call(sb.base, 'GET', '/school-settings', { token });
    expect(r.headers.get('content-type')).toMatch(/^application\/json/);
    expect(r.body).toHaveProperty('data');
    expect(typeof r.body.message).toBe('string');
  });

  it('refuses a body that is not JSON with 400 and changes nothing', async () => {
    const { token } = await login(sb.base, DEMO.director);
    const before = (await call(sb.base, 'GET', '/student?limit=1', { token })).body.pagination.totalItems;
    const r = await call(sb.base, 'POST', '/student/create', { token, body: '{"firstName": "Ada",' });
    expect(r.status).toBe(400);
    expect(r.body.message).toBeTruthy();
    expect((await call(sb.base, 'GET', '/student?limit=1', { token })).body.pagination.totalItems).toBe(before);
  });

  it('paths outside /api/v1 are not the API', async () => {
    const r = await fetch(sb.base.replace('/api/v1', '/student'));
    expect(r.status).toBe(404);
  });
});
