// Students directory in the real program with 10,000 students on the sandbox (bench/rows/40-students):
//  - the whole list shown: the students tab opened until every student is in the screen and the
//    first page is painted, beside the floor of fetching the same pages with the web view's own
//    fetch and parsing them, no rendering, in the same page right after (alternating); the
//    pages read moments before are forgotten first, so every open reads the server. The first
//    open after sign-in, while the sync prefetch reads the same list, is reported beside it;
//  - one keystroke in the search box to the next painted frame, beside the same keystroke in a
//    box on the same screen that filters nothing (alternating); and the filter's own work beside
//    the same search over a plain array;
//  - the first paint of the screen when its tab opens, beside a tab whose screen is a plain panel;
//  - memory: summed RSS with the dashboard showing (the prefetch done) and with the directory open,
//    3 s and 10 s after its last read.
import { call, DEMO, login, startSandbox } from '../tests/sandbox/harness';
import { sleep, startSession, waitUntil } from '../tests/e2e/harness';
import { rssOf } from './proc';

const STUDENTS = 10_000;
const RUNS = Number(process.env.BENCH_RUNS ?? 7);
const KEYSTROKE_GOAL = 1.3;
const WHOLE_LIST_GOAL = 1.3;
const TAB_GOAL_MS = 100;
const MEMORY_GOAL_MIB = 60;
const ENTER = '\uE007';

interface Figures {
  keystrokeScript: number[];
  keystrokeCommit: number[];
  keystrokeFrame: number[];
  /** To the frame that shows the updated table, which may come after the keystroke's own frame. */
  tableFrame: number[];
  /** The same keystroke in a box that filters nothing, to the next painted frame. */
  plainFrame: number[];
  shownRows: number[];
}

