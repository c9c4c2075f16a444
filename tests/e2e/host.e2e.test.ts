// The real program: window, faces of the first start, external links, bridge refusals and a
// profile that survives a restart.
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { windows } from './desktop';
import { Framebuffer } from './framebuffer';
import { sleep, startSession, waitUntil, type Session } from './harness';

const ORIGIN = 'zenlora://app';

describe('native host', () => {
  let s: Session;
  beforeAll(async () => {
    s = await startSession({ keepProfile: true });
  });
  afterAll(async () => {
    await s?.stop();
    if (s) rmSync(s.profile, { recursive: true, force: true });
  });

  it('opens the window with its title and inner size on the root document', async () => {
    expect(await s.driver.title()).toBe('Zenlora - School Management System');
    expect(await s.driver.url()).toBe(`${ORIGIN}/index.html`);
    const inner = await s.driver.execute<[number, number]>('return [window.innerWidth, window.innerHeight]');
    expect(inner).toEqual([1280, 840]);
    // It cannot be shrunk below its minimum, and grows without a maximum.
    await s.driver.setWindowRect({ width: 700, height: 400 });
    await waitUntil(
      'the resize',
      async () => (await s.driver.execute<number>('return window.innerWidth')) !== 1280 || undefined,
      5000,
    ).catch(() => undefined);
    expect(await s.driver.execute('return [window.innerWidth, window.innerHeight]')).toEqual([1024, 640]);
    await s.driver.setWindowRect({ width: 1500, height: 950 });
    await waitUntil(
      'the resize',
      async () => (await s.driver.execute<number>('return window.innerWidth')) === 1500 || undefined,
      5000,
    );
    expect(await s.driver.execute('return [window.innerWidth, window.innerHeight]')).toEqual([1500, 950]);
    await s.driver.setWindowRect({ width: 1280, height: 840 });
    await waitUntil(
      'the resize',
      async () => (await s.driver.execute<number>('return window.innerWidth')) === 1280 || undefined,
      5000,
    );
    // On the X server: the class docks group it by (the desktop entry's StartupWMClass) and the
    // packed icon, whole (128 x 128, not blank).
    const [id] = windows(s, 'Zenlora - School Management System');
    const xprop = (...args: string[]) =>
      execFileSync('xprop', ['-id', id, ...args], { env: { ...process.env, DISPLAY: s.display }, encoding: 'utf8' });
    expect(xprop('WM_CLASS')).toContain('"com.zenlora.desktop"');
    const wmIcon = xprop('-notype', '32c', '_NET_WM_ICON');
    expect(wmIcon).toMatch(/^_NET_WM_ICON = 128, 128, /);
    const cardinals = wmIcon.split('=')[1].split(',').map(Number);
    expect(cardinals.length).toBe(2 + 128 * 128);
    expect(cardinals.slice(2).some((argb) => argb !== 0)).toBe(true);
    // The icon document is packed and served.
    const icon = await s.driver.evaluate<number>(
      `return fetch('/favicon.png').then((r) => r.blob()).then((b) => b.size)`,
    );
    expect(icon).toMatchObject({ ok: true });
    expect((icon as { value: number }).value).toBeGreaterThan(100);
  });

  it('gives way from the loading screen to the sign-in face with an empty profile and no network', async () => {
    await s.waitFor('[data-testid="sign-in-screen"]');
    expect(await s.driver.execute('return !!document.querySelector(\'[data-testid="loading-screen"]\')')).toBe(false);
    // Everything the document loaded came from the packed documents.
    const foreign = await s.driver.execute<string[]>(
      `return performance.getEntriesByType('resource').map((e) => e.name).filter((n) => !n.startsWith('${ORIGIN}/'))`,
    );
    expect(foreign).toEqual([]);
    await s.screenshot('host-sign-in');
  });

  it('shows the page colour from its first frame to the sign-in face, never a white flash before it', async () => {
    const own = await startSession();
    try {
      const fb = new Framebuffer(own.framebuffer);
      // Screen states in the order they came: the page colour alone (the loading screen), then the
      // card's white on the page colour (the face, which the root script may paint in the first
      // frame). White without the page colour would be a blank window.
      const seen: string[] = [];
      try {
        // Sampled every few milliseconds, so that even a one-frame flash is caught.
        for (const end = Date.now() + 20_000; Date.now() < end && seen[seen.length - 1] !== 'face'; await sleep(2)) {
          const white = fb.hasWhite(0, 0, 1280, 840);
          const page = fb.hasColour(0, 0, 1280, 840, [0xf3, 0xf4, 0xff]);
          const state = white ? (page ? 'face' : 'white') : page ? 'page' : 'nothing';
          if (seen[seen.length - 1] !== state) seen.push(state);
        }
      } finally {
        fb.close();
      }
      expect([['page', 'face'], ['face']]).toContainEqual(seen.filter((x) => x !== 'nothing'));
      await own.waitFor('[data-testid="sign-in-screen"]');
    } finally {
      await own.stop();
    }
  });

  it('serves client routes with the root document and unknown hosts as not found', async () => {
    const res = await s.driver.evaluate<[number, string, number]>(`
      return Promise.all([fetch('/students/42').then(async (r) => [r.status, (await r.text()).slice(0, 15)]),
                          fetch('zenlora://other/index.html').then((r) => r.status, () => -1)])
        .then(([[a, b], c]) => [a, b, c]);`);
    expect(res).toEqual({ ok: true, value: [200, '<!doctype html>', expect.any(Number)] });
    expect((res as { value: number[] }).value[2]).not.toBe(200);
  });

  it('hands web links, with or without a _blank target, and window.open to the default handler', async () => {
    await s.driver.execute(`
      const add = (id, href, target) => { const a = document.createElement('a'); a.id = id; a.href = href;
        if (target) a.target = target; a.textContent = id; a.style.cssText = 'position:fixed;top:' + (10 + 30 * document.querySelectorAll('a[id^=e2e]').length) + 'px;left:10px;z-index:99999;font-size:20px;background:#fff';
        document.body.appendChild(a); return a; };
      const blank = add('e2e-blank', 'https://example.com/zenlora-e2e?q=1', '_BLANK');
      blank.appendChild(document.createElement('span')).textContent = ' (inner)';
      add('e2e-same', 'https://example.com/same-window');
      add('e2e-file', 'file:///etc/passwd', '_blank');
      add('e2e-route', '/students/7');
      const b = document.createElement('button'); b.id = 'e2e-open'; b.textContent = 'open';
      b.style.cssText = 'position:fixed;top:160px;left:10px;z-index:99999';
      b.onclick = () => window.open('https://example.com/from-window-open', '_blank');
      document.body.appendChild(b);
      document.addEventListener('click', (e) => { const a = e.target.closest('#e2e-route'); if (a) e.preventDefault(); });`);
    await s.driver.click(await s.driver.find('#e2e-blank span'));
    await waitUntil('the opener to be called', () => s.openedUrls().length >= 1 || undefined, 15_000);
    expect(s.openedUrls()).toEqual(['https://example.com/zenlora-e2e?q=1']);
    expect(await s.driver.url()).toBe(`${ORIGIN}/index.html`);

    // A plain link, no target: the desktop opens it and the window stays put.
    await s.driver.click(await s.driver.find('#e2e-same'));
    await waitUntil('the plain link to reach the opener', () => s.openedUrls().length >= 2 || undefined, 15_000);
    expect(s.openedUrls()[1]).toBe('https://example.com/same-window');
    expect(await s.driver.url()).toBe(`${ORIGIN}/index.html`);

    await s.driver.click(await s.driver.find('#e2e-open'));
    await waitUntil('window.open to reach the opener', () => s.openedUrls().length >= 3 || undefined, 15_000);
    expect(s.openedUrls()[2]).toBe('https://example.com/from-window-open');

    // A link to a file goes nowhere; a relative link is the document's own business.
    await s.driver.click(await s.driver.find('#e2e-file'));
    await s.driver.click(await s.driver.find('#e2e-route'));
    await new Promise((r) => setTimeout(r, 1000));
    expect(await s.driver.url()).toBe(`${ORIGIN}/index.html`);
    expect(await s.driver.execute('return !!document.getElementById("e2e-blank")')).toBe(true);
    expect(s.openedUrls()).toHaveLength(3);
    await s.screenshot('host-after-links');
  });

  it('refuses bridge messages from frames and from anything but the bridge script of the top frame', async () => {
    // Each attempt looks for the message handler to post to it straight (the bridge object is not
    // there); the handler lives only in the host's own script world, so no page or frame finds it.
    const attempt = `(w) => {
      const h = w.webkit && w.webkit.messageHandlers && w.webkit.messageHandlers.zenlora;
      if (!h) return Promise.resolve(['no handler', typeof w.__ZENLORA_BRIDGE__]);
      const tries = [{ command: 'process_exit', args: { code: 7 } }, 'AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA{"command":"process_exit","args":{}}',
                     { command: 'http_create', args: { method: 'GET', url: 'http://127.0.0.1:9/', headers: [] } }];
      return Promise.all(tries.map((m) => h.postMessage(m).then((v) => 'accepted ' + v, (e) => 'refused ' + e.message)))
        .then((r) => r.concat([typeof w.__ZENLORA_BRIDGE__]));
    }`;
    const r = await s.driver.evaluate<unknown>(
      `const attempt = ${attempt};
       const frame = (attrs, parent = document.body) => new Promise((resolve) => {
         const f = document.createElement('iframe');
         for (const [k, v] of Object.entries(attrs)) f.setAttribute(k, v);
         f.onload = () => resolve(f);
         parent.appendChild(f);
       });
       const script = '<script>(' + attempt + ')(window).then((r) => parent.postMessage({ from: name, r }, "*"))<' + '/script>';
       // Frames' own scripts do not run at all (the document allows scripts from the program's
       // files only); whatever answers within two seconds is kept.
       const fromSandbox = new Promise((resolve) => {
         const got = {};
         addEventListener('message', (e) => { if (e.data && e.data.from) got[e.data.from] = e.data.r; });
         setTimeout(() => resolve(got), 2000);
       });
       return (async () => {
         const out = {};
         out.top = await attempt(window);
         const blank = await frame({ src: 'about:blank' });
         out.blank = await attempt(blank.contentWindow);
         const srcdoc = await frame({ srcdoc: '<p>same origin</p>' });
         out.srcdoc = await attempt(srcdoc.contentWindow);
         await frame({ sandbox: 'allow-scripts', name: 'sandboxed', srcdoc: script });
         const inner = script.replace(/"/g, '&quot;');
         await frame({ sandbox: 'allow-scripts', name: 'outer',
           srcdoc: '<iframe name="nested" sandbox="allow-scripts" srcdoc="' + inner.replace('parent.postMessage', 'top.postMessage') + '"></iframe>' });
         // A same-origin frame's own script would reach the page's bridge through parent.
         await frame({ srcdoc: '<script>parent.__ZENLORA_BRIDGE__.invoke("resource_close", { rid: 1 }).then((r) => parent.postMessage({ from: "sameOrigin", r: ["reached the bridge"] }, "*"))<' + '/script>' });
         // A frame holding the program's own document is not loaded at all.
         const framed = await Promise.race([frame({ src: '/index.html' }), new Promise((r) => setTimeout(r, 1500))]);
         const answers = await fromSandbox;
         return { out, answers, framed: document.querySelector('iframe[src="/index.html"]').contentDocument?.getElementById('root') ? 'loaded' : 'not loaded' };
       })();`,
    );
    expect(r.ok).toBe(true);
    const {
      out: results,
      answers,
      framed,
    } = (r as { value: { out: Record<string, string[]>; answers: Record<string, string[]>; framed: string } }).value;
    expect(Object.keys(results).sort()).toEqual(['blank', 'srcdoc', 'top']);
    for (const [where, answers] of Object.entries(results)) {
      // Only the top frame has the bridge object; frames never get one of their own.
      expect(answers, where).toEqual(['no handler', where === 'top' ? 'object' : 'undefined']);
    }
    // No frame's own script ran: neither the sandboxed ones nor the same-origin one.
    expect(answers).toEqual({});
    expect(framed).toBe('not loaded');
    // The program is still there, and its own bridge still answers.
    expect(
      await s.driver.evaluate(`return window.__ZENLORA_BRIDGE__.invoke('resource_close', { rid: 424242 })`),
    ).toEqual({
      ok: true,
      value: null,
    });
  });

  it("serves the root document under a policy that runs only the program's own scripts", async () => {
    // The client booted under it (the tests above reached the sign-in face); an injected inline
    // script and one from elsewhere do not run.
    const r = await s.driver.evaluate<[string | null, string[]]>(`
      return (async () => {
        const policy = (await fetch('/index.html')).headers.get('content-security-policy');
        window.__e2eRan = [];
        const inline = document.createElement('script');
        inline.textContent = 'window.__e2eRan.push("inline")';
        document.head.appendChild(inline);
        const foreign = document.createElement('script');
        foreign.src = 'data:text/javascript,window.__e2eRan.push("data")';
        const done = new Promise((r) => { foreign.onload = foreign.onerror = r; });
        document.head.appendChild(foreign);
        await Promise.race([done, new Promise((r) => setTimeout(r, 1000))]);
        return [policy, window.__e2eRan];
      })();`);
    expect(r.ok).toBe(true);
    const [policy, ran] = (r as { value: [string | null, string[]] }).value;
    for (const directive of ['script-src zenlora://app', "object-src 'none'", "frame-src 'none'", "child-src 'none'"])
      expect(policy).toContain(directive);
    expect(ran).toEqual([]);
  });

  it('refuses over-size bridge arguments at once, before packing them', async () => {
    // Before, a sparse array of 1e8 holes was walked and stringified (the window froze for seconds)
    // only to be refused by the host; the proxy counts how many of its elements were looked at.
    const r = await s.driver.evaluate<Record<string, string | number>>(`
      let reads = 0;
      const index = (k) => typeof k === 'string' && /^[0-9]+$/.test(k);
      const holes = new Proxy(new Array(1e8), {
        get(t, k, recv) { if (index(k)) reads++; return Reflect.get(t, k, recv); },
        has(t, k) { if (index(k)) reads++; return Reflect.has(t, k); },
      });
      const tries = { sparse: { rows: holes }, typed: { body: new Uint8Array(200 << 20) },
                      text: { a: { b: 'x'.repeat(40 << 20) } }, many: { list: Array.from({ length: 2 << 20 }, () => [1, 2, 3, 4, 5, 6, 7, 8]) } };
      return (async () => {
        const out = {};
        for (const [name, args] of Object.entries(tries))
          out[name] = await window.__ZENLORA_BRIDGE__.invoke('resource_close', args).then(() => 'accepted', (e) => e.message);
        out.reads = reads;
        return out;
      })();`);
    const refused = 'refused: the message is larger than 32 MiB';
    expect(r).toEqual({ ok: true, value: { sparse: refused, typed: refused, text: refused, many: refused, reads: 0 } });
    // A call of ordinary size still goes through.
    expect(
      await s.driver.evaluate(
        `return window.__ZENLORA_BRIDGE__.invoke('resource_close', { rid: 424242, pad: 'x'.repeat(1 << 20) })`,
      ),
    ).toEqual({ ok: true, value: null });
  });

  it('keeps the window and its frames on the private scheme', async () => {
    await s.driver.execute(`
      const f = document.createElement('iframe'); f.id = 'e2e-frame'; f.src = 'https://example.com/framed';
      document.body.appendChild(f);
      setTimeout(() => { location.href = 'https://example.com/away'; }, 0);
      setTimeout(() => { location.href = 'file:///etc/passwd'; }, 50);`);
    await new Promise((r) => setTimeout(r, 1500));
    expect(await s.driver.url()).toBe(`${ORIGIN}/index.html`);
    // A frame that had left would be cross-origin, and reading its address would throw.
    const frame = await s.driver.execute<string>(`
      try { return document.getElementById('e2e-frame').contentWindow.location.href; } catch (e) { return 'left: ' + e; }`);
    expect(frame).toBe('about:blank');
    expect(s.openedUrls()).toHaveLength(3); // nothing of this went to the desktop either
  });

  it('refuses operations outside the capability and addresses outside the scope', async () => {
    const refused = await s.driver.evaluate(`
      return window.__ZENLORA_BRIDGE__.invoke('shell_execute', { program: '/bin/sh', args: ['-c', 'touch /tmp/zenlora-pwned'] });`);
    expect(refused).toEqual({ ok: false, error: expect.stringContaining('not allowed') });
    expect(existsSync('/tmp/zenlora-pwned')).toBe(false);
    const read = await s.driver.evaluate(
      `return window.__ZENLORA_BRIDGE__.invoke('fs_read_file', { path: '/etc/passwd' });`,
    );
    expect(read).toEqual({ ok: false, error: expect.stringContaining('not allowed') });
    const scope = await s.driver.evaluate(`
      return window.__ZENLORA_BRIDGE__.invoke('http_create', { method: 'GET', url: 'file:///etc/passwd', headers: [] });`);
    expect(scope).toEqual({ ok: false, error: expect.stringContaining('not allowed') });
    // A granted operation still answers after the refusals.
    expect(
      await s.driver.evaluate(`return window.__ZENLORA_BRIDGE__.invoke('resource_close', { rid: 424242 })`),
    ).toEqual({
      ok: true,
      value: null,
    });
  });

  it('keeps Web Storage and IndexedDB in the user data folder across a restart', async () => {
    const write = await s.driver.evaluate(`
      localStorage.setItem('e2e-key', 'kept');
      return new Promise((resolve, reject) => {
        const open = indexedDB.open('e2e-db', 1);
        open.onupgradeneeded = () => open.result.createObjectStore('s');
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const tx = open.result.transaction('s', 'readwrite');
          tx.objectStore('s').put('stored', 'k');
          tx.oncomplete = () => { open.result.close(); resolve(true); };
          tx.onerror = () => reject(tx.error);
        };
      });`);
    expect(write).toEqual({ ok: true, value: true });
    const profile = s.profile;
    await s.stop();

    const dataDir = join(profile, 'data', 'com.zenlora.desktop');
    expect(existsSync(dataDir)).toBe(true);
    expect(readdirSync(dataDir).length).toBeGreaterThan(0);

    s = await startSession({ profile });
    await s.waitFor('[data-testid="sign-in-screen"]');
    const read = await s.driver.evaluate(`
      return new Promise((resolve, reject) => {
        const open = indexedDB.open('e2e-db', 1);
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const get = open.result.transaction('s').objectStore('s').get('k');
          get.onsuccess = () => resolve([localStorage.getItem('e2e-key'), get.result]);
          get.onerror = () => reject(get.error);
        };
      });`);
    expect(read).toEqual({ ok: true, value: ['kept', 'stored'] });
  });
});
