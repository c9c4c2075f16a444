// The school week's chaos run (attendance.ts) as a test: `make test` makes 30 writes, `make chaos`
// more (CHAOS_WEEK_WRITES); CHAOS_SEED repeats a schedule.
import { describe, expect, it } from 'vitest';
import { attendanceSummary, runAttendanceChaos } from './attendance';

const WRITES = Number(
  process.env.CHAOS_WEEK_WRITES ?? Math.max(30, Math.round(Number(process.env.CHAOS_WRITES ?? 100) * 0.3)),
);
const SEED = Number(process.env.CHAOS_SEED ?? Date.now() % 100_000);

describe('registers and the calendar under chaos, two teachers on one register', () => {
  it(`applies each of ${WRITES} writes once and never replays a register or an event over a colleague's change (seed ${SEED})`, async () => {
    const r = await runAttendanceChaos({ writes: WRITES, seed: SEED, log: (l) => console.log(`[chaos week] ${l}`) });
    console.log(`[chaos week] seed ${SEED}\n${attendanceSummary(r)}`);
    expect(r.faults.colleague).toBeGreaterThan(0);
    expect(r.colleagueWrites).toBeGreaterThan(0);
    expect(r.byKind.register).toBeGreaterThan(0);
    expect(r.byKind.event + r.byKind.eventEdit).toBeGreaterThan(0);
    expect(r.lost).toEqual([]);
    expect(r.duplicated).toEqual([]);
    expect(r.overwritten).toEqual([]);
    // Whatever is left was refused with a reason, or is a clash waiting for the user.
    expect(r.left.filter((m) => !m.clash && (m.status !== 'FAILED' || !m.errorMessage))).toEqual([]);
  });
});
