// The money-and-stock chaos run (finance.ts) as a test: `make test` makes 60 writes, `make chaos`
// more (CHAOS_FINANCE_WRITES); CHAOS_SEED repeats a schedule.
import { describe, expect, it } from 'vitest';
import { financeSummary, runFinanceChaos } from './finance';

const WRITES = Number(
  process.env.CHAOS_FINANCE_WRITES ?? Math.max(60, Math.round(Number(process.env.CHAOS_WRITES ?? 100) * 0.6)),
);
const SEED = Number(process.env.CHAOS_SEED ?? Date.now() % 100_000);

describe('fees, expenses and stock under chaos', () => {
  it(`applies each of ${WRITES} writes once, every movement to the stock once, and no decision over another (seed ${SEED})`, async () => {
    const r = await runFinanceChaos({ writes: WRITES, seed: SEED, log: (l) => console.log(`[chaos finance] ${l}`) });
    console.log(`[chaos finance] seed ${SEED}\n${financeSummary(r)}`);
    expect(r.faults.down + r.faults.drop + r.faults['500']).toBeGreaterThan(0);
    expect(r.byKind.decide).toBeGreaterThan(0);
    expect(r.lost).toEqual([]);
    expect(r.duplicated).toEqual([]);
    expect(r.stock).toEqual([]);
    expect(r.overwritten).toEqual([]);
    // Whatever is left was refused with a reason, or is a clash waiting for the user.
    expect(r.left.filter((m) => !m.clash && (m.status !== 'FAILED' || !m.errorMessage))).toEqual([]);
  });
});
