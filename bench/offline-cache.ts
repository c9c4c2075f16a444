// Offline cache in the real web view: hydrate of 10,000 cached entries and newestForEndpoint over
// them, each beside a floor measured in the same run (the raw read of every key and record; the
// same search over a plain array). Run by bench/rows/30-offline-cache through the end-to-end harness.
import { benchInPage, fineMs as ms, median } from './in-page';

const ENTRIES = 10_000;
const RUNS = Number(process.env.BENCH_RUNS ?? 7);
const HYDRATE_GOAL_MS = 150;

interface Figures {
  hydrate: number[];
  rawRead: number[];
  cursorRead: number[];
  newest: number;
  walk: number;
  found: boolean;
  bytes: number;
}

// Runs in the document. Seeds a separate database so the program's own cache is untouched.
const PAGE = `
  const [ENTRIES, RUNS] = arguments;
  const hooks = window.__ZENLORA_AUTOMATION_HOOKS__ && window.__ZENLORA_AUTOMATION_HOOKS__.offlineCache;
  if (!hooks) throw new Error('the automation hook of the offline cache is missing');
  const dbName = 'zenlora-offline-bench';
  const req = (r) => new Promise((res, rej) => { r.onsuccess = () => res(r.result); r.onerror = () => rej(r.error); });
  const done = (tx) => new Promise((res, rej) => { tx.oncomplete = res; tx.onerror = () => rej(tx.error); tx.onabort = () => rej(tx.error); });
  const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];

  return (async () => {
    await new Promise((res) => { const d = indexedDB.deleteDatabase(dbName); d.onsuccess = d.onerror = d.onblocked = res; });
    const open = indexedDB.open(dbName, hooks.DB_VERSION);
    open.onupgradeneeded = () => open.result.createObjectStore(hooks.STORE_NAME);
    const db = await req(open);
    // Bodies shaped like list answers: a page of five records under data.data.
    const tx = db.transaction(hooks.STORE_NAME, 'readwrite');
    const store = tx.objectStore(hooks.STORE_NAME);
    const base = Date.parse('2026-01-05T08:00:00.000Z');
    let bytes = 0;
    for (let i = 0; i < ENTRIES; i++) {
      const endpoint = '/endpoint-' + (i % 40);
      const rows = [];
      for (let r = 0; r < 5; r++) rows.push({ _id: 'id-' + i + '-' + r, firstName: 'Ada', surname: 'Obi', classCode: 'JSS 1', status: 'active', amount: i * 10 + r });
      const entry = { data: { message: 'ok', data: { data: rows, page: i, limit: 5, total: ENTRIES } }, cachedAt: new Date(base + i).toISOString(), endpoint };
      if (i === 0) bytes = JSON.stringify(entry).length;
      store.put(entry, endpoint + ':' + JSON.stringify({ page: i, limit: 5 }));
    }
    await done(tx);

    // Floors: the least any hydrate must read (every key and every record), and, for reference,
    // the same read record by record with a cursor.
    const rawRead = [];
    const cursorRead = [];
    for (let r = 0; r < RUNS; r++) {
      let t0 = performance.now();
      const d = await req(indexedDB.open(dbName, hooks.DB_VERSION));
      let t = d.transaction(hooks.STORE_NAME, 'readonly');
      await Promise.all([req(t.objectStore(hooks.STORE_NAME).getAllKeys()), req(t.objectStore(hooks.STORE_NAME).getAll())]);
      rawRead.push(performance.now() - t0);
      t0 = performance.now();
      t = d.transaction(hooks.STORE_NAME, 'readonly');
      await new Promise((res, rej) => {
        const c = t.objectStore(hooks.STORE_NAME).openCursor();
        c.onerror = () => rej(c.error);
        c.onsuccess = () => { if (c.result) c.result.continue(); else res(); };
      });
      cursorRead.push(performance.now() - t0);
      d.close();
    }

    const hydrate = [];
    let cache;
    for (let r = 0; r < RUNS; r++) {
      cache = hooks.createOfflineCache({ dbName });
      const t0 = performance.now();
      await cache.hydrate();
      hydrate.push(performance.now() - t0);
    }
    const found = !!cache.get('/endpoint-7:' + JSON.stringify({ page: 7, limit: 5 }));

    const CALLS = 200;
    let t0 = performance.now();
    let newest = null;
    for (let c = 0; c < CALLS; c++) newest = cache.newestForEndpoint('/endpoint-' + (c % 40) + '?page=2');
    const newestMs = (performance.now() - t0) / CALLS;
    const expectedNewest = newest && newest.cachedAt === new Date(base + ENTRIES - 40 + (CALLS - 1) % 40).toISOString();

    // Floor: the same search over a plain array of the same entries.
    const all = [];
    for (let i = 0; i < ENTRIES; i++) all.push(cache.get('/endpoint-' + (i % 40) + ':' + JSON.stringify({ page: i, limit: 5 })));
    const walk = (ep) => {
      let best = null;
      for (let i = 0; i < all.length; i++) { const e = all[i]; if (e.endpoint === ep && (best === null || e.cachedAt > best.cachedAt)) best = e; }
      return best;
    };
    t0 = performance.now();
    let hits = 0;
    for (let c = 0; c < CALLS; c++) if (walk('/endpoint-' + (c % 40))) hits++;
    const walkMs = (performance.now() - t0) / CALLS;

    await new Promise((res) => { const d = indexedDB.deleteDatabase(dbName); d.onsuccess = d.onerror = d.onblocked = res; });
    return { hydrate, rawRead, cursorRead, newest: newestMs, walk: walkMs, found: found && expectedNewest && hits > 0, bytes };
  })();
`;

benchInPage<Figures>('offline cache', 'offlineCache', PAGE, [ENTRIES, RUNS], (f) => {
  if (!f.found) throw new Error('the hydrated cache does not hold the seeded entries');
  const hydrate = median(f.hydrate);
  const raw = median(f.rawRead);
  console.log(
    `   hydrate, ${ENTRIES} entries (~${f.bytes} bytes each): ${ms(hydrate)} (median of ${RUNS}); ` +
      `floor, raw read of all keys and records: ${ms(raw)}; ratio ${(hydrate / raw).toFixed(2)}; ` +
      `(record-by-record cursor: ${ms(median(f.cursorRead))}); ` +
      `goal < ${HYDRATE_GOAL_MS} ms: ${hydrate < HYDRATE_GOAL_MS ? 'met' : 'MISSED'}`,
  );
  console.log(
    `   newestForEndpoint over ${ENTRIES} entries: ${ms(f.newest)} per call; ` +
      `floor, the same search over a plain array: ${ms(f.walk)}; ratio ${(f.newest / f.walk).toFixed(2)}`,
  );
});
