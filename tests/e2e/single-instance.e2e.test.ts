// One copy of the program per profile: a second start raises the first window and exits, and a
// restart ends this copy before the next one starts, with what the page wrote kept.
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { PROGRAM, startSession, waitUntil, type Session } from './harness';

const TITLE = 'Zenlora - School Management System';

/** Processes running the program with this profile. */
function copies(profile: string): number[] {
  return readdirSync('/proc')
    .filter((d) => /^\d+$/.test(d))
    .map(Number)
    .filter((pid) => {
      try {
        const argv0 = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0];
        const env = readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');
        const state = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1]?.[0];
        return argv0 === PROGRAM && env.includes(`HOME=${profile}`) && state !== 'Z';
      } catch {
        return false;
      }
    });
}

/** Top-level windows of the program on the private X server. */
function windows(display: string): number {
  const tree = execFileSync('xwininfo', ['-root', '-children', '-display', display], { encoding: 'utf8' });
  return tree.split('\n').filter((l) => l.includes(`"${TITLE}"`)).length;
}

describe('one copy per profile', () => {
  let s: Session;
  beforeAll(async () => {
    s = await startSession({ keepProfile: true });
    await s.waitFor('[data-testid="sign-in-screen"]');
  });
  afterAll(async () => {
    await s?.stop();
    for (const pid of s ? copies(s.profile) : []) process.kill(pid, 'SIGTERM');
    if (s) rmSync(s.profile, { recursive: true, force: true });
  });

  it('raises the running window on a second start and exits', async () => {
    expect(windows(s.display)).toBe(1);
    const second = spawn(PROGRAM, [], { env: s.env, stdio: ['ignore', 'ignore', 'pipe'] });
    let err = '';
    second.stderr.on('data', (d) => (err += d));
    const code = await new Promise<number | null>((r) => second.once('exit', (c) => r(c)));
    expect(code).toBe(0);
    expect(err).toContain('Zenlora already runs; raising its window');
    expect(copies(s.profile)).toEqual([s.pid()]);
    expect(windows(s.display)).toBe(1);
    // The first copy is untouched and answers.
    expect(
      await s.driver.evaluate(`return window.__ZENLORA_BRIDGE__.invoke('resource_close', { rid: 424242 })`),
    ).toEqual({
      ok: true,
      value: null,
    });
  });

  /** A copy with a profile of its own and no session bus: it cannot claim the name, so it runs
   *  unguarded beside the first. */
  function startUnguarded() {
    const home = mkdtempSync(join(tmpdir(), 'zenlora-e2e-nobus-'));
    const dirs = Object.fromEntries(['data', 'config', 'cache', 'runtime'].map((d) => [d, join(home, d)]));
    for (const d of Object.values(dirs)) mkdirSync(d, { recursive: true, mode: 0o700 });
    const child = spawn(PROGRAM, [], {
      env: {
        ...s.env,
        HOME: home,
        XDG_DATA_HOME: dirs.data,
        XDG_CONFIG_HOME: dirs.config,
        XDG_CACHE_HOME: dirs.cache,
        XDG_RUNTIME_DIR: dirs.runtime,
        DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(home, 'no-bus-here')}`,
      },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    const lone = { child, said: '', exit: new Promise<number | null>((r) => child.once('exit', (c) => r(c))) };
    child.stderr.on('data', (d) => (lone.said += d));
    const end = () => {
      child.kill('SIGKILL');
      rmSync(home, { recursive: true, force: true });
    };
    return { lone, end };
  }
  const UNGUARDED = 'running without the one-copy guard';

  it('starts unguarded, with its window, when there is no session bus to claim the name on', async () => {
    const { lone, end } = startUnguarded();
    try {
      await waitUntil('the unguarded copy and its window', () => windows(s.display) === 2 || undefined, 20_000);
      expect(lone.child.exitCode).toBeNull();
      // It says so, once.
      expect(lone.said.split(UNGUARDED)).toHaveLength(2);
      expect(lone.said).toContain('cannot claim com.zenlora.desktop: there is no session bus to claim it on');
      lone.child.kill('SIGTERM');
      // A polite stop, like closing the window.
      expect(await lone.exit).toBe(0);
    } finally {
      end();
    }
    expect(windows(s.display)).toBe(1);
  });

  it('stops politely on a stop that comes while it is still starting', async () => {
    const { lone, end } = startUnguarded();
    try {
      // Said once the display is open and the name tried, before the web view and the window.
      await waitUntil('the copy to be under way', () => lone.said.includes(UNGUARDED) || undefined, 20_000);
      lone.child.kill('SIGTERM');
      expect(await lone.exit).toBe(0);
      expect(lone.child.signalCode).toBeNull();
    } finally {
      end();
    }
    expect(windows(s.display)).toBe(1);
  });

  it('restarts into exactly one new copy that finds what was written just before', async () => {
    const first = s.pid()!;
    // The answer may not outlive the copy it ends, so the page starts the restart a little later.
    await s.driver.execute(`
      localStorage.setItem('e2e-restart', 'written just before');
      setTimeout(() => window.__ZENLORA_BRIDGE__.invoke('process_restart', {}), 500);`);
    // The old copy goes first; then one new copy opens its window.
    await waitUntil('the old copy to end', () => !copies(s.profile).includes(first) || undefined, 20_000);
    await waitUntil(
      'the new copy and its window',
      () => (copies(s.profile).length === 1 && windows(s.display) === 1) || undefined,
      20_000,
    );
    const [next] = copies(s.profile);
    expect(next).not.toBe(first);
    await new Promise((res) => setTimeout(res, 1000));
    expect(copies(s.profile)).toEqual([next]);
    expect(windows(s.display)).toBe(1);

    // Close the new copy as its user would, then look at the profile with a driven copy.
    process.kill(next, 'SIGTERM');
    await waitUntil('the new copy to end', () => copies(s.profile).length === 0 || undefined, 20_000);
    const profile = s.profile;
    await s.stop();
    s = await startSession({ profile, keepProfile: true });
    await s.waitFor('[data-testid="sign-in-screen"]');
    expect(await s.driver.execute(`return localStorage.getItem('e2e-restart')`)).toBe('written just before');
  });
});
