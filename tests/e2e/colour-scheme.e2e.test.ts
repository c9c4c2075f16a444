// The window follows the desktop's light or dark preference: the settings portal first (also
// when it changes), GTK's setting when there is no portal; the page's prefers-color-scheme agrees.
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { BUILD_DIR, startSession, waitUntil, type Session } from './harness';

const PORTAL = join(BUILD_DIR, 'zenlora-fake-portal');

/** A profile whose GTK setting prefers dark, and optionally a portal the bus starts on demand. */
function profileWith(portalScheme?: number): string {
  const profile = mkdtempSync(join(tmpdir(), 'zenlora-e2e-scheme-'));
  mkdirSync(join(profile, 'config', 'gtk-3.0'), { recursive: true });
  writeFileSync(
    join(profile, 'config', 'gtk-3.0', 'settings.ini'),
    '[Settings]\ngtk-application-prefer-dark-theme=1\n',
  );
  if (portalScheme !== undefined) {
    const services = join(profile, 'data', 'dbus-1', 'services');
    mkdirSync(services, { recursive: true });
    writeFileSync(
      join(services, 'org.freedesktop.portal.Desktop.service'),
      `[D-BUS Service]\nName=org.freedesktop.portal.Desktop\nExec=${PORTAL} ${portalScheme}\n`,
    );
  }
  return profile;
}

function portalPid(profile: string): number | undefined {
  return readdirSync('/proc')
    .filter((d) => /^\d+$/.test(d))
    .map(Number)
    .find((pid) => {
      try {
        return (
          readFileSync(`/proc/${pid}/cmdline`, 'utf8').startsWith(PORTAL) &&
          readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`HOME=${profile}`)
        );
      } catch {
        return false;
      }
    });
}

const dark = (s: Session) => s.driver.execute<boolean>(`return matchMedia('(prefers-color-scheme: dark)').matches`);

describe('desktop colour scheme', () => {
  let s: Session | undefined;
  let profile = '';
  afterEach(async () => {
    const portal = portalPid(profile);
    await s?.stop();
    if (portal) process.kill(portal, 'SIGTERM');
    rmSync(profile, { recursive: true, force: true });
  });

  it("follows GTK's setting when the desktop has no settings portal", async () => {
    profile = profileWith();
    s = await startSession({ profile });
    await s.waitFor('[data-testid="sign-in-screen"]');
    expect(await dark(s)).toBe(true);
  });

  it("follows the portal's answer over GTK's setting, and its later changes", async () => {
    profile = profileWith(2);
    s = await startSession({ profile });
    await s.waitFor('[data-testid="sign-in-screen"]');
    await waitUntil('the light scheme', async () => (await dark(s!)) === false || undefined, 10_000);
    await s.screenshot('colour-scheme-light');
    process.kill(portalPid(profile)!, 'SIGUSR1'); // the desktop switches to dark
    await waitUntil('the dark scheme', async () => (await dark(s!)) || undefined, 10_000);
    process.kill(portalPid(profile)!, 'SIGUSR1'); // and back
    await waitUntil('the light scheme again', async () => (await dark(s!)) === false || undefined, 10_000);
  });
});
