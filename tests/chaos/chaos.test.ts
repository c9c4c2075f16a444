// The chaos run (chaos.ts) as a test: `make test` makes 100 writes, `make chaos` 1,000
// (CHAOS_WRITES); CHAOS_SEED repeats a schedule.
import { describe, expect, it } from 'vitest';
import { FAULT_KINDS, runChaos, summary } from './chaos';

const WRITES = Number(process.env.CHAOS_WRITES ?? 100);
const SEED = Number(process.env.CHAOS_SEED ?? Date.now() % 100_000);

describe('the write queue under chaos', () => {
  it(`keeps every one of ${WRITES} writes exactly once, in order, through every kind of fault (seed ${SEED})`, async () => {
    const r = await runChaos({ writes: WRITES, seed: SEED, log: (l) => console.log(`[chaos] ${l}`) });
    console.log(`[chaos] seed ${SEED}\n${summary(r)}`);

    for (const kind of FAULT_KINDS) expect(r.faults[kind], `faults of kind ${kind}`).toBeGreaterThan(0);
    expect(r.unkeyed).toEqual([]);
    expect(r.lost).toEqual([]);
    expect(r.duplicated).toEqual([]);
    expect(r.outOfOrder).toEqual([]);
    expect(r.overwritten).toEqual([]);
    // A write the screen reported as refused was not applied.
    expect(r.refusedYetApplied).toEqual([]);
    // Whatever is left was refused by the server, and says why.
    expect(r.left.filter((m) => m.status !== 'FAILED' || !m.errorMessage)).toEqual([]);
    expect(r.refreshesPerBurst.length).toBe(r.faults.expire);
    expect(r.refreshesPerBurst.every((n) => n === 1)).toBe(true);
    expect(r.signInsAfterRestart).toBe(0);
    expect(r.footer).toBe(
      r.left.length === 0
        ? 'All changes synced'
        : r.left.length === 1
          ? '1 change needs attention'
          : `${r.left.length} changes need attention`,
    );
    expect(r.footerMisses).toEqual([]);
    expect(r.spinners).toBe(0);
    // The server's active period is the last one the user chose, held once.
    expect(r.byKind.activate).toBeGreaterThan(0);
    expect(r.periodMismatch).toEqual([]);
  });
});
