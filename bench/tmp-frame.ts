import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startSession } from '../tests/e2e/harness';
import { Framebuffer } from '../tests/e2e/framebuffer';
import { sleep } from '../tests/e2e/harness';
const med = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
async function main() {
  const profile = mkdtempSync(join(tmpdir(), 'zt-'));
  const rows: Record<string, number[]> = {};
  for (let i = 0; i < 6; i++) {
    const s = await startSession({ profile, framebuffer: true });
    const fb = new Framebuffer(s.framebuffer!);
    let page = 0;
    let white = 0;
    while (Date.now() - s.startedAt < 20000 && !white) {
      if (!page && fb.hasColour(0, 0, 1280, 840, [0xf3, 0xf4, 0xff])) page = Date.now();
      if (fb.hasWhite(0, 0, 1280, 840)) white = Date.now();
      await sleep(2);
    }
    fb.close();
    await s.waitFor('[data-testid="sign-in-screen"]');
    const r = await s.driver.execute<Record<string, number>>(
      `
      const n = performance.getEntriesByType('navigation')[0];
      const out = { nav: performance.timeOrigin - arguments[0], white: arguments[1] - performance.timeOrigin, page: arguments[2] - performance.timeOrigin, load: n.loadEventEnd };
      for (const e of performance.getEntriesByType('paint')) out[e.name] = e.startTime;
      for (const e of performance.getEntriesByType('mark')) out[e.name] = e.startTime;
      return out;`,
      s.startedAt,
      white,
      page,
    );
    if (i > 0) for (const [k, v] of Object.entries(r)) (rows[k] ??= []).push(v);
    await s.stop();
  }
  for (const [k, v] of Object.entries(rows))
    console.log(k.padEnd(28), med(v).toFixed(0), v.map((x) => x.toFixed(0)).join(' '));
}
main().catch((e) => {
  console.error(e);
  process.exit(1);
});
