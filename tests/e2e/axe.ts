// Accessibility checks with axe-core in the real web view: serious and critical violations fail.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { expect } from 'vitest';
import type { Session } from './harness';

const AXE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

/** Counts of axe-core violations by impact, run in the real web view on the current face. */
export async function axe(s: Session, where: string, context = 'document') {
  // The page allows no eval: axe's source goes in as part of the driver's own script, which the
  // page's policy does not govern.
  const loaded = await s.driver.evaluate<boolean>('return !!window.axe');
  const r = await s.driver.evaluate<Array<{ id: string; impact: string; nodes: number; first: string }>>(
    `${loaded.ok && loaded.value ? '' : `${AXE};\n`}
     return window.axe.run(${context}, { resultTypes: ['violations'] }).then((r) => r.violations.map((v) => ({
       id: v.id, impact: v.impact, nodes: v.nodes.length, first: v.nodes[0].target.join(' ') + ' ' + (v.nodes[0].failureSummary || '').slice(0, 160) })));`,
  );
  if (!r.ok) throw new Error(`axe in the page: ${r.error}`);
  const found = r.value;
  const counts = { critical: 0, serious: 0, moderate: 0, minor: 0 } as Record<string, number>;
  for (const v of found) counts[v.impact] = (counts[v.impact] ?? 0) + 1;
  console.log(
    `[axe] ${where}: ${found.length} violations (critical ${counts.critical}, serious ${counts.serious}, moderate ${counts.moderate}, minor ${counts.minor})${found.length ? ' ' + found.map((v) => `${v.id}:${v.impact}`).join(', ') : ''}`,
  );
  expect(
    found.filter((v) => v.impact === 'serious' || v.impact === 'critical').map((v) => `${v.id}: ${v.first}`),
  ).toEqual([]);
}
