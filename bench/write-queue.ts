// The write queue in the real web view: how long `run` takes to report a write "saved on this
// computer" when the server cannot be reached, with 1,000 writes already queued. It waits for its
// entry's strictly durable IndexedDB transaction; the floor, measured in the same run, is one bare
// strict put of the same record into a database of its own holding as many records. For reference, the Web Storage save
// the queue used before (the whole list as JSON), which promised nothing after a kill.
import { benchInPage, fineMs as ms, median } from './in-page';

const QUEUED = Number(process.env.BENCH_QUEUED ?? 1_000);
const RUNS = 50;
const ROUNDS = Number(process.env.BENCH_RUNS ?? 7);

interface Figures {
  run: number[];
  floor: number[];
  webStorage: number[];
  kept: number;
}

const PAGE = `
  const [QUEUED, RUNS, ROUNDS] = arguments;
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

    const open = indexedDB.open(floorDb, 1);
    open.onupgradeneeded = () => open.result.createObjectStore('mutations');
    const db = await req(open);
    const record = queue.getState().mutations[QUEUED - 1];
    // As many records as the queue's database holds.
    const fill = db.transaction('mutations', 'readwrite');
    queue.getState().mutations.forEach((m, i) => fill.objectStore('mutations').put(m, i + 1));
    await done(fill);

    // The clock is coarse (1 ms): each figure is the mean over a round of RUNS in a row, and the
    // rounds of the queue and of the floor take turns, so both meet the same load on the machine.
    const run = [];
    const floor = [];
    for (let round = 0; round < ROUNDS; round++) {
      let t0 = performance.now();
      for (let r = 0; r < RUNS; r++) {
        const result = await queue.getState().run(meta(QUEUED + round * RUNS + r), offline);
        if (!result.pending) throw new Error('a write was not queued');
      }
      run.push((performance.now() - t0) / RUNS);
      t0 = performance.now();
      for (let r = 0; r < RUNS; r++) {
        const tx = db.transaction('mutations', 'readwrite', { durability: 'strict' });
        tx.objectStore('mutations').put(record, QUEUED + 1 + round * RUNS + r);
        await done(tx);
      }
      floor.push((performance.now() - t0) / RUNS);
    }
    db.close();
    const kept = queue.getState().mutations.length;

    const list = queue.getState().mutations;
    const webStorage = [];
    for (let round = 0; round < ROUNDS; round++) {
      const t0 = performance.now();
      for (let r = 0; r < RUNS; r++) {
        localStorage.setItem('zenlora-write-queue-bench', JSON.stringify({ state: { mutations: list }, version: 0 }));
      }
      webStorage.push((performance.now() - t0) / RUNS);
    }
    localStorage.removeItem('zenlora-write-queue-bench');
    await drop(queueDb);
    await drop(floorDb);
    return { run, floor, webStorage, kept };
  })();
`;

benchInPage<Figures>('write queue', 'createMutationQueue', PAGE, [QUEUED, RUNS, ROUNDS], (f) => {
  if (f.kept !== QUEUED + RUNS * ROUNDS)
    throw new Error(`the queue holds ${f.kept} writes, not ${QUEUED + RUNS * ROUNDS}`);
  const run = median(f.run);
  const floor = median(f.floor);
  console.log(
    `   run until "saved on this computer", ${QUEUED} writes queued: ${ms(run)} (median of ${ROUNDS} rounds of ${RUNS}); ` +
      `floor, one bare strict IndexedDB put into as many records: ${ms(floor)}; ratio ${(run / floor).toFixed(2)}; ` +
      `(the former Web Storage save of the whole list: ${ms(median(f.webStorage))}, durable only later)`,
  );
});
