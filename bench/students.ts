// Students directory in the real program with 10,000 students on the sandbox: one keystroke in the
// search box to the repainted table, beside the same filter run over a plain array with no
// rendering; and the first paint of the screen when its tab opens, beside opening a tab whose
// screen draws nothing but a panel. Run by bench/rows/40-students.
import { call, DEMO, login, startSandbox } from '../tests/sandbox/harness';
import { startSession, waitUntil } from '../tests/e2e/harness';

const STUDENTS = 10_000;
const RUNS = Number(process.env.BENCH_RUNS ?? 7);
const KEYSTROKE_GOAL_MS = 16;
const TAB_GOAL_MS = 100;
const ENTER = '\uE007';

interface Figures {
  keystrokeScript: number[];
  keystrokeCommit: number[];
  keystrokeFrame: number[];
  floor: number[];
  shownRows: number[];
  floorMatches: number[];
}

interface TabFigures {
  /** The click's own work: the tab opened, the screen rendered and committed, its effects run. */
  click: number[];
  /** Until the screen is in the document (checked once a frame). */
  inDocument: number[];
  screen: number[];
  withData: number[];
  floor: number[];
}

/** Runs in the document: the next painted frame after now (a frame callback, then a task after it). */
const NEXT_FRAME = `const nextFrame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));`;

// Types into the directory's search box as a user's keystrokes reach it: the input event React
// listens to, one character more each time. The commit of a keystroke's update happens inside its
// event, so the time to the end of the event and a layout is the work the keystroke costs; the
// next painted frame adds the wait for the display's frame.
const KEYSTROKES = `
  const [RUNS, WORDS] = arguments;
  ${NEXT_FRAME}
  const input = document.querySelector('[data-testid="students-screen"] input[type="search"]');
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  const type = (text) => { setValue.call(input, text); input.dispatchEvent(new Event('input', { bubbles: true })); };
  const rows = () => document.querySelectorAll('[data-testid="students-table"] tbody tr').length;
  return (async () => {
    const out = { keystrokeScript: [], keystrokeCommit: [], keystrokeFrame: [], floor: [], shownRows: [], floorMatches: [] };
    for (let r = 0; r < RUNS; r++) {
      for (const word of WORDS) {
        for (let n = 1; n <= word.length; n++) {
          await nextFrame();
          const t0 = performance.now();
          type(word.slice(0, n));
          out.keystrokeScript.push(performance.now() - t0);
          void document.body.offsetHeight;
          out.keystrokeCommit.push(performance.now() - t0);
          await nextFrame();
          out.keystrokeFrame.push(performance.now() - t0);
          out.shownRows.push(rows());
        }
        type('');
      }
    }
    return out;
  })();
`;

// The floor: the same search over the same records in a plain array (names with blanks collapsed,
// lower case, made once; each keystroke only compares), no rendering.
const FLOOR = `
  const [RUNS, WORDS, students] = arguments;
  const keys = students.map((s) => ({
    name: (s.firstName + ' ' + (s.middleName || '') + ' ' + s.lastName).toLowerCase().replace(/\\s+/g, ' '),
    reg: s.registrationNumber.toLowerCase(),
  }));
  const floor = [];
  const matches = [];
  for (let r = 0; r < RUNS; r++)
    for (const word of WORDS)
      for (let n = 1; n <= word.length; n++) {
        const q = word.slice(0, n).toLowerCase().replace(/\\s+/g, ' ');
        const t0 = performance.now();
        let hit = 0;
        for (let i = 0; i < keys.length; i++) if (keys[i].name.includes(q) || keys[i].reg.includes(q)) hit++;
        floor.push(performance.now() - t0);
        matches.push(hit);
      }
  return { floor, matches };
`;

