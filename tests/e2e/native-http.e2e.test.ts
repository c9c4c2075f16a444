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
      } else if (req.url === '/slow') {
        // Headers and a first piece, then the rest only much later.
        res.writeHead(200, { 'Content-Type': 'text/plain' });
        res.write('first piece ');
        const t = setTimeout(() => res.end('rest'), 30_000);
        res.on('close', () => clearTimeout(t));
      } else if (req.url === '/hang') {
        const t = setTimeout(() => res.end(), 30_000);
        res.on('close', () => clearTimeout(t));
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

  it('closes every body handle: read, abandoned by an abort, or aborted before reading', async () => {
    const r = await s.driver.evaluate<unknown[]>(
      `const [base, chunk] = arguments;
       const handles = () => window.__ZENLORA_BRIDGE__.invoke('automation_open_handles', {});
       const settle = (p) => p.then((v) => 'ok ' + v, (e) => 'failed ' + e.message);
       return import(chunk).then(async ({ nativeFetch }) => {
         const out = [];
         // Aborted while sending: "Request cancelled", as before.
         const c1 = new AbortController();
         const sending = settle(nativeFetch({ method: 'GET', url: base + '/hang', headers: [], signal: c1.signal }));
         setTimeout(() => c1.abort(), 200);
         out.push(await sending);
         // Answered, then aborted before anyone read the body.
         const c2 = new AbortController();
         const unread = await nativeFetch({ method: 'GET', url: base + '/slow', headers: [], signal: c2.signal });
         out.push(await handles());
         c2.abort();
         out.push(await settle(unread.text()));
         // Aborted in the middle of reading the body.
         const c3 = new AbortController();
         const slow = await nativeFetch({ method: 'GET', url: base + '/slow', headers: [], signal: c3.signal });
         const reading = settle(slow.text());
         setTimeout(() => c3.abort(), 300);
         out.push(await reading);
         // Read to the end.
         out.push((await (await nativeFetch({ method: 'GET', url: base + '/big', headers: [] })).bytes()).length);
         await new Promise((r) => setTimeout(r, 200));
         out.push(await handles());
         return out;
       });`,
      base,
      chunk,
    );
    expect(r).toEqual({
      ok: true,
      value: ['failed Request cancelled', 1, 'failed Request cancelled', 'failed Request cancelled', SIZE, 0],
    });
  });

  it("serves a body address once, to the program's page only, and nothing for a made-up one", async () => {
    const r = await s.driver.evaluate<unknown[]>(
      `const [base, chunk] = arguments;
       return import(chunk).then(async () => {
         const bridge = window.__ZENLORA_BRIDGE__;
         const open = async () => {
           const rid = await bridge.invoke('http_create', { method: 'GET', url: base + '/big', headers: [] });
           return bridge.invoke('http_send', { rid });
         };
         const status = (url, init) => fetch(url, init).then((r) => r.status, (e) => 'blocked');
         const out = [];
         // A sandboxed frame (an origin of its own) cannot read a body, even knowing its address.
         const a = await open();
         const frame = document.createElement('iframe');
         frame.setAttribute('sandbox', 'allow-scripts');
         frame.srcdoc = '<script>fetch(' + JSON.stringify(a.body) + ').then((r) => r.arrayBuffer()).then((b) => parent.postMessage("read " + b.byteLength, "*"), () => parent.postMessage("blocked", "*"))<' + '/script>';
         const fromFrame = new Promise((r) => addEventListener('message', (e) => r(e.data), { once: true }));
         document.body.appendChild(frame);
         out.push(await fromFrame);
         const b = await open();
         out.push(await fetch(b.body).then((r) => r.arrayBuffer()).then((x) => x.byteLength));
         out.push(await status(b.body));
         out.push(await status(b.body.replace(/.$/, (c) => (c === '0' ? '1' : '0'))));
         out.push(await status('/~body/'));
         await bridge.invoke('http_cancel_body', { rid: a.rid });
         return out;
       });`,
      base,
      chunk,
    );
    expect(r).toEqual({ ok: true, value: ['blocked', SIZE, 404, 404, 404] });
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
