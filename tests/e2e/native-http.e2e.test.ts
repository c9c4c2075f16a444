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
         // Answered, then aborted before anyone read the body (the page's connection to the
         // loopback server holds it, not a handle).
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
      value: ['failed Request cancelled', 0, 'failed Request cancelled', 'failed Request cancelled', SIZE, 0],
    });
  });

  it("serves a body address once, to the program's own read only, and nothing for a made-up one", async () => {
    // Before, anything that asked for the address used the body up: a frame navigating to it, an
    // image, a plain fetch. Each is refused now (a sandboxed frame's script is not even run), and
    // the body is still there for the page's own read, once.
    const r = await s.driver.evaluate<Record<string, unknown>>(
      `const [base, chunk] = arguments;
       return import(chunk).then(async ({ BODY_READ }) => {
         const bridge = window.__ZENLORA_BRIDGE__;
         const open = async () => {
           const rid = await bridge.invoke('http_create', { method: 'GET', url: base + '/big', headers: [] });
           return bridge.invoke('http_send', { rid });
         };
         const status = (url, init) => fetch(url, init).then((r) => r.status, (e) => 'blocked');
         const read = (url) => fetch(url, BODY_READ).then((r) => (r.ok ? r.arrayBuffer().then((x) => x.byteLength) : r.status), () => 'blocked');
         const settle = (el, parent) => new Promise((r) => {
           el.onload = () => r('loaded');
           el.onerror = () => r('error');
           setTimeout(() => r('nothing'), 1500);
           parent.appendChild(el);
         });
         const out = {};
         const b = await open();
         const img = document.createElement('img');
         img.src = b.body;
         out.image = await settle(img, document.body);
         const frame = document.createElement('iframe');
         frame.src = b.body;
         await settle(frame, document.body);
         const sandboxed = document.createElement('iframe');
         sandboxed.setAttribute('sandbox', 'allow-scripts');
         sandboxed.srcdoc = '<script>fetch(' + JSON.stringify(b.body) + ', { method: "POST" })<' + '/script>';
         await settle(sandboxed, document.body);
         out.plainFetch = await status(b.body);
         out.getWithTheMark = await status(b.body, { method: 'GET', headers: BODY_READ.headers });
         out.postWithoutTheMark = await status(b.body, { method: 'POST' });
         out.read = await read(b.body);
         out.again = await read(b.body);
         out.madeUp = await status(b.body.replace(/.$/, (c) => (c === '0' ? '1' : '0')), BODY_READ);
         out.empty = await status('/~body/', BODY_READ);
         return out;
       });`,
      base,
      chunk,
    );
    expect(r).toEqual({
      ok: true,
      value: {
        image: 'error',
        plainFetch: 404,
        getWithTheMark: 404,
        postWithoutTheMark: 404,
        read: SIZE,
        again: 404,
        madeUp: 404,
        empty: 404,
      },
    });
  });

  it("answers over the loopback server once, to the program's own page only", async () => {
    const r = await s.driver.evaluate<Record<string, unknown>>(
      `const [base] = arguments;
       const bridge = window.__ZENLORA_BRIDGE__;
       const status = (url, init) => fetch(url, init).then((r) => r.status, () => 'blocked');
       const settle = (el) => new Promise((r) => {
         el.onload = () => r('loaded');
         el.onerror = () => r('error');
         setTimeout(() => r('nothing'), 1500);
         document.body.appendChild(el);
       });
       return (async () => {
         const out = { offers: bridge.offers };
         const { address } = await bridge.invoke('http_create', { method: 'GET', url: base + '/big', headers: [], answerAt: 'loopback' });
         out.loopback = address.startsWith('http://127.0.0.1:');
         // An image sends no origin, a sandboxed frame "null", and a POST is no read: each refused
         // (without the headers that would let a page see why), and none uses the address up.
         const img = document.createElement('img');
         img.src = address;
         out.image = await settle(img);
         const sandboxed = document.createElement('iframe');
         sandboxed.setAttribute('sandbox', 'allow-scripts');
         sandboxed.srcdoc = '<script>fetch(' + JSON.stringify(address) + ')<' + '/script>';
         await settle(sandboxed);
         out.post = await status(address, { method: 'POST' });
         const res = await fetch(address);
         out.read = [res.status, (await res.arrayBuffer()).byteLength, JSON.parse(decodeURIComponent(res.headers.get('X-Zenlora-Answer'))).status];
         out.again = await status(address);
         return out;
       })();`,
      base,
    );
    expect(r).toEqual({
      ok: true,
      value: {
        offers: ['http-loopback'],
        loopback: true,
        image: 'error',
        post: 'blocked',
        read: [200, SIZE, 200],
        again: 404,
      },
    });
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