// Opens a tab from the sidebar and times its first painted frame: for the students tab the frame
// holding the screen, and then the frame holding the loaded table; for the floor a tab whose screen
// is only a panel. Each run goes back to the dashboard first, so the screen is created anew. One run
// per call: the driver's script time-out bounds a run, not the sum of all runs on a busy machine.
const TAB_RUN = `
  const [STUDENTS] = arguments;
  ${NEXT_FRAME}
  const sidebar = (label) => [...document.querySelectorAll('nav[aria-label="Main"] button')].find((b) => b.textContent.trim() === label);
  const until = async (test) => { while (!test()) await new Promise((r) => requestAnimationFrame(r)); };
  const screenShown = () => !!document.querySelector('[data-testid="students-screen"]');
  const dataShown = () => (document.body.textContent || '').includes(STUDENTS + ' Total') && !!document.querySelector('[data-testid="students-table"]');
  return (async () => {
    sidebar('Dashboard').click();
    await nextFrame(); await nextFrame();
    let t0 = performance.now();
    sidebar('Students').click();
    const click = performance.now() - t0;
    await until(screenShown);
    const inDocument = performance.now() - t0;
    await nextFrame();
    const screen = performance.now() - t0;
    await until(dataShown);
    await nextFrame();
    const withData = performance.now() - t0;

    sidebar('Dashboard').click();
    await nextFrame(); await nextFrame();
    t0 = performance.now();
    sidebar('School Calendar').click();
    await until(() => (document.querySelector('[data-testid="screen-area"]').textContent || '').includes('not available in this version'));
    await nextFrame();
    const floor = performance.now() - t0;
    return { click, inDocument, screen, withData, floor };
  })();
`;

// Back on the students tab with its table loaded, for the searches.
const STUDENTS_SHOWN = `
  const [STUDENTS] = arguments;
  const sidebar = (label) => [...document.querySelectorAll('nav[aria-label="Main"] button')].find((b) => b.textContent.trim() === label);
  const until = async (test) => { while (!test()) await new Promise((r) => requestAnimationFrame(r)); };
  const dataShown = () => (document.body.textContent || '').includes(STUDENTS + ' Total') && !!document.querySelector('[data-testid="students-table"]');
  return (async () => { sidebar('Students').click(); await until(dataShown); })();
`;

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const p95 = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * 0.95))];
const ms = (x: number) => `${x.toFixed(x < 1 ? 3 : 1)} ms`;

interface BenchStudent {
  firstName: string;
  middleName?: string;
  lastName: string;
  registrationNumber: string;
}

/** Tops the demo school up to STUDENTS with generated admissions, in imports of at most 2,000 rows. */
async function fill(base: string) {
  const { token } = await login(base, DEMO.director);
  const groups = await call<{ data: { classes: { _id: string }[] }[] }>(base, 'GET', '/class?limit=200', { token });
  const classes = groups.body.data.flatMap((g) => g.classes);
  const have = (await call<{ pagination: { totalItems: number } }>(base, 'GET', '/student?limit=1', { token })).body
    .pagination.totalItems;
  const first = ['Ada', 'Chioma', 'Tunde', 'Ngozi', 'Emeka', 'Ifeoma', 'Kelechi', 'Amaka', 'Bisi', 'Obinna'];
  const last = ['Okafor', 'Adamu', 'Eze', 'Obi', 'Nwosu', 'Bello', 'Lawal', 'Danjuma', 'Uzor', 'Sule'];
  for (let done = have; done < STUDENTS;) {
    const rows = Array.from({ length: Math.min(2000, STUDENTS - done) }, (_, i) => {
      const n = done + i;
      return {
        firstName: first[n % 10],
        lastName: `${last[((n / 10) % 10) | 0]}${n}`,
        gender: n % 2 ? 'male' : 'female',
        registrationNumber: `BENCH/${n}`,
        class: classes[n % classes.length]._id,
        address: '1 School Road',
        city: 'Ikeja',
        state: 'Lagos',
        nextOfKinFullname: 'Guardian',
        nextOfKinPhoneNumber: '08030000000',
        nextOfKinRelationship: 'Parent',
      };
    });
    const r = await call(base, 'POST', '/student/bulk-create', { token, body: rows });
    if (r.status !== 200) throw new Error(`bulk admission failed: ${r.status} ${JSON.stringify(r.body).slice(0, 200)}`);
    done += rows.length;
  }
  const all: BenchStudent[] = [];
  for (let page = 1; all.length < STUDENTS; page++) {
    const got = (await call<{ students: BenchStudent[] }>(base, 'GET', `/student?limit=2000&page=${page}`, { token }))
      .body.students;
    if (got.length === 0) break;
    all.push(...got);
  }
  if (all.length !== STUDENTS) throw new Error(`the sandbox holds ${all.length} students, not ${STUDENTS}`);
  return all;
}

