// The native HTTP service through the real bridge: large bodies arrive whole and unchanged,
// again and again, beside the web view's own fetch of the same address.
import { createServer, type Server } from 'node:http';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startSession, type Session } from './harness';

const SIZE = 1_500_000;
const body = Buffer.alloc(SIZE);
for (let i = 0; i < SIZE; i++) body[i] = (i * 2654435761) >>> 24;
const checksum = (b: Uint8Array) => b.reduce((sum, x, i) => (sum + x * ((i % 251) + 1)) % 1_000_000_007, 0);

describe('native HTTP service in the window', () => {
  let s: Session;
  let server: Server;
  let base: string;
  let chunk: string;
  beforeAll(async () => {
    server = createServer((req, res) => {
      if (req.url === '/big') {
        res.writeHead(200, { 'Content-Length': SIZE, 'Access-Control-Allow-Origin': '*' });
        res.end(body);
      } else if (req.url === '/empty') {
        res.writeHead(204).end();
      } else {
        res.writeHead(302, { Location: '/big' }).end();
      }
    });
    await new Promise<void>((r) => server.listen(0, '127.0.0.1', () => r()));
    base = `http://127.0.0.1:${(server.address() as { port: number }).port}`;
    s = await startSession();
    await s.waitFor('[data-testid="sign-in-screen"]');
    chunk = await s.chunk('http');
  });
  afterAll(async () => {
    await s?.stop();
    server?.close();
  });

  it('moves large bodies whole, repeatedly, through nativeFetch', async () => {
    const expected = checksum(body);
    for (let i = 0; i < 6; i++) {
      const r = await s.driver.evaluate<[number, number, number, string]>(
        `const [url, chunk] = arguments;
         return import(chunk).then(async ({ nativeFetch }) => {
           const res = await nativeFetch({ method: 'GET', url, headers: [] });
           const b = await res.bytes();
           const sum = b.reduce((s, x, i) => (s + x * ((i % 251) + 1)) % 1000000007, 0);
           return [res.status, b.length, sum, res.url];
         });`,
        `${base}/redirect`,
        chunk,
      );
      expect(r).toEqual({ ok: true, value: [200, SIZE, expected, `${base}/big`] });
    }
    // The page and the host are still alive and answering.
    expect(await s.driver.execute('return document.title')).toBe('Zenlora - School Management System');
  });

  it('answers no-body statuses with an empty body', async () => {
    const r = await s.driver.evaluate(
      `return import(arguments[1]).then(async ({ nativeFetch }) => {
         const res = await nativeFetch({ method: 'GET', url: arguments[0], headers: [] });
         return [res.status, (await res.bytes()).length];
       });`,
      `${base}/empty`,
      chunk,
    );
    expect(r).toEqual({ ok: true, value: [204, 0] });
  });
});
