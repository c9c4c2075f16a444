// What the benchmarks that measure inside the program's own web view share: start the program,
// wait for the automation hook they need, run their page script and hand its figures over.
import { startSession, waitUntil } from '../tests/e2e/harness';

export { median } from './startup';

/** Milliseconds with the precision small figures need. */
export const fineMs = (x: number) => `${x.toFixed(x < 1 ? 3 : 1)} ms`;

/** Runs `page` (a function body; `arguments` are args) in the started program once the automation
 *  hook `hook` is there, and reports its figures; a failure ends the process with a note. */
export function benchInPage<F>(
  what: string,
  hook: string,
  page: string,
  args: unknown[],
  report: (figures: F) => void,
) {
  const main = async () => {
    const s = await startSession();
    try {
      await waitUntil(
        `the ${hook} automation hook`,
        async () =>
          (await s.driver.execute<boolean>(
            'return !!(window.__ZENLORA_AUTOMATION_HOOKS__ || {})[arguments[0]]',
            hook,
          )) || undefined,
        30_000,
      );
      const outcome = await s.driver.evaluate<F>(page, ...args);
      if (!outcome.ok) throw new Error(outcome.error);
      report(outcome.value);
    } finally {
      await s.stop();
    }
  };
  main().catch((err) => {
    console.error(`   ${what} benchmark failed: ${err instanceof Error ? err.message : String(err)}`);
    process.exit(1);
  });
}
