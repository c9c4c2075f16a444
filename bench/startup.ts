// What the start-up benchmarks share: medians and ratios, the X server's screen read straight
// from its XWD file (tests/e2e/framebuffer.ts), and the floor (MiniBrowser opening a blank local page).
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

/** When the window first shows white (Date.now()). The loading screen has none; every face after
 *  it has a white surface (the sign-in card, the workspace's bars). The window sits at the top left
 *  of the screen, which has no window manager. Needs a session started with the framebuffer. */
export async function firstWhiteFrame(s: Session, timeoutMs = 20_000): Promise<number> {
  const fb = new Framebuffer(s.framebuffer!);
  try {
    if (fb.hasWhite(0, 0, 1280, 840)) throw new Error('white on screen before the program painted a face');
    while (Date.now() - s.startedAt < timeoutMs) {
      if (fb.hasWhite(0, 0, 1280, 840)) return Date.now();
      await sleep(2);
    }
    throw new Error('no face painted in time');
  } finally {
    fb.close();
  }
}

export async function floorStart(blankUrl: string, profile?: string) {
  const s = await startSession({ binary: MINIBROWSER, args: ['--automation'], profile });
  const t0 = s.startedAt;
  // MiniBrowser under automation opens about:blank; the page is asked for as soon as it can be.
  const asked = Date.now();
  await s.driver.navigate(blankUrl);
  await pageReady(s, 'file://');
  const origin = await s.driver.execute<number>('return performance.timeOrigin');
  const fcp = await waitUntil('a paint of the blank page', () =>
    s.driver
      .execute<number | null>(
        `const e = performance.getEntriesByType('paint').find((p) => p.name === 'first-contentful-paint'); return e ? e.startTime : null`,
      )
      .then((v) => v ?? undefined),
  );
  // Counted as if the navigation had started when it was asked for. Not all of origin - asked is
  // the driver's: MiniBrowser launches its web process only as the session starts, so its page's
  // timeOrigin also waits for that process (compare laterNavigationLag).
  return {
    s,
    firstPaint: asked - t0 + fcp,
    navigation: asked - t0,
    paintAfterNavigation: fcp,
    driverLag: origin - asked,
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
