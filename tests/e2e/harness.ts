// Starts the real program under a private X server, D-Bus session and profile, driven by
// WebKitWebDriver. Reused by every end-to-end test:
//   const s = await startSession();  ...  await s.screenshot('name');  await s.stop();
import { spawn, type ChildProcess } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { WebDriverSession } from './webdriver';

export { WebDriverSession } from './webdriver';
import { Framebuffer } from './framebuffer';

const ROOT = resolve(__dirname, '../..');
export const BUILD_DIR = resolve(ROOT, process.env.BUILD_DIR ?? 'build');
export const PROGRAM = join(BUILD_DIR, 'zenlora');
export const SHOTS_DIR = join(BUILD_DIR, 'e2e-shots');

export interface SessionOptions {
  /** Extra environment for the program (and the driver that starts it). */
  env?: Record<string, string>;
  /** Reuse the profile folder of an earlier session (to see what survives a restart). */
  profile?: string;
  /** Keep the profile folder when the session stops. */
  keepProfile?: boolean;
  /** Another WebKitGTK browser to drive instead of the program (benchmarks compare with MiniBrowser). */
  binary?: string;
  /** Its arguments; the program itself only takes --automation. */
  args?: string[];
  /** Screen size of the private X server. */
  screen?: { width: number; height: number };
  /** Run the driver, and so the program and its WebKit processes, in a process group of their own
   *  (for Session.killGroup). */
  processGroup?: boolean;
}

export interface Session {
  driver: WebDriverSession;
  /** The temporary folder holding XDG data, config, cache and runtime directories. */
  profile: string;
  display: string;
  env: Record<string, string>;
  /** Date.now() just before the driver was asked to start the program. */
  startedAt: number;
  /** The X server's screen as a memory-mapped XWD file (for paint timing and screenshots). */
  framebuffer: string;
  /** What the driver and the program wrote to standard error so far. */
  log(): string;
  /** Process id of the driven program (its web processes are its children). */
  pid(): number | undefined;
  /** Sends a signal to the whole process group of the driver, the program and its WebKit web and
   *  network processes at once, as a power cut would end them (needs the processGroup option).
   *  Afterwards only stop() is of use. */
  killGroup(signal?: NodeJS.Signals): void;
  /** Addresses that the program handed to the desktop's default handler, in order. */
  openedUrls(): string[];
  /** Address of one of the client's on-demand modules (http, process, update) in the running
   *  program, read from its own packed bundle (client/dist may belong to another build). */
  chunk(name: string): Promise<string>;
  /** Waits until the selector matches in the document. */
  waitFor(css: string, timeoutMs?: number): Promise<void>;
  screenshot(name: string): Promise<string>;
  stop(): Promise<void>;
}

function sleep(ms: number) {
  return new Promise((r) => setTimeout(r, ms));
}

async function waitUntil<T>(what: string, probe: () => Promise<T | undefined> | T | undefined, timeoutMs = 20_000) {
  const end = Date.now() + timeoutMs;
  let lastError: unknown;
  while (Date.now() < end) {
    try {
      const v = await probe();
      if (v !== undefined && v !== null && (v as unknown) !== false) return v;
    } catch (e) {
      lastError = e;
    }
    await sleep(50);
  }
  throw new Error(
    `timed out waiting for ${what}${lastError ? `: ${lastError instanceof Error ? lastError.message : JSON.stringify(lastError)}` : ''}`,
  );
}

function freePort(): Promise<number> {
  return new Promise((res, rej) => {
    const srv = createServer();
    srv.listen(0, '127.0.0.1', () => {
      const addr = srv.address();
      srv.close(() => (addr && typeof addr === 'object' ? res(addr.port) : rej(new Error('no port'))));
    });
  });
}

/** The program started by the driver: the driver's child process running PROGRAM. */
function programPid(driver: ChildProcess | undefined, binary: string): number | undefined {
  if (!driver?.pid) return undefined;
  try {
    const kids = readFileSync(`/proc/${driver.pid}/task/${driver.pid}/children`, 'utf8')
      .trim()
      .split(/\s+/)
      .filter(Boolean);
    return kids.map(Number).find((pid) => {
      try {
        return readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0] === binary;
      } catch {
        return false;
      }
    });
  } catch {
    return undefined;
  }
}

function alive(pid: number): boolean {
  try {
    // A zombie has no cmdline left; treat it as gone.
    return readFileSync(`/proc/${pid}/cmdline`, 'utf8').length > 0;
  } catch {
    return false;
  }
}

