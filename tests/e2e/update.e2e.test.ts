// Self-update of the real program, started from an AppImage in a folder of its own: a local release
// server publishes a newer AppImage built and signed here (scripts/release, a key made for the run).
// A package signed with another key is refused and leaves the installed file as it was; the right
// one is downloaded with progress, verified, installed, and the program restarts into it. The new
// version then starts with FUSE unavailable (the extract-and-run path) and reports its version.
import { execFileSync, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import {
  chmodSync,
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
} from 'node:fs';
import { createServer, type Server } from 'node:http';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { BUILD_DIR, sleep, startSession, waitUntil, type Session } from './harness';

const ROOT = resolve(__dirname, '../..');
const RUNTIME = join(BUILD_DIR, 'packaging', 'zenlora-appimage-runtime');
const OLD_HOST = join(BUILD_DIR, 'zenlora');
const NEW_HOST = join(BUILD_DIR, 'zenlora-next-release');
const DIALOG = '[data-testid="update-dialog"]';
const SIGN_IN = '[data-testid="sign-in-screen"]';

const sha = (file: string) => createHash('sha256').update(readFileSync(file)).digest('hex');

function makeAppImage(host: string, output: string, work: string) {
  execFileSync(join(ROOT, 'packaging', 'make-appimage'), [RUNTIME, host, output, work], { stdio: 'pipe' });
}

function newKey(dir: string, name: string) {
  const secret = join(dir, `${name}.key`);
  const pub = join(dir, `${name}.pub`);
  execFileSync('minisign', ['-G', '-W', '-f', '-p', pub, '-s', secret], { stdio: 'pipe' });
  return { secret, setting: readFileSync(pub).toString('base64') };
}

/** Runs a function body in the program's document, with `H` bound to its automation hooks. */
async function inPage<T>(s: Session, body: string, ...args: unknown[]): Promise<T> {
  const r = await s.driver.evaluate<T>(`const H = window.__ZENLORA_AUTOMATION_HOOKS__;\n${body}`, ...args);
  if (!r.ok) throw new Error(`in the page: ${r.error}`);
  return r.value;
}

async function clickButton(s: Session, label: string) {
  const button = await s.driver.execute<Record<string, string> | null>(
    `return [...document.querySelectorAll('${DIALOG} button')].find((b) => b.textContent.trim() === arguments[0]) || null`,
    label,
  );
  if (!button) throw new Error(`no "${label}" button in the update dialog`);
  await s.driver.click(button as never);
}

const dialogText = (s: Session) =>
  s.driver.execute<string>(`return document.querySelector('${DIALOG}').innerText.replace(/\\s+/g, ' ')`);

function environOf(pid: number): Record<string, string> {
  const out: Record<string, string> = {};
  for (const entry of readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0')) {
    const eq = entry.indexOf('=');
    if (eq > 0) out[entry.slice(0, eq)] = entry.slice(eq + 1);
  }
  return out;
}

/** Processes whose first command-line word is `file`. */
function processesOf(file: string): number[] {
  return readdirSync('/proc')
    .filter((d) => /^\d+$/.test(d))
    .map(Number)
    .filter((pid) => {
      try {
        return readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0] === file;
      } catch {
        return false;
      }
    });
}

const alive = (pid: number) => existsSync(`/proc/${pid}`) && readFileSync(`/proc/${pid}/cmdline`, 'utf8').length > 0;

