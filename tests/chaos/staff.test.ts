// The staff directory's chaos run (staff.ts) as a test: `make test` makes 30 writes, `make chaos`
// more (CHAOS_STAFF_WRITES); CHAOS_SEED repeats a schedule.
import { describe, expect, it } from 'vitest';
import { runStaffChaos, staffSummary } from './staff';

const WRITES = Number(
  process.env.CHAOS_STAFF_WRITES ?? Math.max(30, Math.round(Number(process.env.CHAOS_WRITES ?? 100) * 0.3)),
);
const SEED = Number(process.env.CHAOS_SEED ?? Date.now() % 100_000);

describe('staff accounts under chaos, the principal changing the same members online', () => {
  it(`applies each of ${WRITES} writes once and never replays an edit over the principal's change (seed ${SEED})`, async () => {
    const r = await runStaffChaos({ writes: WRITES, seed: SEED, log: (l) => console.log(`[chaos staff] ${l}`) });
    console.log(`[chaos staff] seed ${SEED}\n${staffSummary(r)}`);
    expect(r.faults.colleague).toBeGreaterThan(0);
    expect(r.colleagueWrites).toBeGreaterThan(0);
    expect(r.lost).toEqual([]);
    expect(r.duplicated).toEqual([]);
    expect(r.overwritten).toEqual([]);
    expect(r.accounts).toEqual([]);
    // Whatever is left was refused with a reason, or is a clash waiting for the user.
    expect(r.left.filter((m) => !m.clash && (m.status !== 'FAILED' || !m.errorMessage))).toEqual([]);
  });
});
