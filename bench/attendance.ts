// The register in the real program (bench/rows/46-attendance): the teacher, signed in online once
// and then cut off from the server, opens the register of a class of 60 students for a day never
// opened, so it is drawn up from the whole kept student list. Measured from the tab being opened
// (from the dashboard) to the next painted frame whose register fills what the window shows (all
// 60 students, or the rows drawn reach below the window's lower edge; a long class brings its
// other rows right after that frame, timed apart as "every one of the rows"), beside the same for
// a tab whose screen is a plain panel (alternating). Each open is a day of its own, so none is
// answered from a copy of the register itself. A third series opens it with nothing held from an
// earlier open, so the kept list is read again first.
import { call, DEMO, login, startSandbox } from '../tests/sandbox/harness';
import { sleep, startSession, waitUntil } from '../tests/e2e/harness';

const RUNS = Number(process.env.BENCH_RUNS ?? 7) * 2;
const GOAL = 1.5;
const CLASS_SIZE = 60;
const ENTER = '\uE007';

// One open: from the dashboard, the tab opened, until `shown()` holds, then the next painted frame.
const OPEN = `
  const [KIND, CLASS_ID, DATE, SIZE] = arguments;
  const H = window.__ZENLORA_AUTOMATION_HOOKS__;
  const nextFrame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  const until = async (test) => { while (!test()) await new Promise((r) => requestAnimationFrame(r)); };
  const area = () => document.querySelector('[data-testid="screen-area"]');
  const rows = () => document.querySelectorAll('[data-testid="attendance-register"] [role="row"][data-student]');
  let drawn = 0;
  const shown = KIND !== 'plain'
    ? () => (drawn = rows().length) > 0
    : () => (area().textContent || '').includes('not available in this version');
  return (async () => {
    const store = H.desktopStore.getState();
    store.setActiveTab('dashboard');
    for (const t of store.openTabs) if (t.id !== 'dashboard') H.desktopStore.getState().closeTab(t.id);
    // Cold: nothing read before is held, so the kept student list is read again before it shows.
    if (KIND === 'cold') H.forgetHeldLists();
    await nextFrame(); await nextFrame();
    const t0 = performance.now();
    if (KIND !== 'plain') H.desktopStore.getState().openTab('attendance', { title: 'Attendance', params: { classId: CLASS_ID, date: DATE } });
    else H.desktopStore.getState().openTab('bench_plain_panel', { title: 'Plain panel' });
    await until(shown);
    await nextFrame();
    let painted = performance.now() - t0;
    if (KIND !== 'plain') {
      // What the window showed in that frame was complete: every student, or the rows drawn then
      // reached past the window's lower edge (looked at after the frame, so not timed). Else the
      // time is the one with every row.
      if (drawn === SIZE) return [painted, painted];
      const full = rows()[drawn - 1].getBoundingClientRect().top >= innerHeight;
      await until(() => rows().length === SIZE);
      await nextFrame();
      if (!full) painted = performance.now() - t0;
    }
    return [painted, performance.now() - t0];
  })();
`;

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x: number) => `${x.toFixed(x < 1 ? 3 : 1)} ms`;

/** One of the demo teacher's classes, topped up to CLASS_SIZE active students. */
async function bigClass(base: string): Promise<string> {
  const teacher = (await login(base, DEMO.teacher)).token;
  const director = (await login(base, DEMO.director)).token;
  const mine = (await call<{ data: Array<{ _id: string }> }>(base, 'GET', '/attendance/my-classes', { token: teacher }))
    .body.data;
  const classId = mine[0]._id;
  const roster = async () =>
    (
      await call<{ data: { students: unknown[] } }>(
        base,
        'GET',
        `/attendance/register?classId=${classId}&date=2025-10-01`,
        { token: teacher },
      )
    ).body.data.students.length;
  const have = await roster();
  const rows = Array.from({ length: CLASS_SIZE - have }, (_, i) => ({
    firstName: 'Bench',
    lastName: `Pupil${i}`,
    registrationNumber: `BENCH/REGISTER/${i}`,
    class: classId,
  }));
  if (rows.length > 0) {
    const r = await call(base, 'POST', '/student/bulk-create', { token: director, body: { students: rows } });
    if (r.status !== 200) throw new Error(`admission failed: ${r.status}`);
  }
  if ((await roster()) !== CLASS_SIZE) throw new Error(`the class does not hold ${CLASS_SIZE} students`);
  return classId;
}