async function main() {
  const sandbox = await startSandbox(['--seed', 'demo']);
  let s: Awaited<ReturnType<typeof startSession>> | undefined;
  try {
    let t = Date.now();
    const students = await fill(sandbox.base);
    console.log(`   (filled the sandbox to ${STUDENTS} students in ${((Date.now() - t) / 1000).toFixed(1)} s)`);
    t = Date.now();
    s = await startSession();
    const session = s;
    await s.waitFor('[data-testid="sign-in-screen"]');
    const hooks = await s.driver.evaluate(
      'window.__ZENLORA_AUTOMATION_HOOKS__.setApiBaseUrl(arguments[0]);',
      sandbox.base,
    );
    if (!hooks.ok) throw new Error(hooks.error);
    await s.driver.type(await s.driver.find('input[name="email"]'), DEMO.director);
    await s.driver.type(await s.driver.find('input[name="password"]'), DEMO.password + ENTER);
    await s.waitFor('[data-testid="workspace-layout"]');

    const tabs = { value: { click: [], inDocument: [], screen: [], withData: [], floor: [] } as TabFigures };
    for (let r = 0; r < RUNS; r++) {
      const run = await s.driver.evaluate<{ [K in keyof TabFigures]: number }>(TAB_RUN, STUDENTS);
      if (!run.ok) throw new Error(`tab run ${r + 1}: ${run.error}`);
      for (const k of Object.keys(tabs.value) as (keyof TabFigures)[]) tabs.value[k].push(run.value[k]);
    }
    const shown = await s.driver.evaluate(STUDENTS_SHOWN, STUDENTS);
    if (!shown.ok) throw new Error(shown.error);
    await waitUntil(
      'the loaded directory',
      async () =>
        (await session.driver.execute<string>('return document.body.textContent')).includes(`${STUDENTS} Total`) ||
        undefined,
      60_000,
    );

    // Searches a school office types: a first name, a surname, a registration number.
    const words = ['ada', 'okafor12', 'bench/77'];
    const keys = await s.driver.evaluate<Figures>(KEYSTROKES, RUNS, words);
    if (!keys.ok) throw new Error(keys.error);
    const floor = await s.driver.evaluate<{ floor: number[]; matches: number[] }>(FLOOR, RUNS, words, students);
    if (!floor.ok) throw new Error(floor.error);
    if (keys.value.shownRows.some((n) => n === 0) || floor.value.matches.some((n) => n === 0))
      throw new Error('a keystroke found no student: the searches do not measure a repainted table');

    const commit = median(keys.value.keystrokeCommit);
    const frame = median(keys.value.keystrokeFrame);
    const fl = median(floor.value.floor);
    console.log(
      `   search keystroke, ${STUDENTS} students: ${ms(commit)} to the updated, laid-out table (median of ${keys.value.keystrokeCommit.length}, ` +
        `of which ${ms(median(keys.value.keystrokeScript))} script, ` +
        `p95 ${ms(p95(keys.value.keystrokeCommit))}); ${ms(frame)} to the next painted frame; ` +
        `floor, the same filter over a plain array: ${ms(fl)}; ratio ${(commit / Math.max(fl, 0.001)).toFixed(1)}; ` +
        `goal < ${KEYSTROKE_GOAL_MS} ms to the painted frame: ${frame < KEYSTROKE_GOAL_MS ? 'met' : 'MISSED'}`,
    );
    const tab = median(tabs.value.screen.slice(1));
    const floorTab = median(tabs.value.floor.slice(1));
    console.log(
      `   students tab, first paint of the screen: ${ms(tab)} (median of ${RUNS - 1} warm opens, of which ${ms(median(tabs.value.click.slice(1)))} in the click itself, ` +
        `in the document after ${ms(median(tabs.value.inDocument.slice(1)))}; ` +
        `the first, loading the screen's code: ` +
        `${ms(tabs.value.screen[0])}); with the ${STUDENTS} students loaded: ${ms(median(tabs.value.withData))}; ` +
        `floor, a tab whose screen is a plain panel: ${ms(floorTab)}; ratio ${(tab / Math.max(floorTab, 0.001)).toFixed(2)}; ` +
        `goal < ${TAB_GOAL_MS} ms: ${tab < TAB_GOAL_MS ? 'met' : 'MISSED'}`,
    );
  } finally {
    await s?.stop();
    await sandbox.stop();
  }
}

main().catch((err) => {
  console.error(`   students benchmark failed: ${err instanceof Error ? err.message : String(err)}`);
  process.exit(1);
});
