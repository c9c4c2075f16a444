// Bodies meant to hurt the server: nesting without end, endless chunked uploads, bodies sent
// without a token. The server must answer each with a 4xx and go on serving.
import { request } from 'node:http';
import { beforeAll, describe, expect, inject, it } from 'vitest';
import { call, control, DEMO, login } from './harness';

const sb = inject('sandbox');
let director = '';

beforeAll(async () => {
  director = (await login(sb.base, DEMO.director)).token;
});

const nested = (depth: number, inner = '"x"') => '['.repeat(depth) + inner + ']'.repeat(depth);

// Sends a chunked POST, writing `chunk` until the server answers or `maxBytes` have gone out.
function chunkedPost(url: string, headers: Record<string, string>, chunk: Buffer, maxBytes: number) {
  return new Promise<{ status: number; sent: number; body: string }>((done, failed) => {
    let sent = 0;
    let answered = false;
    const req = request(url, { method: 'POST', headers: { 'Content-Type': 'application/json', ...headers } }, (res) => {
      answered = true;
      let body = '';
      res.on('data', (d) => (body += d));
      res.on('end', () => done({ status: res.statusCode ?? 0, sent, body }));
    });
    req.on('error', (e) => {
      // The server may close its side once it has answered; only a missing answer is a failure.
      if (!answered) failed(e);
    });
    const pump = () => {
      while (!answered && sent < maxBytes) {
        sent += chunk.length;
        if (!req.write(chunk)) return void req.once('drain', pump);
      }
      if (!answered) req.end();
    };
    pump();
  });
}

describe('deeply nested bodies', () => {
  it.each([
    ['POST', '/student/graduate', (d: number) => `{"studentIds":${nested(d)}}`],
    ['POST', '/student/create', (d: number) => `{"firstName":${nested(d)}}`],
    ['PUT', '/staff/nobody', (d: number) => nested(d, '{}')],
  ])('%s %s is refused with 400, and a sane depth still reaches the handler', async (method, path, make) => {
    const deep = await call(sb.base, method, path, { token: director, body: make(80_000) });
    expect(deep.status).toBe(400);
    expect(deep.body.message).toBe('The request body is nested too deeply.');
    const shallow = await call(sb.base, method, path, { token: director, body: make(3) });
    expect([400, 404]).toContain(shallow.status);
    expect(shallow.body.message).not.toMatch(/nested/);
  });

  it('the control API takes no chunked body', async () => {
    const r = await chunkedPost(`${sb.control}/fail`, {}, Buffer.alloc(1 << 20, 0x20), 32 << 20);
    expect(r.status).toBe(411);
    expect(r.sent).toBeLessThan(16 << 20);
  });

  it('the control API survives a body nested 200,000 deep', async () => {
    const r = await fetch(`${sb.control}/fail`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: nested(200_000),
    });
    expect(r.status).toBeLessThan(500);
    expect((await control(sb, 'GET', '/state')).status).toBe(200);
    await control(sb, 'POST', '/clear');
  });
});

describe('bodies and the token', () => {
  it('a chunked upload without a token is answered 401 before its body is read', async () => {
    const r = await chunkedPost(`${sb.base}/student/bulk-create`, {}, Buffer.alloc(1 << 20, 0x20), 64 << 20);
    expect(r.status).toBe(401);
    expect(JSON.parse(r.body).message).toBe('Authentication required. Please sign in.');
    expect(r.sent).toBeLessThan(32 << 20);
  });

  it('an unknown token is refused the same way', async () => {
    const r = await chunkedPost(
      `${sb.base}/student/create`,
      { Authorization: 'Bearer nope' },
      Buffer.alloc(1 << 20, 0x20),
      64 << 20,
    );
    expect(r.status).toBe(401);
    expect(r.sent).toBeLessThan(32 << 20);
  });

  it('a chunked body over 16 MB is refused with 413 even with a valid token', async () => {
    const r = await chunkedPost(
      `${sb.base}/student/bulk-create`,
      { Authorization: `Bearer ${director}` },
      Buffer.alloc(1 << 20, 0x20),
      20 << 20,
    );
    expect(r.status).toBe(413);
    // A chunked body within the limit is read whole.
    const small = await chunkedPost(
      `${sb.base}/student/graduate`,
      { Authorization: `Bearer ${director}` },
      Buffer.from('{"studentIds":["nobody"]}'),
      10,
    );
    expect(small.status).toBe(404);
    expect((await call(sb.base, 'GET', '/staff/me', { token: director })).status).toBe(200);
  });

  it('public paths still take their body without a token', async () => {
    const r = await call(sb.base, 'POST', '/staff/login', {
      body: { email: DEMO.director, password: 'wrong-password' },
    });
    expect(r.status).toBe(401);
    expect(r.body.message).toBe('Invalid email or password.');
  });
});
