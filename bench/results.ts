// The assessment book in the real program (bench/rows/45-results):
//  - a keystroke in a score cell of a 60-student sheet (all rows on one page, table view) to the
//    next painted frame, beside the same keystroke in a box on the same page that changes nothing
//    (alternating);
//  - 200 report cards printed to a PDF (the print host laying them out, waiting for the logo, the
//    web view printing), beside a plain 200-page document printed the same way (alternating): each
//    of its pages the markup of one card copied as it stands (the same text, table and logo), so
//    the ratio is what the cards cost beyond the web view's printing of that much content.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { call, DEMO, login, startSandbox } from '../tests/sandbox/harness';
import { startSession, waitUntil } from '../tests/e2e/harness';

const RUNS = Number(process.env.BENCH_RUNS ?? 7);
const PRINT_RUNS = Math.max(2, Math.ceil(RUNS / 2));
const KEYSTROKE_GOAL = 1.3;
const PRINT_GOAL = 1.5;
const SHEET_SIZE = 60;
const CARDS = 200;
const ENTER = '\uE007';

const NEXT_FRAME = `const nextFrame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));`;

// Scores typed into cells as a teacher's keystrokes reach them: the input event React listens to,
// a digit more each time, over cells of rows all down the sheet.
const KEYSTROKES = `
  const [RUNS] = arguments;
  ${NEXT_FRAME}
  const cells = [...document.querySelectorAll('[data-testid="score-table"] input[data-cell="exam"]')];
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  const type = (input, text) => { setValue.call(input, text); input.dispatchEvent(new Event('input', { bubbles: true })); };
  const plain = document.createElement('input');
  plain.type = 'number';
  plain.style.cssText = 'position:fixed;right:8px;bottom:8px;width:120px;z-index:9999';
  plain.addEventListener('input', () => undefined);
  document.body.appendChild(plain);
  return (async () => {
    const out = { cell: [], plain: [], script: [], layout: [] };
    for (let r = 0; r < RUNS; r++) {
      for (let c = 0; c < cells.length; c += 7) {
        for (const text of ['4', '45', '4']) {
          await nextFrame();
          let t0 = performance.now();
          type(cells[c], text);
          out.script.push(performance.now() - t0);
          void document.body.offsetHeight;
          out.layout.push(performance.now() - t0);
          await nextFrame();
          out.cell.push(performance.now() - t0);
          await nextFrame();
          t0 = performance.now();
          type(plain, text);
          void document.body.offsetHeight;
          await nextFrame();
          out.plain.push(performance.now() - t0);
        }
      }
    }
    plain.remove();
    return out;
  })();
`;

// One print job from the call to the print root's removal (the host removes it once the web view
// has printed); the PDF is written by then.
const PRINT = `
  const [KIND, CARDS, results] = arguments;
  const H = window.__ZENLORA_AUTOMATION_HOOKS__;
  const until = async (test) => { while (!test()) await new Promise((r) => setTimeout(r, 5)); };
  return (async () => {
    await until(() => !document.getElementById('print-root'));
    const t0 = performance.now();
    if (KIND === 'cards') H.printReportCards(results, 'Crestwood Heritage Academy');
    else H.results.printPlainPages(CARDS, results[0], 'Crestwood Heritage Academy');
    await until(() => !!document.getElementById('print-root'));
    await until(() => !document.getElementById('print-root'));
    return performance.now() - t0;
  })();
`;

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x: number) => `${x.toFixed(x < 1 ? 3 : 1)} ms`;
const verdict = (a: number, b: number, goal: number) =>
  `${(a / b).toFixed(2)}x (goal <= ${goal}x, ${a / b <= goal ? 'met' : 'MISSED'})`;

/** An allocation of this term whose class is topped up to SHEET_SIZE active students. */
async function bigSheet(base: string): Promise<string> {
  const { token } = await login(base, DEMO.director);
  type Allocation = {
    _id: string;
    class: { _id: string; code: string; subclass: string };
    session: { session: string };
  };
  const groups = await call<{ data: { classes: Allocation[] }[] }>(base, 'GET', '/subject-class/get?limit=500', {
    token,
  });
  const allocs = groups.body.data.flatMap((g) => g.classes);
  const alloc = allocs.find(
    (a) => a.class.code === 'SSS3' && a.class.subclass === 'C' && a.session.session === '2025/2026',
  );
  if (!alloc) throw new Error('the demo school has no SSS3 C allocation');
  const read = async () =>
    (
      await call<{ data: { students: unknown[] } }>(base, 'GET', `/result/get-assignment?subjectClass=${alloc._id}`, {
        token,
      })
    ).body.data.students.length;
  const have = await read();
  const rows = Array.from({ length: SHEET_SIZE - have }, (_, i) => ({
    firstName: 'Bench',
    lastName: `Pupil${i}`,
    registrationNumber: `BENCH/SHEET/${i}`,
    class: alloc.class._id,
  }));
  if (rows.length > 0) {
    const r = await call(base, 'POST', '/student/bulk-create', { token, body: { students: rows } });
    if (r.status !== 200) throw new Error(`admission failed: ${r.status}`);
  }
  if ((await read()) !== SHEET_SIZE) throw new Error(`the sheet does not hold ${SHEET_SIZE} students`);
  return alloc._id;
}

