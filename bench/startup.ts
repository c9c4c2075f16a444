// What the start-up benchmarks share: medians and ratios, the X server's screen read straight
// from its XWD file (tests/e2e/framebuffer.ts), and the floor (MiniBrowser opening a blank local page).
import { readdirSync } from 'node:fs';
import { Framebuffer } from '../tests/e2e/framebuffer';
import { sleep, startSession, waitUntil, type Session } from '../tests/e2e/harness';

export const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

export const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
export const ms = (x: number) => `${x.toFixed(0)} ms`;
export const mib = (kb: number) => `${(kb / 1024).toFixed(1)} MiB`;
export const ratio = (a: number, b: number, goal: number) =>
  `${(a / b).toFixed(2)}x (goal <= ${goal}x${a / b <= goal ? ', met' : ', MISSED'})`;

export async function pageReady(s: Session, prefix: string) {
  await waitUntil(`a ${prefix} document`, async () => {
    const url = await s.driver.url().catch(() => '');
    return url.startsWith(prefix) || undefined;
  });
}

/** The loading screen's page colour (bg-page), which the floor's blank page wears too. */
export const PAGE_COLOUR: [number, number, number] = [0xf3, 0xf4, 0xff];
/** The floor's blank local page, in the page colour so that the screen shows when it arrives. */
export const BLANK_PAGE =
  '<!doctype html><meta charset="utf-8"><title>blank</title><body style="background:#f3f4ff"><p>blank</p>';

/** When the window first shows the page colour and when it first shows white (Date.now()). The
 *  loading screen has no white; every face after it has a white surface (the sign-in card, the
 *  workspace's bars). The window sits at the top left of the screen, which has no window manager. */
export async function screenTimes(s: Session, timeoutMs = 20_000): Promise<{ page: number; white: number }> {
  const fb = new Framebuffer(s.framebuffer);
  try {
    if (fb.hasWhite(0, 0, 1280, 840)) throw new Error('white on screen before the program painted a face');
    let page = 0;
    while (Date.now() - s.startedAt < timeoutMs) {
      if (!page && fb.hasColour(0, 0, 1280, 840, PAGE_COLOUR)) page = Date.now();
      if (fb.hasWhite(0, 0, 1280, 840)) return { page: page || Date.now(), white: Date.now() };
      await sleep(2);
    }
    throw new Error('no face painted in time');
  } finally {
    fb.close();
  }
}

/** When the window first shows white (Date.now()); see screenTimes. */
export async function firstWhiteFrame(s: Session, timeoutMs = 20_000): Promise<number> {
  return (await screenTimes(s, timeoutMs)).white;
}

/** The program draws without GL compositing where the machine has no GPU render node; so does the
 *  floor, so that both draw the same way. */
export const GPU_PRESENT = (() => {
  try {
    return readdirSync('/dev/dri').some((name) => name.startsWith('renderD'));
  } catch {
    return false;
  }
})();
const FLOOR_ENV: Record<string, string> = GPU_PRESENT ? {} : { WEBKIT_DISABLE_COMPOSITING_MODE: '1' };

export async function floorStart(blankUrl: string, profile?: string) {
  const s = await startSession({
    binary: MINIBROWSER,
    args: ['--automation'],
    profile,
    env: FLOOR_ENV,
  });
  const t0 = s.startedAt;
  // MiniBrowser under automation opens about:blank (white); the page is asked for as soon as it can
  // be, and the screen is watched meanwhile for the page's colour.
  const asked = Date.now();
  const fb = new Framebuffer(s.framebuffer);
  let shown = 0;
  let watching = true;
  const watch = (async () => {
    while (watching && Date.now() - t0 < 20_000) {
      if (fb.hasColour(0, 0, 1280, 840, PAGE_COLOUR)) return (shown = Date.now());
      await sleep(2);
    }
  })();
  try {
    await s.driver.navigate(blankUrl);
    await pageReady(s, 'file://');
    await watch;
  } finally {
    watching = false;
    fb.close();
  }
  if (!shown) throw new Error('the blank page never reached the screen');
  const origin = await s.driver.execute<number>('return performance.timeOrigin');
  const fcp = await waitUntil('a paint of the blank page', () =>
    s.driver
      .execute<number | null>(
        `const e = performance.getEntriesByType('paint').find((p) => p.name === 'first-contentful-paint'); return e ? e.startTime : null`,
      )
      .then((v) => v ?? undefined),
  );
  // From the request that starts the browser to the page's first paint, as for the program: the
  // page's own timeOrigin is where its navigation starts. MiniBrowser launches its web process only
  // as the session starts, so its first page waits for that process, as the program's does; the
  // moment the page was asked for leaves that out (laterNavigationLag shows what the driver's
  // round trip alone adds, a few milliseconds counted against the floor).
  return {
    s,
    firstPaint: origin - t0 + fcp,
    navigation: origin - t0,
    /** When the driver asked for the page. */
    asked: asked - t0,
    /** When the page reached the X server's screen. */
    onScreen: shown - t0,
    paintAfterNavigation: fcp,
  };
}

/** From asking a running floor for another page to that page's timeOrigin: the driver's own round
 *  trip, once the web process is up. Set beside a first navigation's lag, the rest of that lag is
 *  the floor's web process starting. */
export async function laterNavigationLag(s: Session, url: string) {
  const asked = Date.now();
  await s.driver.navigate(url);
  await pageReady(s, url);
  return (await s.driver.execute<number>('return performance.timeOrigin')) - asked;
}
