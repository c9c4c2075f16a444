// The admission decisions' chaos run (admissions.ts) as a test: `make test` makes 30 decisions,
// `make chaos` more (CHAOS_ADMISSIONS_WRITES); CHAOS_SEED repeats a schedule.
import { describe, expect, it } from 'vitest';
import { admissionsSummary, runAdmissionsChaos } from './admissions';

const WRITES = Number(
  process.env.CHAOS_ADMISSIONS_WRITES ?? Math.max(30, Math.round(Number(process.env.CHAOS_WRITES ?? 100) * 0.3)),
);
const SEED = Number(process.env.CHAOS_SEED ?? Date.now() % 100_000);

describe('admission decisions under chaos', () => {
  it(`applies each of ${WRITES} decisions once and none over another program's (seed ${SEED})`, async () => {
    const r = await runAdmissionsChaos({
      writes: WRITES,
      seed: SEED,
      log: (l) => console.log(`[chaos admissions] ${l}`),
    });
    console.log(`[chaos admissions] seed ${SEED}\n${admissionsSummary(r)}`);
    expect(r.faults.down + r.faults.drop + r.faults['500'] + r.faults.cut).toBeGreaterThan(0);
    expect(r.raced).toBeGreaterThan(0);
    expect(r.lost).toEqual([]);
    expect(r.duplicated).toEqual([]);
    expect(r.overwritten).toEqual([]);
    // Whatever is left was refused with a reason, or is a clash waiting for the user.
    expect(r.left.filter((m) => !m.clash && (m.status !== 'FAILED' || !m.errorMessage))).toEqual([]);
  });
});