function kill(child: ChildProcess | undefined) {
  if (child && child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
}

function exited(child: ChildProcess, ms: number) {
  return Promise.race([
    new Promise<void>((r) =>
      child.exitCode !== null || child.signalCode !== null ? r() : child.once('exit', () => r()),
    ),
    sleep(ms),
  ]);
}

/** Xvfb picks a free display itself and tells us its number on a pipe. */
async function startXvfb(screen: { width: number; height: number }, fbdir?: string) {
  const args = ['-displayfd', '3', '-screen', '0', `${screen.width}x${screen.height}x24`, '-nolisten', 'tcp'];
  if (fbdir) args.push('-fbdir', fbdir);
  const xvfb = spawn('Xvfb', args, {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  xvfb.stderr!.on('data', (d) => (stderr += d));
  const display = await new Promise<string>((res, rej) => {
    let out = '';
    (xvfb.stdio[3] as NodeJS.ReadableStream).on('data', (d) => {
      out += d;
      if (out.includes('\n')) res(`:${out.trim()}`);
    });
    xvfb.once('exit', (code) => rej(new Error(`Xvfb exited (${code}): ${stderr}`)));
    setTimeout(() => rej(new Error(`Xvfb did not start: ${stderr}`)), 15_000);
  });
  return { xvfb, display };
}

/** A private session bus, so nothing of the test reaches the desktop's own. */
async function startDbus(env: Record<string, string>) {
  const child = spawn('dbus-daemon', ['--session', '--fork', '--nopidfile', '--print-address=1', '--print-pid=1'], {
    env,
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  let out = '';
  child.stdout.on('data', (d) => (out += d));
  await new Promise((r) => child.once('exit', r));
  const [address, pid] = out.trim().split('\n');
  if (!address || !pid) throw new Error(`dbus-daemon gave no address: ${out}`);
  return { address: address.trim(), pid: Number(pid) };
}

const sessionBusHasOwner = (env: Record<string, string>, name: string) =>
  new Promise<boolean>((res) => {
    const q = spawn(
      'dbus-send',
      [
        '--session',
        '--print-reply',
        '--dest=org.freedesktop.DBus',
        '/org/freedesktop/DBus',
        'org.freedesktop.DBus.NameHasOwner',
        `string:${name}`,
      ],
      { env, stdio: ['ignore', 'pipe', 'ignore'] },
    );
    let out = '';
    q.stdout.on('data', (d) => (out += d));
    q.once('exit', () => res(/boolean true/.test(out)));
  });

/** A real GNOME Keyring on the private bus, secrets only, its login keyring (kept in the profile's
 *  data folder, so a later session on the same profile finds the same entries) unlocked with a
 *  throw-away password given on standard input. */
async function startKeyring(env: Record<string, string>): Promise<ChildProcess> {
  const keyring = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], {
    env,
    stdio: ['pipe', 'ignore', 'pipe'],
  });
  let stderr = '';
  keyring.stderr.on('data', (d) => (stderr += d));
  keyring.stdin.end('throw-away-e2e-password');
  await waitUntil(
    'gnome-keyring-daemon on the bus',
    async () => {
      if (keyring.exitCode !== null) throw new Error(`gnome-keyring-daemon exited (${keyring.exitCode}): ${stderr}`);
      return (await sessionBusHasOwner(env, 'org.freedesktop.secrets')) || undefined;
    },
    15_000,
  );
  return keyring;
}

/** The folders of the profile, and a default handler for web, mail and telephone addresses that
 *  only writes what it was given to a file (there is no browser on a test machine). */
function makeProfile(dir: string) {
  const data = join(dir, 'data');
  const config = join(dir, 'config');
  const cache = join(dir, 'cache');
  const runtime = join(dir, 'runtime');
  for (const d of [data, config, cache, runtime, join(data, 'applications')]) mkdirSync(d, { recursive: true });
  chmodSync(runtime, 0o700);
  const opened = join(dir, 'opened-urls.txt');
  const opener = join(dir, 'open-url.sh');
  writeFileSync(opener, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(opener, 0o755);
  const schemes = ['http', 'https', 'mailto', 'tel'].map((s) => `x-scheme-handler/${s}`);
  writeFileSync(
    join(data, 'applications', 'zenlora-test-opener.desktop'),
    `[Desktop Entry]\nType=Application\nName=Test opener\nExec=${opener} %u\nMimeType=${schemes.join(';')};\nNoDisplay=true\n`,
  );
  writeFileSync(
    join(config, 'mimeapps.list'),
    `[Default Applications]\n${schemes.map((s) => `${s}=zenlora-test-opener.desktop`).join('\n')}\n`,
  );
  return { data, config, cache, runtime, opened };
}

let current: Session | undefined;

// Every session still running in this process, by its cleanup: a test that fails before its own
// stop() leaves its program, driver and X server to stopAll() at the end of its file.
const running = new Set<() => Promise<void>>();

// Whatever a test or benchmark leaves running when its process ends (a crash, an early exit) goes
// with it: X servers, buses and drivers must not pile up on the machine.
const leftovers = new Set<{ children: ChildProcess[]; dbusPid?: number; removeProfile?: string }>();
process.once('exit', () => {
  for (const l of leftovers) {
    for (const c of l.children) kill(c);
    if (l.dbusPid) {
      try {
        process.kill(l.dbusPid, 'SIGTERM');
      } catch {
        /* already gone */
      }
    }
    if (l.removeProfile) rmSync(l.removeProfile, { recursive: true, force: true });
  }
});

export async function startSession(options: SessionOptions = {}): Promise<Session> {
  const binary = options.binary ?? PROGRAM;
  if (!existsSync(binary))
    throw new Error(
      `${binary} is missing${binary === PROGRAM ? ': build with -DZENLORA_TEST_AUTOMATION=ON first' : ''}`,
    );
  const profile = options.profile ?? mkdtempSync(join(tmpdir(), 'zenlora-e2e-'));
  const dirs = makeProfile(profile);
  const children: ChildProcess[] = [];
  let dbusPid: number | undefined;
  let driver: WebDriverSession | undefined;
  const tracked = {
    children,
    dbusPid: undefined as number | undefined,
    removeProfile: options.keepProfile || options.profile ? undefined : profile,
  };
  leftovers.add(tracked);

  const cleanup = async () => {
    running.delete(cleanup);
    if (driver) {
      // Close the window first and let the program end by itself, as when its user closes it;
      // only then end the session (which kills whatever is left).
      const program = programPid(children[children.length - 1], binary);
      await driver.closeWindow().catch(() => undefined);
      if (program)
        await waitUntil('the program to exit', () => !alive(program) || undefined, 10_000).catch(() => undefined);
      await driver.close().catch(() => undefined);
    }
    for (const c of children.reverse()) {
      kill(c);
      await exited(c, 3000);
    }
    if (dbusPid) {
      try {
        process.kill(dbusPid, 'SIGTERM');
      } catch {
        /* already gone */
      }
    }
    leftovers.delete(tracked);
    if (!options.keepProfile && !options.profile) rmSync(profile, { recursive: true, force: true });
  };

  running.add(cleanup);
  try {
    const fbdir = join(profile, 'framebuffer');
    mkdirSync(fbdir, { recursive: true });
    const framebuffer = join(fbdir, 'Xvfb_screen0');
    const { xvfb, display } = await startXvfb(options.screen ?? { width: 1600, height: 1000 }, fbdir);
    children.push(xvfb);
    const env: Record<string, string> = {
      PATH: process.env.PATH ?? '/usr/bin:/bin',
      HOME: profile,
      LANG: 'C.UTF-8',
      DISPLAY: display,
      GDK_BACKEND: 'x11',
      NO_AT_BRIDGE: '1',
      XDG_DATA_HOME: dirs.data,
      XDG_CONFIG_HOME: dirs.config,
      XDG_CACHE_HOME: dirs.cache,
      XDG_RUNTIME_DIR: dirs.runtime,
      XDG_DATA_DIRS: '/usr/local/share:/usr/share',
      ...options.env,
    };
    const bus = await startDbus(env);
    dbusPid = bus.pid;
    tracked.dbusPid = bus.pid;
    env.DBUS_SESSION_BUS_ADDRESS = bus.address;
    children.push(await startKeyring(env));

    const port = await freePort();
    const wd = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
      env,
      stdio: ['ignore', 'ignore', 'pipe'],
      detached: options.processGroup === true,
    });
    children.push(wd);
    let wdLog = '';
    wd.stderr.on('data', (d) => (wdLog += d));
    const server = `http://127.0.0.1:${port}`;
    await waitUntil('WebKitWebDriver', async () => (await fetch(`${server}/status`)).ok || undefined).catch(
      (e: Error) => {
        throw new Error(`${e.message}\n${wdLog}`);
      },
    );
    const startedAt = Date.now();
    driver = await WebDriverSession.create(server, {
      'webkitgtk:browserOptions': { binary, args: options.args ?? ['--automation'] },
    });
    const d = driver;

    const session: Session = {
      driver: d,
      profile,
      display,
      env,
      startedAt,
      framebuffer,
      pid: () => programPid(wd, binary),
      killGroup(signal = 'SIGKILL') {
        if (!options.processGroup || !wd.pid) throw new Error('killGroup needs a session started with processGroup');
        // A negative id signals every member of the group in one call.
        process.kill(-wd.pid, signal);
      },
      log: () => wdLog,
      openedUrls: () => (existsSync(dirs.opened) ? readFileSync(dirs.opened, 'utf8').split('\n').filter(Boolean) : []),
      async chunk(name) {
        // Looked for in the root document's script and the modules it names, breadth first.
        const r = await d.evaluate<string>(
          `const name = arguments[0];
           return fetch('/index.html').then((r) => r.text()).then(async (html) => {
             const root = /<script[^>]+src="([^"]+)"/.exec(html);
             if (!root) throw new Error('no script in the root document');
             const seen = new Set();
             let queue = [new URL(root[1], location.href).href];
             while (queue.length > 0) {
               const next = [];
               for (const url of queue) {
                 if (seen.has(url)) continue;
                 seen.add(url);
                 const js = await fetch(url).then((r) => r.text());
                 const m = new RegExp('(?<![A-Za-z0-9_-])' + name + '-[A-Za-z0-9_-]+[.]js').exec(js);
                 if (m) return new URL('./' + m[0], url).pathname;
                 for (const c of js.matchAll(/[A-Za-z0-9_-]+-[A-Za-z0-9_-]{8}[.]js/g)) next.push(new URL('./' + c[0], url).href);
               }
               queue = next;
             }
             throw new Error('no ' + name + ' module named in the bundle');
           });`,
          name,
        );
        if (!r.ok) throw new Error(r.error);
        return r.value;
      },
      async waitFor(css, timeoutMs = 20_000) {
        await waitUntil(
          css,
          async () => (await d.execute<boolean>('return !!document.querySelector(arguments[0])', css)) || undefined,
          timeoutMs,
        );
        // What a test does next usually goes through the hooks, which are complete a moment later.
        await waitUntil(
          'the automation hooks',
          async () => (await d.execute<boolean>(HOOKS_READY)) || undefined,
          timeoutMs,
        );
      },
      async screenshot(name) {
        mkdirSync(SHOTS_DIR, { recursive: true });
        const file = join(SHOTS_DIR, `${name}.png`);
        // What a person would see: fonts in, a frame painted, fade-ins finished (looping ones go on).
        await d.evaluate(`
          const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
          const finite = () => document.getAnimations().filter((a) => a.effect && a.effect.getComputedTiming().iterations !== Infinity && a.playState === 'running');
          return document.fonts.ready.then(frame).then(async () => {
            const end = Date.now() + 2000;
            while (finite().length && Date.now() < end) await new Promise((r) => setTimeout(r, 50));
            await frame();
          });`);
        // Read off the X server's screen (the window sits at its top left) rather than asked of the
        // driver, whose screenshots of a view drawing without GL stop answering once the view has
        // refused a navigation (every link handed to the desktop).
        const viewport = await d.execute<[number, number]>('return [window.innerWidth, window.innerHeight]');
        await sleep(100);
        const fb = new Framebuffer(framebuffer);
        try {
          writeFileSync(file, fb.png(0, 0, viewport[0], viewport[1]));
        } finally {
          fb.close();
        }
        return file;
      },
      async stop() {
        if (current === session) current = undefined;
        await cleanup();
      },
    };
    current = session;
    return session;
  } catch (e) {
    await cleanup();
    throw e;
  }
}

/** Screenshot of the current session, saved as build/e2e-shots/<name>.png. */
export function screenshot(name: string): Promise<string> {
  if (!current) throw new Error('no session is running');
  return current.screenshot(name);
}

/** Whether the page's automation hooks are complete (or the page has none: another browser). The
 *  program installs those of its first bundle at once and the API client's once its first face is
 *  painted, and says `ready` then. */
const HOOKS_READY = 'const H = window.__ZENLORA_AUTOMATION_HOOKS__; return !H || H.ready !== false;';

/** Runs a function body in the program's document with `H` bound to its automation hooks. */
export async function inPage<T>(s: Session, body: string, ...args: unknown[]): Promise<T> {
  // The body runs at once when the hooks are complete, else as soon as they are (in the page).
  const r = await s.driver.evaluate<T>(
    `const args = arguments;
     const run = () => {
       const H = window.__ZENLORA_AUTOMATION_HOOKS__;
       return (function () {\n${body}\n}).apply(null, args);
     };
     const ready = () => (function () { ${HOOKS_READY} })();
     if (ready()) return run();
     return new Promise((resolve, reject) => {
       const end = Date.now() + 20000;
       const tick = () => {
         if (ready()) Promise.resolve().then(run).then(resolve, reject);
         else if (Date.now() > end) reject(new Error('the automation hooks were never complete'));
         else setTimeout(tick, 10);
       };
       tick();
     });`,
    ...args,
  );
  if (!r.ok) throw new Error(`in the page: ${r.error}`);
  return r.value;
}

/** Stops the current session, if any. */
export async function stop(): Promise<void> {
  await current?.stop();
}

/** Stops every session this process still runs (the end of each test file calls it). */
export async function stopAll(): Promise<void> {
  current = undefined;
  await Promise.all([...running].map((c) => c()));
}

export { waitUntil, sleep };
