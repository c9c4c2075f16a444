import { closeSync, mkdtempSync, openSync, readSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sleep, startSession } from '../tests/e2e/harness';
const med = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
function reader(path: string) {
  const fd = openSync(path, 'r');
  const h = Buffer.alloc(100);
  readSync(fd, h, 0, 100, 0);
  const size = h.readUInt32BE(0) + h.readUInt32BE(76) * 12;
  const bpl = h.readUInt32BE(48);
  const row = Buffer.alloc(1280 * 4);
  return {
    scan() {
      let nonBlack = false,
        page = false,
        white = false,
        primary = 0;
      for (let y = 0; y < 840; y += 16) {
        readSync(fd, row, 0, row.length, size + y * bpl);
        for (let x = 0; x < 1280; x += 16) {
          const b = row[x * 4],
            g = row[x * 4 + 1],
            r = row[x * 4 + 2];
          if (r || g || b) nonBlack = true;
          if (r === 0xf3 && g === 0xf4 && b === 0xff) page = true;
          if (r === 255 && g === 255 && b === 255) white = true;
          if (r === 0x00 && g === 0x12 && b === 0xbf) primary++;
        }
      }
      return { nonBlack, page, white, signIn: primary >= 10 };
    },
    close: () => closeSync(fd),
  };
}
async function main() {
  const variants: Record<string, Record<string, string>> = {
    default: {},
    nocomp: { WEBKIT_DISABLE_COMPOSITING_MODE: '1' },
  };
  const profile = mkdtempSync(join(tmpdir(), 'zs-'));
  const rows: Record<string, Record<string, number[]>> = {};
  for (let i = 0; i < 6; i++) {
    for (const [name, env] of Object.entries(variants)) {
      const s = await startSession({ profile, framebuffer: true, env });
      const fb = reader(s.framebuffer!);
      const t: Record<string, number> = {};
      while (Date.now() - s.startedAt < 15000 && !t.signIn) {
        const r = fb.scan();
        const now = Date.now() - s.startedAt;
        if (r.nonBlack && !t.nonBlack) t.nonBlack = now;
        if (r.page && !t.page) t.page = now;
        if (r.white && !t.white) t.white = now;
        if (r.signIn && !t.signIn) t.signIn = now;
        await sleep(2);
      }
      fb.close();
      await s.waitFor('[data-testid="sign-in-screen"]');
      const p = await s.driver.execute<[number, number]>(
        `const e = performance.getEntriesByType('paint').find((p) => p.name === 'first-contentful-paint'); return [performance.timeOrigin - arguments[0], e ? e.startTime : -1]`,
        s.startedAt,
      );
      t.nav = p[0];
      t.fcp = p[0] + p[1];
      if (i > 0) for (const [k, v] of Object.entries(t)) ((rows[name] ??= {})[k] ??= []).push(v);
      await s.stop();
    }
  }
  for (const [name, r] of Object.entries(rows))
    console.log(
      name,
      Object.entries(r)
        .map(([k, v]) => `${k} ${med(v).toFixed(0)}`)
        .join('  '),
    );
}
main().catch((e) => {
  console.error(e);
  process.exit(1);
});