interface TabFigures {
  /** The click's own work: the tab opened, the screen rendered and committed, its effects run. */
  click: number[];
  /** Until the screen is in the document (checked once a frame). */
  inDocument: number[];
  screen: number[];
  withData: number[];
  /** The students tab opened again, its list held from the open before, until it is painted. */
  heldShown: number[];
  floor: number[];
  /** The same pages fetched and parsed by the web view's own fetch, right after. */
  fetchFloor: number[];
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
  // When the screen's markup last changed (the input's value is a property, not markup).
  let changed = 0;
  const watch = new MutationObserver(() => (changed = performance.now()));
  watch.observe(document.querySelector('[data-testid="screen-area"]'), { childList: true, subtree: true, characterData: true, attributes: true });
  // The floor's box: on the same screen, over its corner, outside React; its input does nothing.
  const plain = document.createElement('input');
  plain.type = 'search';
  plain.style.cssText = 'position:fixed;right:8px;bottom:8px;width:160px;z-index:9999';
  plain.addEventListener('input', () => undefined);
  document.body.appendChild(plain);
  const typePlain = (text) => { setValue.call(plain, text); plain.dispatchEvent(new Event('input', { bubbles: true })); };
  return (async () => {
    const out = { keystrokeScript: [], keystrokeCommit: [], keystrokeFrame: [], tableFrame: [], plainFrame: [], shownRows: [] };
    for (let r = 0; r < RUNS; r++) {
      for (const word of WORDS) {
        for (let n = 1; n <= word.length; n++) {
          await nextFrame();
          let t0 = performance.now();
          type(word.slice(0, n));
          out.keystrokeScript.push(performance.now() - t0);
          void document.body.offsetHeight;
          out.keystrokeCommit.push(performance.now() - t0);
          await nextFrame();
          out.keystrokeFrame.push(performance.now() - t0);
          // The table may follow in a later render: the frame after the screen's last change, once
          // it has not changed for two frames (no change at all: the first frame).
          let seen = changed, quiet = 0, tableFrame = performance.now();
          while (quiet < 2) {
            await nextFrame();
            if (changed === seen) quiet++;
            else { seen = changed; quiet = 0; tableFrame = performance.now(); }
          }
          out.tableFrame.push(tableFrame - t0);
          out.shownRows.push(rows());
          t0 = performance.now();
          typePlain(word.slice(0, n));
          void document.body.offsetHeight;
          await nextFrame();
          out.plainFrame.push(performance.now() - t0);
        }
        type('');
        typePlain('');
        // The whole list shown again, before the next word.
        for (let i = 0; i < 4; i++) await nextFrame();
      }
    }
    plain.remove();
    watch.disconnect();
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

// The whole list's floor: the same pages the screen reads (limit 500, the first without page, the
// next until the server's total is reached or a page comes back short), one after the other with
// the web view's own fetch and the signed-in token, each parsed; nothing drawn. Times in ms.
const FETCH_PAGES = `
  const fetchPages = async (base, limit, expected) => {
    const token = window.__ZENLORA_AUTOMATION_HOOKS__.authStore.getState().accessToken;
    const t0 = performance.now();
    let n = 0;
    for (let page = 1; ; page++) {
      const url = base + '/student?limit=' + limit + (page > 1 ? '&page=' + page : '');
      const r = await fetch(url, { headers: { Authorization: 'Bearer ' + token, Accept: 'application/json, text/plain, */*' } });
      const body = JSON.parse(await r.text());
      const got = (body.students || []).length;
      n += got;
      const total = body.pagination && body.pagination.totalItems;
      if (got < limit || (typeof total === 'number' && n >= total)) break;
    }
    if (n !== expected) throw new Error('the floor read ' + n + ' students, not ' + expected);
    return performance.now() - t0;
  };`;

// Opens a tab from the sidebar and times its first painted frame: for the students tab the frame
// holding the screen, and then the frame holding the loaded table; for the floor a tab whose screen
// is only a panel. Each run goes back to the dashboard first, so the screen is created anew. One run
// per call: the driver's script time-out bounds a run, not the sum of all runs on a busy machine.
const TAB_RUN = `
  const [STUDENTS, BASE, LIMIT] = arguments;
  const H = window.__ZENLORA_AUTOMATION_HOOKS__;
  ${NEXT_FRAME}
  ${FETCH_PAGES}
  const sidebar = (label) => [...document.querySelectorAll('nav[aria-label="Main"] button')].find((b) => b.textContent.trim() === label);
  const until = async (test) => { while (!test()) await new Promise((r) => requestAnimationFrame(r)); };
  const screenShown = () => !!document.querySelector('[data-testid="students-screen"]');
  const dataShown = () => (document.body.textContent || '').includes(STUDENTS + ' Total') && !!document.querySelector('[data-testid="students-table"]');
  return (async () => {
    sidebar('Dashboard').click();
    await nextFrame(); await nextFrame();
    // Every open reads the server: nothing read moments ago is taken, no list held from the last
    // open is shown (hooks older builds lack).
    if (H.forgetSharedReads) H.forgetSharedReads();
    if (H.forgetHeldLists) H.forgetHeldLists();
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

    // Back again: the list this open read is held, shown at once and read again behind it.
    sidebar('Dashboard').click();
    await nextFrame(); await nextFrame();
    t0 = performance.now();
    sidebar('Students').click();
    await until(dataShown);
    await nextFrame();
    const heldShown = performance.now() - t0;

    sidebar('Dashboard').click();
    await nextFrame(); await nextFrame();
    t0 = performance.now();
    H.desktopStore.getState().openTab('bench_plain_panel', { title: 'Plain panel' });
    await until(() => (document.querySelector('[data-testid="screen-area"]').textContent || '').includes('not available in this version'));
    await nextFrame();
    const floor = performance.now() - t0;
    const fetchFloor = await fetchPages(BASE, LIMIT, STUDENTS);
    return { click, inDocument, screen, withData, heldShown, floor, fetchFloor };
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
const mean = (xs: number[]) => xs.reduce((a, b) => a + b, 0) / xs.length;
const verdict = (a: number, b: number, goal: number) =>
  `${(a / b).toFixed(2)}x (goal <= ${goal}x, ${a / b <= goal ? 'met' : 'MISSED'})`;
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

/** One admission made elsewhere (another office's program): every page of the list then reads anew,
 *  since each carries the school's count. */
async function admitOne(base: string, n: number) {
  const { token } = await login(base, DEMO.director);
  const groups = await call<{ data: { classes: { _id: string }[] }[] }>(base, 'GET', '/class?limit=200', { token });
  const row = {
    firstName: 'Late',
    lastName: `Admission${n}`,
    gender: 'female',
    registrationNumber: `BENCH/LATE/${n}`,
    class: groups.body.data[0].classes[0]._id,
    address: '1 School Road',
    city: 'Ikeja',
    state: 'Lagos',
    nextOfKinFullname: 'Guardian',
    nextOfKinPhoneNumber: '08030000000',
    nextOfKinRelationship: 'Parent',
  };
  const r = await call(base, 'POST', '/student/bulk-create', { token, body: [row] });
  if (r.status !== 200) throw new Error(`admission failed: ${r.status}`);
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
    // The first open after sign-in, while the sync prefetch reads the same list.
    const firstOpen = await s.driver.evaluate<number>(
      `const [STUDENTS] = arguments;
       ${NEXT_FRAME}
       const sidebar = (label) => [...document.querySelectorAll('nav[aria-label="Main"] button')].find((b) => b.textContent.trim() === label);
       const until = async (test) => { while (!test()) await new Promise((r) => requestAnimationFrame(r)); };
       const dataShown = () => (document.body.textContent || '').includes(STUDENTS + ' Total') && !!document.querySelector('[data-testid="students-table"]');
       return (async () => { const t = performance.now(); sidebar('Students').click(); await until(dataShown); await nextFrame(); return performance.now() - t; })();`,
      STUDENTS,
    );
    if (!firstOpen.ok) throw new Error(`first open: ${firstOpen.error}`);
    // Memory with the dashboard showing, once the sync-down after sign-in has ended.
    await s.driver.evaluate(
      `const sidebar = (label) => [...document.querySelectorAll('nav[aria-label="Main"] button')].find((b) => b.textContent.trim() === label);
       sidebar('Dashboard').click();`,
    );
    await waitUntil(
      'the sync-down after sign-in',
      async () =>
        (await session.driver.execute<boolean>(
          'return !!window.__ZENLORA_AUTOMATION_HOOKS__.schoolStore.getState().lastSyncTime',
        )) || undefined,
      120_000,
    );
    await sleep(3000);
    const dashboardRss = rssOf(s.pid()!);

    const tabs = {
      value: {
        click: [],
        inDocument: [],
        screen: [],
        withData: [],
        heldShown: [],
        floor: [],
        fetchFloor: [],
      } as TabFigures,
    };
    for (let r = 0; r < RUNS; r++) {
      const run = await s.driver.evaluate<{ [K in keyof TabFigures]: number }>(TAB_RUN, STUDENTS, sandbox.base, 500);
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
    await sleep(3000);
    const directoryRssSoon = rssOf(s.pid()!);
    // The offline copy's writes and the collector may still hold the last reads' garbage at 3 s;
    // the directory's own cost is what stays.
    await sleep(7000);
    const directoryRss = rssOf(s.pid()!);

    // Searches a school office types: a first name, a surname, a registration number.
    const words = ['ada', 'okafor12', 'bench/77'];
    const keys = await s.driver.evaluate<Figures>(KEYSTROKES, RUNS, words);
    if (!keys.ok) throw new Error(keys.error);
    const floor = await s.driver.evaluate<{ floor: number[]; matches: number[] }>(FLOOR, RUNS, words, students);
    if (!floor.ok) throw new Error(floor.error);
    if (keys.value.shownRows.some((n) => n === 0) || floor.value.matches.some((n) => n === 0))
      throw new Error('a keystroke found no student: the searches do not measure a repainted table');

    // Last (the school's count changes): the same open after one admission made elsewhere, so no
    // page reads as it did before.
    const changed = { withData: [] as number[], fetchFloor: [] as number[] };
    for (let r = 1; r <= Math.max(3, RUNS - 2); r++) {
      await admitOne(sandbox.base, r);
      const run = await s.driver.evaluate<{ [K in keyof TabFigures]: number }>(
        TAB_RUN,
        STUDENTS + r,
        sandbox.base,
        500,
      );
      if (!run.ok) throw new Error(`changed list run ${r}: ${run.error}`);
      changed.withData.push(run.value.withData);
      changed.fetchFloor.push(run.value.fetchFloor);
    }

    const whole = median(tabs.value.withData.slice(1));
    const fetchFloor = median(tabs.value.fetchFloor.slice(1));
    console.log(
      `   whole list shown, ${STUDENTS} students (tab opened until all are in the screen and the first page is painted), median of ${RUNS - 1}:`,
    );
    console.log(
      `     zenlora directory                      ${ms(whole)}   ${verdict(whole, fetchFloor, WHOLE_LIST_GOAL)}`,
    );
    console.log(`     floor: the same pages by fetch, parsed ${ms(fetchFloor)}`);
    console.log(
      `     first open after sign-in, beside the sync prefetch reading the same list: ${ms(firstOpen.value)} (${(firstOpen.value / fetchFloor).toFixed(2)}x the floor)`,
    );
    console.log(
      `     opened again, the list held from the open before (read again behind it): ${ms(median(tabs.value.heldShown.slice(1)))}`,
    );
    const changedOpen = median(changed.withData);
    console.log(
      `     the list changed since it was last read (one admission elsewhere before each open), median of ${changed.withData.length}: ` +
        `${ms(changedOpen)} against ${ms(median(changed.fetchFloor))} (${(changedOpen / median(changed.fetchFloor)).toFixed(2)}x)`,
    );

    // The page's clock counts whole milliseconds, so one keystroke's figure is a tick or two; the
    // mean of them all is finer than a tick, and the goal is taken on the means.
    const frame = mean(keys.value.keystrokeFrame);
    const plainFrame = mean(keys.value.plainFrame);
    const commit = median(keys.value.keystrokeCommit);
    const fl = median(floor.value.floor);
    console.log(`   search keystroke to the next painted frame, mean of ${keys.value.keystrokeFrame.length}:`);
    console.log(
      `     zenlora directory search box           ${ms(frame)}   ${verdict(frame, plainFrame, KEYSTROKE_GOAL)}`,
    );
    console.log(`     floor: a box on the same screen that filters nothing  ${ms(plainFrame)}`);
    console.log(`     (medians: ${ms(median(keys.value.keystrokeFrame))} and ${ms(median(keys.value.plainFrame))})`);
    console.log(
      `     to the frame showing the updated table: ${ms(median(keys.value.tableFrame))} (p95 ${ms(p95(keys.value.tableFrame))})`,
    );
    console.log(
      `     (${ms(commit)} to the keystroke's render laid out, of which ${ms(median(keys.value.keystrokeScript))} script, p95 ${ms(p95(keys.value.keystrokeCommit))}; ` +
        `the same search over a plain array: ${ms(fl)})`,
    );
    const grown = (directoryRss - dashboardRss) / 1024;
    console.log(`   memory, summed RSS of the program and its WebKit processes:`);
    console.log(
      `     dashboard showing ${(dashboardRss / 1024).toFixed(1)} MiB; directory of ${STUDENTS} open ${(directoryRss / 1024).toFixed(1)} MiB 10 s after its last read: ` +
        `${grown.toFixed(1)} MiB more (goal <= ${MEMORY_GOAL_MIB} MiB, ${grown <= MEMORY_GOAL_MIB ? 'met' : 'MISSED'}); ` +
        `${((directoryRssSoon - dashboardRss) / 1024).toFixed(1)} MiB more at 3 s`,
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
