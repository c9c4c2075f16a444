// What the start-up benchmarks share: medians and ratios, the X server's screen read straight
// from its XWD file, and the floor (MiniBrowser opening a blank local page).
import { closeSync, openSync, readSync } from 'node:fs';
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

// Reads pixels of the X server's screen straight from its XWD file (32 bits per pixel).
export class Framebuffer {
  private fd: number;
  private header = { size: 0, width: 0, height: 0, bytesPerLine: 0 };
  constructor(path: string) {
    this.fd = openSync(path, 'r');
    const h = Buffer.alloc(100);
    readSync(this.fd, h, 0, 100, 0);
    const ncolors = h.readUInt32BE(76);
    this.header = {
      size: h.readUInt32BE(0) + ncolors * 12,
      width: h.readUInt32BE(16),
      height: h.readUInt32BE(20),
      bytesPerLine: h.readUInt32BE(48),
    };
  }
  /** True when any sampled pixel of the area is pure white. */
  hasWhite(x0: number, y0: number, w: number, h: number, step = 16): boolean {
    const row = Buffer.alloc(w * 4);
    for (let y = y0; y < y0 + h; y += step) {
      readSync(this.fd, row, 0, row.length, this.header.size + y * this.header.bytesPerLine + x0 * 4);
      for (let x = 0; x < w; x += step)
        if (row[x * 4] === 255 && row[x * 4 + 1] === 255 && row[x * 4 + 2] === 255) return true;
    }
    return false;
  }
  close() {
    closeSync(this.fd);
  }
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
  // Counted as if the navigation had started when it was asked for: the driver's round trip is not the floor's.
  return {
    s,
    firstPaint: asked - t0 + fcp,
    navigation: asked - t0,
    paintAfterNavigation: fcp,
    driverLag: origin - asked,
  };
}
