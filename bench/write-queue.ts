// The write queue in the real web view: how long `run` takes to report a write "saved on this
// computer" when the server cannot be reached, with 1,000 writes already queued. It waits for its
// entry's strictly durable IndexedDB transaction; the floor, measured in the same run, is one bare
// strict put of the same record into a database of its own holding as many records. For reference, the Web Storage save
// the queue used before (the whole list as JSON), which promised nothing after a kill.
import { startSession, waitUntil } from '../tests/e2e/harness';

const QUEUED = Number(process.env.BENCH_QUEUED ?? 1_000);
const RUNS = Number(process.env.BENCH_RUNS ?? 50);

interface Figures {
  run: number[];
  floor: number[];
  webStorage: number[];
  kept: number;
}

const PAGE = `
  const [QUEUED, RUNS] = arguments;
  const H = window.__ZENLORA_AUTOMATION_HOOKS__;
  if (!H || !H.createMutationQueue) throw new Error('the write queue automation hook is missing');
  const queueDb = 'zenlora-write-queue-bench';
  const floorDb = 'zenlora-write-queue-floor';
  const req = (r) => new Promise((res, rej) => { r.onsuccess = () => res(r.result); r.onerror = () => rej(r.error); });
  const done = (tx) => new Promise((res, rej) => { tx.oncomplete = res; tx.onerror = () => rej(tx.error); tx.onabort = () => rej(tx.error); });
  const drop = (name) => new Promise((res) => { const d = indexedDB.deleteDatabase(name); d.onsuccess = d.onerror = d.onblocked = res; });
  // The server cannot be reached: every send fails at once without an answer.
  const offline = { request: () => Promise.reject(Object.assign(new Error('Network Error'), { code: 'ERR_NETWORK' })) };
  const meta = (i) => ({ feature: 'students', operation: 'CREATE', method: 'POST', path: '/student/create',
    payload: { firstName: 'Ada' + i, lastName: 'Obi', registrationNumber: 'BENCH-' + i, gender: 'female', class: 'class-1' } });

  return (async () => {
    await drop(queueDb);
    await drop(floorDb);
    const queue = H.createMutationQueue({ dbName: queueDb });
    await queue.getState().hydrate();
    for (let i = 0; i < QUEUED - 1; i++) queue.getState().addMutation(meta(i));
    await queue.getState().run(meta(QUEUED), offline);

    const run = [];
    for (let r = 0; r < RUNS; r++) {
      const t0 = performance.now();
      const result = await queue.getState().run(meta(QUEUED + r), offline);
      run.push(performance.now() - t0);
      if (!result.pending) throw new Error('a write was not queued');
    }
    const kept = queue.getState().mutations.length;

    const open = indexedDB.open(floorDb, 1);
    open.onupgradeneeded = () => open.result.createObjectStore('mutations');
    const db = await req(open);
    const record = queue.getState().mutations[kept - 1];
    // The same number of records as the queue's database already holds.
    const fill = db.transaction('mutations', 'readwrite');
    queue.getState().mutations.slice(0, QUEUED).forEach((m, i) => fill.objectStore('mutations').put(m, i + 1));
    await done(fill);
    const floor = [];
    for (let r = 0; r < RUNS; r++) {
      const t0 = performance.now();
      const tx = db.transaction('mutations', 'readwrite', { durability: 'strict' });
      tx.objectStore('mutations').put(record, QUEUED + 1 + r);
      await done(tx);
      floor.push(performance.now() - t0);
    }
    db.close();

    const list = queue.getState().mutations;
    const webStorage = [];
    for (let r = 0; r < RUNS; r++) {
      const t0 = performance.now();
      localStorage.setItem('zenlora-write-queue-bench', JSON.stringify({ state: { mutations: list }, version: 0 }));
      webStorage.push(performance.now() - t0);
    }
    localStorage.removeItem('zenlora-write-queue-bench');
    await drop(queueDb);
    await drop(floorDb);
    return { run, floor, webStorage, kept };
  })();
`;

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x: number) => `${x.toFixed(x < 1 ? 3 : 1)} ms`;

async function main() {
  const s = await startSession();
  try {
    await waitUntil(
      'the write queue automation hook',
      async () =>
        (await s.driver.execute<boolean>('return !!(window.__ZENLORA_AUTOMATION_HOOKS__ || {}).createMutationQueue')) ||
        undefined,
      30_000,
    );
    const outcome = await s.driver.evaluate<Figures>(PAGE, QUEUED, RUNS);
    if (!outcome.ok) throw new Error(outcome.error);
    const f = outcome.value;
    if (f.kept !== QUEUED + RUNS) throw new Error(`the queue holds ${f.kept} writes, not ${QUEUED + RUNS}`);
    const run = median(f.run);
    const floor = median(f.floor);
    console.log(
      `   run until "saved on this computer", ${QUEUED} writes queued: ${ms(run)} (median of ${RUNS}); ` +
        `floor, one bare strict IndexedDB put into as many records: ${ms(floor)}; ratio ${(run / floor).toFixed(2)}; ` +
        `(the former Web Storage save of the whole list: ${ms(median(f.webStorage))}, durable only later)`,
    );
  } finally {
    await s.stop();
  }
}

main().catch((err) => {
  console.error(`   write queue benchmark failed: ${err instanceof Error ? err.message : String(err)}`);
  process.exit(1);
});
