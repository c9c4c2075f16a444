// The notices chaos run (notices.ts) as a test: `make test` makes 30 writes, `make chaos` more
// (CHAOS_NOTICE_WRITES); CHAOS_SEED repeats a schedule.
import { describe, expect, it } from 'vitest';
import { noticesSummary, runNoticesChaos } from './notices';

const WRITES = Number(
  process.env.CHAOS_NOTICE_WRITES ?? Math.max(30, Math.round(Number(process.env.CHAOS_WRITES ?? 100) * 0.3)),
);
const SEED = Number(process.env.CHAOS_SEED ?? Date.now() % 100_000);

describe('notices under chaos', () => {
  it(`applies each of ${WRITES} notice writes once and overwrites no colleague's change (seed ${SEED})`, async () => {
    const r = await runNoticesChaos({ writes: WRITES, seed: SEED, log: (l) => console.log(`[chaos notices] ${l}`) });
    console.log(`[chaos notices] seed ${SEED}\n${noticesSummary(r)}`);
    expect(r.faults.down + r.faults.cut + r.faults.drop + r.faults['500']).toBeGreaterThan(0);
    expect(r.byKind.edit + r.byKind.toggle).toBeGreaterThan(0);
    expect(r.lost).toEqual([]);
    expect(r.duplicated).toEqual([]);
    expect(r.overwritten).toEqual([]);
    // Whatever is left was refused with a reason, or is a clash waiting for the user.
    expect(r.left.filter((m) => m.clashFields.length === 0 && (m.status !== 'FAILED' || !m.errorMessage))).toEqual([]);
  });
});