async function main() {
  const sandbox = await startSandbox(['--seed', 'demo']);
  const dir = mkdtempSync(join(tmpdir(), 'zenlora-bench-results-'));
  const pdf = join(dir, 'print.pdf');
  let s: Awaited<ReturnType<typeof startSession>> | undefined;
  try {
    const sheetId = await bigSheet(sandbox.base);
    s = await startSession({ env: { ZENLORA_TEST_PRINT_PDF: pdf } });
    const session = s;
    await s.waitFor('[data-testid="sign-in-screen"]');
    const ev = async <T>(body: string, ...args: unknown[]) => {
      const r = await session.driver.evaluate<T>(body, ...args);
      if (!r.ok) throw new Error(r.error);
      return r.value;
    };
    await ev('window.__ZENLORA_AUTOMATION_HOOKS__.setApiBaseUrl(arguments[0]);', sandbox.base);
    await s.driver.type(await s.driver.find('input[name="email"]'), DEMO.director);
    await s.driver.type(await s.driver.find('input[name="password"]'), DEMO.password + ENTER);
    await s.waitFor('[data-testid="workspace-layout"]');

    // The sheet, every row on one page, in the table.
    await ev(
      `window.__ZENLORA_AUTOMATION_HOOKS__.desktopStore.getState().openTab('results', { title: 'Sheet', params: { subjectClassId: arguments[0] } });`,
      sheetId,
    );
    await s.waitFor('[data-testid="score-sheet"]');
    await waitUntil('the loaded sheet', () =>
      session.driver.execute<boolean>(`return !!document.querySelector('[data-testid="score-cards"] article')`),
    );
    await ev(`document.querySelector('[data-testid="score-sheet"] button[aria-label="Table"]').click();`);
    await ev(
      `const select = [...document.querySelectorAll('[data-testid="score-sheet"] select')].find((x) => [...x.options].some((o) => o.value === '96'));
       const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
       set.call(select, '96');
       select.dispatchEvent(new Event('change', { bubbles: true }));`,
    );
    await waitUntil(
      'all 60 rows',
      async () =>
        (await session.driver.execute<number>(
          `return document.querySelectorAll('[data-testid="score-table"] tbody tr').length`,
        )) === SHEET_SIZE || undefined,
    );
    const keys = await ev<{ cell: number[]; plain: number[]; script: number[]; layout: number[] }>(KEYSTROKES, RUNS);
    console.log(`     (its script ${ms(median(keys.script))}, with layout ${ms(median(keys.layout))})`);
    const cell = median(keys.cell);
    const plain = median(keys.plain);
    console.log(
      `   score cell keystroke on a ${SHEET_SIZE}-student sheet to the next painted frame, median of ${keys.cell.length}:`,
    );
    console.log(`     a score cell ${ms(cell)}; ${verdict(cell, plain, KEYSTROKE_GOAL)}`);
    console.log(`     floor: a box on the same page that changes nothing  ${ms(plain)}`);

    // 200 report cards: the school's results, repeated to 200 with ids of their own.
    const results = await ev<Array<Record<string, unknown>>>(
      `return window.__ZENLORA_AUTOMATION_HOOKS__.results.loadResults().then((l) => l.rows.map((r) => r.raw));`,
    );
    if (results.length === 0) throw new Error('the demo school has no results');
    const cards = Array.from({ length: CARDS }, (_, i) => ({ ...results[i % results.length], resultId: `bench-${i}` }));
    const times = { cards: [] as number[], plain: [] as number[] };
    for (let r = 0; r < PRINT_RUNS; r++) {
      for (const kind of r % 2 ? (['plain', 'cards'] as const) : (['cards', 'plain'] as const)) {
        times[kind].push(await ev<number>(PRINT, kind, CARDS, cards));
        if (r === 0) {
          const pages = execFileSync('pdfinfo', [pdf], { encoding: 'utf8' }).match(/Pages:\s+(\d+)/)?.[1];
          if (Number(pages) !== CARDS) throw new Error(`the ${kind} print made ${pages} pages, not ${CARDS}`);
        }
      }
    }
    const printed = median(times.cards);
    const floor = median(times.plain);
    console.log(`   ${CARDS} report cards to PDF, median of ${times.cards.length}:`);
    console.log(`     report cards ${ms(printed)}; ${verdict(printed, floor, PRINT_GOAL)}`);
    console.log(`     floor: a plain ${CARDS}-page document of the same pages printed the same way  ${ms(floor)}`);
    if (!existsSync(pdf)) throw new Error('no PDF was written');
  } finally {
    await s?.stop();
    await sandbox.stop();
    rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((err: unknown) => {
  console.error(err);
  process.exit(1);
});
