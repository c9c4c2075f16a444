// The structure chaos run (structure.ts) as a test: `make test` makes 30 edits, `make chaos` more
// (CHAOS_STRUCTURE_WRITES); CHAOS_SEED repeats a schedule.
import { describe, expect, it } from 'vitest';
import { runStructureChaos, structureSummary } from './structure';

const WRITES = Number(
  process.env.CHAOS_STRUCTURE_WRITES ?? Math.max(30, Math.round(Number(process.env.CHAOS_WRITES ?? 100) * 0.3)),
);
const SEED = Number(process.env.CHAOS_SEED ?? Date.now() % 100_000);

describe('class arms and subjects edited under chaos, two programs on the same records', () => {
  it(`applies each of ${WRITES} edits once and overwrites no colleague's change (seed ${SEED})`, async () => {
    const r = await runStructureChaos({
      writes: WRITES,
      seed: SEED,
      log: (l) => console.log(`[chaos structure] ${l}`),
    });
    console.log(`[chaos structure] seed ${SEED}\n${structureSummary(r)}`);
    expect(r.faults.cut).toBeGreaterThan(0);
    expect(r.colleagueWrites).toBeGreaterThan(0);
    expect(r.byKind.armEdit).toBeGreaterThan(0);
    expect(r.byKind.subjectEdit).toBeGreaterThan(0);
    expect(r.lost).toEqual([]);
    expect(r.duplicated).toEqual([]);
    expect(r.overwritten).toEqual([]);
    // Whatever is left was refused with a reason, or is a clash waiting for the user.
    expect(r.left.filter((m) => m.clashFields.length === 0 && (m.status !== 'FAILED' || !m.errorMessage))).toEqual([]);
  });
});