async function main() {
  const sandbox = await startSandbox(['--seed', 'demo']);
  let s: Awaited<ReturnType<typeof startSession>> | undefined;
  try {
    const classId = await bigClass(sandbox.base);
    s = await startSession();
    const session = s;
    const ev = async <T>(body: string, ...args: unknown[]) => {
      const r = await session.driver.evaluate<T>(body, ...args);
      if (!r.ok) throw new Error(r.error);
      return r.value;
    };
    await s.waitFor('[data-testid="sign-in-screen"]');
    await ev('window.__ZENLORA_AUTOMATION_HOOKS__.setApiBaseUrl(arguments[0]);', sandbox.base);
    await s.driver.type(await s.driver.find('input[name="email"]'), DEMO.teacher);
    await s.driver.type(await s.driver.find('input[name="password"]'), DEMO.password + ENTER);
    await s.waitFor('[data-testid="workspace-layout"]');
    await waitUntil(
      'the kept student list',
      () =>
        ev<boolean>(
          `const C = window.__ZENLORA_AUTOMATION_HOOKS__.offlineCache;
           return !!(C.newestForEndpoint('/student') && C.newestForEndpoint('/attendance/my-classes'));`,
        ).then((ok) => ok || undefined),
      30_000,
    );
    await sleep(1_000);
    // Cut off: the address goes nowhere.
    await ev('window.__ZENLORA_AUTOMATION_HOOKS__.setApiBaseUrl(arguments[0]);', 'http://127.0.0.1:9/api/v1');

    const times = { register: [] as number[], plain: [] as number[], cold: [] as number[] };
    const whole: number[] = [];
    const orders = [
      ['register', 'plain', 'cold'],
      ['plain', 'cold', 'register'],
      ['cold', 'register', 'plain'],
    ] as const;
    const day = (n: number) => new Date(Date.UTC(2025, 9, 1 + n)).toISOString().slice(0, 10);
    for (let r = 0; r < RUNS; r++)
      for (const kind of orders[r % 3]) {
        const [painted, all] = await ev<[number, number]>(OPEN, kind, classId, day(r), CLASS_SIZE);
        times[kind].push(painted);
        if (kind === 'register') whole.push(all);
      }
    // The first open of each loads its code: left out.
    const reg = median(times.register.slice(1));
    const plain = median(times.plain.slice(1));
    const cold = median(times.cold.slice(1));
    console.log(`   register of ${CLASS_SIZE} students opened offline, tab to painted, median of ${RUNS - 1}:`);
    console.log(
      `     register ${ms(reg)}; ${(reg / plain).toFixed(2)}x (goal <= ${GOAL}x, ${reg / plain <= GOAL ? 'met' : 'MISSED'}); first open ${ms(times.register[0])}`,
    );
    console.log(`     floor: a tab whose screen is a plain panel  ${ms(plain)}`);
    console.log(`     every one of the ${CLASS_SIZE} rows in the page and painted  ${ms(median(whole.slice(1)))}`);
    console.log(
      `     the same with nothing held from an earlier open (the kept list read again)  ${ms(cold)}; ${(cold / plain).toFixed(2)}x`,
    );
  } finally {
    await s?.stop();
    await sandbox.stop();
  }
}

main().catch((err: unknown) => {
  console.error(err);
  process.exit(1);
});