describe('self-update from an AppImage', () => {
  let work = '';
  let installed = '';
  let oldSha = '';
  let newPackage = '';
  let server: Server;
  let base = '';
  let goodKey: { secret: string; setting: string };
  let releaseGate: () => void = () => {};
  let gate: Promise<void> = Promise.resolve();
  let s: Session | undefined;
  let restarted: number | undefined;

  beforeAll(async () => {
    for (const f of [RUNTIME, OLD_HOST, NEW_HOST])
      if (!existsSync(f)) throw new Error(`${f} is missing: build the test configuration first`);
    work = mkdtempSync(join(tmpdir(), 'zenlora-update-e2e-'));
    const installDir = join(work, 'Applications');
    mkdirSync(installDir);
    installed = join(installDir, 'Zenlora-1.1.0-x86_64.AppImage');
    makeAppImage(OLD_HOST, installed, join(work, 'build-old'));
    oldSha = sha(installed);

    // The release: the later build as an AppImage, published twice, signed with two keys.
    goodKey = newKey(work, 'release');
    const otherKey = newKey(work, 'stranger');
    for (const [name, key] of [
      ['good', goodKey],
      ['other', otherKey],
    ] as const) {
      const dir = join(work, 'site', name);
      mkdirSync(dir, { recursive: true });
      newPackage = join(dir, 'Zenlora-1.2.0-x86_64.AppImage');
      if (name === 'good') makeAppImage(NEW_HOST, newPackage, join(work, 'build-new'));
      else copyFileSync(join(work, 'site', 'good', 'Zenlora-1.2.0-x86_64.AppImage'), newPackage);
      execFileSync(
        join(ROOT, 'scripts', 'release'),
        [
          '--key',
          key.secret,
          '--version',
          '1.2.0',
          '--url',
          `http://127.0.0.1:PORT/${name}`,
          '--notes',
          'Report cards print faster.\nAttendance export.',
          newPackage,
        ],
        { stdio: 'pipe' },
      );
    }
    newPackage = join(work, 'site', 'good', 'Zenlora-1.2.0-x86_64.AppImage');

    // The release server: the good package pauses halfway until the test has seen the progress.
    server = createServer((req, res) => {
      const file = join(work, 'site', (req.url ?? '/').replace(/^\/+/, ''));
      if (!file.startsWith(join(work, 'site')) || !existsSync(file) || !statSync(file).isFile()) {
        res.writeHead(404).end();
        return;
      }
      if (file.endsWith('latest.json')) {
        res.writeHead(200, { 'Content-Type': 'application/json' });
        res.end(readFileSync(file, 'utf8').replaceAll('PORT', String((server.address() as { port: number }).port)));
        return;
      }
      const body = readFileSync(file);
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': body.length });
      const half = Math.floor(body.length / 2);
      res.write(body.subarray(0, half));
      void (file.includes('/good/') ? gate : Promise.resolve()).then(() => res.end(body.subarray(half)));
    });
    await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
    base = `http://127.0.0.1:${(server.address() as { port: number }).port}`;
  });

  afterAll(async () => {
    releaseGate();
    if (restarted && alive(restarted)) process.kill(restarted, 'SIGTERM');
    await s?.stop();
    await new Promise((r) => server?.close(r));
    if (work) rmSync(work, { recursive: true, force: true });
  });

  async function pointAt(release: 'good' | 'other') {
    await inPage(
      s!,
      `return window.__ZENLORA_BRIDGE__.invoke('automation_update_settings', { endpoint: arguments[0], publicKey: arguments[1] });`,
      `${base}/${release}/latest.json`,
      goodKey.setting,
    );
  }

  it('refuses a package signed with another key and leaves the installed file byte for byte', async () => {
    s = await startSession({ binary: installed });
    await s.waitFor(SIGN_IN);
    await pointAt('other');
    expect(await inPage(s, 'return H.updateStore.getState().checkForUpdates(false);')).toBe(true);
    await s.waitFor(`${DIALOG}[data-status="available"]`);
    const offer = await dialogText(s);
    expect(offer).toContain('New Update Available');
    expect(offer).toContain('Zenlora Desktop v1.2.0 • Released');
    expect(offer).toContain('Report cards print faster.');
    await s.screenshot('update-available');

    // Every face the dialog shows from here on, as it shows it.
    await s.driver.execute(
      `window.__updateFaces = [];
       const note = () => { const d = document.querySelector('${DIALOG}');
         if (d) window.__updateFaces.push([d.dataset.status, d.innerText.includes('Verification Successful')]); };
       new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });`,
    );
    await clickButton(s, 'Update Now');
    await s.waitFor(`${DIALOG}[data-status="error"]`);
    const faces = await s.driver.execute<Array<[string, boolean]>>('return window.__updateFaces');
    expect(faces.map(([status]) => status)).not.toContain('downloaded');
    expect(faces.some(([, verified]) => verified)).toBe(false);
    const refusal = await dialogText(s);
    expect(refusal).toContain('Update Error');
    expect(refusal).toContain(
      'Failed to complete update: the update was signed with another key than this build trusts',
    );
    await s.screenshot('update-error');
    expect(sha(installed)).toBe(oldSha);
    expect(readdirSync(join(work, 'Applications'))).toEqual(['Zenlora-1.1.0-x86_64.AppImage']);

    // How the dialog looks between a verified download and the relaunch, which follows at once below.
    const ready = await inPage<string>(
      s,
      `const before = H.updateStore.getState();
       H.updateStore.setState({ status: 'downloaded', downloadProgress: 100 });
       return new Promise((r) => requestAnimationFrame(() => r(document.querySelector('${DIALOG}').innerText)));`,
    );
    expect(ready).toContain('Verification Successful');
    await s.screenshot('update-downloaded');
    await inPage(s, `H.updateStore.setState({ status: 'error' });`);
  });

  it('downloads with progress, installs and restarts into the new version', async () => {
    const session = s!;
    // The program itself: the runtime's own process (its file system, or the parent waiting on an
    // extracted copy) carries the same name but was started without APPDIR.
    const oldPid = processesOf(installed).find((p) => environOf(p).APPDIR !== undefined)!;
    expect(oldPid).toBeGreaterThan(0);
    const oldAppdir = environOf(oldPid).APPDIR;
    expect(oldAppdir).toMatch(/\.mount_Zenlora|appimage_extracted_Zenlora/);

    await pointAt('good');
    gate = new Promise((r) => (releaseGate = r));
    await clickButton(session, 'Retry Check');
    await session.waitFor(`${DIALOG}[data-status="available"]`);
    await clickButton(session, 'Update Now');

    // Half the package is in; the rest waits for the gate.
    await waitUntil('download progress', () =>
      inPage<number>(session, 'return H.updateStore.getState().downloadedBytes;').then((n) => n > 0 || undefined),
    );
    await session.waitFor(`${DIALOG}[data-status="downloading"]`);
    const progress = await dialogText(session);
    const total = statSync(newPackage).size;
    expect(progress).toContain('Downloading Zenlora Update...');
    expect(progress).toMatch(/Progress: (4\d|50)%/);
    expect(progress).toContain(`/ ${(total / 1024 / 1024).toFixed(1).replace(/\.0$/, '')} MB`);
    expect(progress).toMatch(/Installing\.\.\. (4\d|50)%/);
    expect(progress).not.toContain('Later');
    await session.screenshot('update-downloading');
    expect(sha(installed)).toBe(oldSha);
    releaseGate();

    // The old program ends; the installed file is the new release, and the restart runs it.
    await waitUntil('the old program to end', () => !alive(oldPid) || undefined, 30_000);
    expect(sha(installed)).toBe(sha(newPackage));
    expect(statSync(installed).mode & 0o111).toBe(0o111);
    restarted = await waitUntil(
      'the restarted program',
      () => processesOf(installed).find((p) => p !== oldPid && environOf(p).APPDIR !== undefined),
      20_000,
    );
    const env = environOf(restarted);
    expect(env.APPIMAGE).toBe(installed);
    // It runs from a mount of its own, not from the old one, which is gone.
    expect(env.APPDIR).toBeTruthy();
    expect(env.APPDIR).not.toBe(oldAppdir);
    await waitUntil('the old mount to go', () => !existsSync(oldAppdir) || undefined, 10_000);
    expect(readdirSync(join(work, 'Applications'))).toEqual(['Zenlora-1.1.0-x86_64.AppImage']);

    process.kill(restarted, 'SIGTERM');
    await waitUntil('the restarted program to end', () => !alive(restarted!) || undefined, 10_000);
    await s?.stop();
    s = undefined;
  });

  it('the installed update starts with FUSE unavailable and reports its own version', async () => {
    // A user namespace of its own may mount nothing, as in a container; without user namespaces
    // the runtime's own switch takes the same path.
    await s?.stop();
    const namespaces = spawnSync('unshare', ['-U', '-r', 'true']).status === 0;
    const wrapper = join(work, 'no-fuse.sh');
    writeFileSync(wrapper, `#!/bin/sh\nexec ${namespaces ? 'unshare -U -r ' : ''}'${installed}' "$@"\n`);
    chmodSync(wrapper, 0o755);
    s = await startSession({ binary: wrapper, env: namespaces ? {} : { APPIMAGE_EXTRACT_AND_RUN: '1' } });
    await s.waitFor(SIGN_IN);
    // The driver hears major and minor; the update check compares the whole version, and the
    // same release no longer counts as newer.
    expect(s.driver.capabilities.browserVersion).toBe('1.2');
    await pointAt('good');
    expect(await inPage(s, 'return H.updateStore.getState().checkForUpdates(false);')).toBe(false);
    expect(await inPage(s, 'return H.updateStore.getState().status;')).toBe('not-available');
    // It runs from an extracted copy: the runtime waits for it, so both carry the AppImage's name.
    const dirs = processesOf(installed).map((pid) => environOf(pid).APPDIR ?? '');
    expect(dirs.some((d) => d.includes('/appimage_extracted_Zenlora'))).toBe(true);
    await s.screenshot('appimage-without-fuse');
    await s.stop();
    s = undefined;
    await sleep(100);
  });
});
