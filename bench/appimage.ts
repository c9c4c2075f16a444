// The AppImage's own cost (bench/rows/15-appimage): cold start of the program from its AppImage
// (FUSE mount, and the extract-and-run path) beside the bare build/zenlora, each to its first
// contentful paint, timed from the request that starts the program. Starts alternate so all see
// the same machine; every start uses the profile left by an earlier run, as a user's starts do.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { BUILD_DIR, PROGRAM, startSession, waitUntil } from '../tests/e2e/harness';

const STARTS = Number(process.env.BENCH_STARTS ?? 5);
const RUNTIME = join(BUILD_DIR, 'packaging', 'zenlora-appimage-runtime');

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x: number) => `${x.toFixed(0)} ms`;
const ratio = (a: number, b: number, goal: number) =>
  `${(a / b).toFixed(2)}x (goal <= ${goal}x${a / b <= goal ? ', met' : ', MISSED'})`;

async function firstPaint(binary: string, profile: string, env: Record<string, string> = {}) {
  const s = await startSession({ binary, profile, env });
  try {
    const fcp = await waitUntil('a first contentful paint', () =>
      s.driver
        .execute<number | null>(
          `const e = performance.getEntriesByType('paint').find((p) => p.name === 'first-contentful-paint');
           return e ? performance.timeOrigin + e.startTime : null`,
        )
        .then((v) => v ?? undefined),
    );
    return fcp - s.startedAt;
  } finally {
    await s.stop();
  }
}

async function main() {
  for (const f of [PROGRAM, RUNTIME]) if (!existsSync(f)) throw new Error(`${f} is missing`);
  const dir = mkdtempSync(join(tmpdir(), 'zenlora-bench-appimage-'));
  try {
    const image = join(dir, 'Zenlora-1.1.0-x86_64.AppImage');
    execFileSync(resolve(__dirname, '../packaging/make-appimage'), [RUNTIME, PROGRAM, image, join(dir, 'work')], {
      stdio: 'pipe',
    });
    const profile = join(dir, 'profile');
    await firstPaint(PROGRAM, profile); // leaves the profile an earlier run would
    const bare: number[] = [];
    const mounted: number[] = [];
    const extracted: number[] = [];
    for (let i = 0; i < STARTS; i++) {
      bare.push(await firstPaint(PROGRAM, profile));
      mounted.push(await firstPaint(image, profile));
      extracted.push(await firstPaint(image, profile, { APPIMAGE_EXTRACT_AND_RUN: '1' }));
    }
    const floor = median(bare);
    console.log(`   cold start to first paint, median of ${STARTS} (from the request that starts the program):`);
    console.log(
      `     AppImage, mounted with FUSE            ${ms(median(mounted))}   ${ratio(median(mounted), floor, 1.1)}`,
    );
    console.log(
      `     AppImage, extract-and-run              ${ms(median(extracted))}   ${(median(extracted) / floor).toFixed(2)}x`,
    );
    console.log(`     floor: bare build/zenlora              ${ms(floor)}`);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

main().then(
  () => process.exit(0),
  (e) => {
    console.error(e);
    process.exit(1);
  },
);
