// The administration desk's chaos run (desk.ts) as a test: `make test` makes 40 writes, `make chaos`
// more (CHAOS_DESK_WRITES); CHAOS_SEED repeats a schedule.
import { describe, expect, it } from 'vitest';
import { deskSummary, runDeskChaos } from './desk';

const WRITES = Number(
  process.env.CHAOS_DESK_WRITES ?? Math.max(40, Math.round(Number(process.env.CHAOS_WRITES ?? 100) * 0.4)),
);
const SEED = Number(process.env.CHAOS_SEED ?? Date.now() % 100_000);

describe('campuses and tickets under chaos', () => {
  it(`applies each of ${WRITES} writes once and overwrites no colleague's change (seed ${SEED})`, async () => {
    const r = await runDeskChaos({ writes: WRITES, seed: SEED, log: (l) => console.log(`[chaos desk] ${l}`) });
    console.log(`[chaos desk] seed ${SEED}\n${deskSummary(r)}`);
    expect(r.faults.down + r.faults.drop + r.faults['500']).toBeGreaterThan(0);
    expect(r.faults.colleague).toBeGreaterThan(0);
    expect(r.lost).toEqual([]);
    expect(r.duplicated).toEqual([]);
    expect(r.overwritten).toEqual([]);
    // Whatever is left was refused with a reason, or is a clash waiting for the user.
    expect(r.left.filter((m) => !m.clash && (m.status !== 'FAILED' || !m.errorMessage))).toEqual([]);
  });
});
