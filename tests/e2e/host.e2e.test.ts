// The real program: window, faces of the first start, external links, bridge refusals and a
// profile that survives a restart.
import { existsSync, readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startSession, waitUntil, type Session } from './harness';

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

  it('serves client routes with the root document and unknown hosts as not found', async () => {
    const res = await s.driver.evaluate<[number, string, number]>(`
      return Promise.all([fetch('/students/42').then(async (r) => [r.status, (await r.text()).slice(0, 15)]),
                          fetch('zenlora://other/index.html').then((r) => r.status, () => -1)])
        .then(([[a, b], c]) => [a, b, c]);`);
    expect(res).toEqual({ ok: true, value: [200, '<!doctype html>', expect.any(Number)] });
    expect((res as { value: number[] }).value[2]).not.toBe(200);
  });

  it('hands _blank links and window.open of web addresses to the default handler without navigating', async () => {
    await s.driver.execute(`
      const add = (id, href, target) => { const a = document.createElement('a'); a.id = id; a.href = href;
        if (target) a.target = target; a.textContent = id; a.style.cssText = 'position:fixed;top:' + (10 + 30 * document.querySelectorAll('a[id^=e2e]').length) + 'px;left:10px;z-index:99999;font-size:20px;background:#fff';
        document.body.appendChild(a); return a; };
      const blank = add('e2e-blank', 'https://example.com/zenlora-e2e?q=1', '_blank');
      blank.appendChild(document.createElement('span')).textContent = ' (inner)';
      add('e2e-same', 'https://example.com/same-window');
      add('e2e-file', 'file:///etc/passwd', '_blank');
      const b = document.createElement('button'); b.id = 'e2e-open'; b.textContent = 'open';
      b.style.cssText = 'position:fixed;top:120px;left:10px;z-index:99999';
      b.onclick = () => window.open('https://example.com/from-window-open', '_blank');
      document.body.appendChild(b);`);
    await s.driver.click(await s.driver.find('#e2e-blank span'));
    await waitUntil('the opener to be called', () => s.openedUrls().length >= 1 || undefined, 15_000);
    expect(s.openedUrls()).toEqual(['https://example.com/zenlora-e2e?q=1']);
    expect(await s.driver.url()).toBe(`${ORIGIN}/index.html`);

    await s.driver.click(await s.driver.find('#e2e-open'));
    await waitUntil('window.open to reach the opener', () => s.openedUrls().length >= 2 || undefined, 15_000);
    expect(s.openedUrls()[1]).toBe('https://example.com/from-window-open');

    // A link without _blank is left to the web view, which never leaves the private scheme;
    // a _blank link to a file goes nowhere.
    await s.driver.click(await s.driver.find('#e2e-same'));
    await s.driver.click(await s.driver.find('#e2e-file'));
    await new Promise((r) => setTimeout(r, 1000));
    expect(await s.driver.url()).toBe(`${ORIGIN}/index.html`);
    expect(await s.driver.execute('return !!document.getElementById("e2e-blank")')).toBe(true);
    expect(s.openedUrls()).toHaveLength(2);
    await s.screenshot('host-after-links');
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
    expect(s.openedUrls()).toHaveLength(2); // nothing of this went to the desktop either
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
