// The timetable chaos run (timetable.ts) as a test: `make test` makes 30 saves, `make chaos` more
// (CHAOS_TIMETABLE_WRITES); CHAOS_SEED repeats a schedule.
import { describe, expect, it } from 'vitest';
import { runTimetableChaos, timetableSummary } from './timetable';

const WRITES = Number(
  process.env.CHAOS_TIMETABLE_WRITES ?? Math.max(30, Math.round(Number(process.env.CHAOS_WRITES ?? 100) * 0.3)),
);
const SEED = Number(process.env.CHAOS_SEED ?? Date.now() % 100_000);

describe('timetable saves under chaos', () => {
  it(`applies each of ${WRITES} saves once and keeps every period a colleague added or removed (seed ${SEED})`, async () => {
    const r = await runTimetableChaos({
      writes: WRITES,
      seed: SEED,
      log: (l) => console.log(`[chaos timetable] ${l}`),
    });
    console.log(`[chaos timetable] seed ${SEED}\n${timetableSummary(r)}`);
    expect(r.faults.down + r.faults.drop + r.faults['500'] + r.faults.cutoff).toBeGreaterThan(0);
    expect(r.lost).toEqual([]);
    expect(r.duplicated).toEqual([]);
    expect(r.overwritten).toEqual([]);
    // Whatever is left was refused with a reason, or is a clash waiting for the user.
    expect(r.left.filter((m) => !m.clash && (m.status !== 'FAILED' || !m.errorMessage))).toEqual([]);
  });
});
