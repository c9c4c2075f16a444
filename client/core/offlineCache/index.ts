// Local copy of every successful read, so screens keep showing data without a network.
// The memory map answers every read; the database only carries the map across restarts.
// The map holds bodies of its own: put stores a copy and every read hands out a fresh one, so a
// screen that sorts or splices what it was given never changes what the next caller receives.
// A body frozen all the way down (core/frozen) cannot change, so it is kept and handed out as it
// is: a whole list read once costs no copy at all.
import { isDeepFrozen } from '../frozen';

export interface CacheEntry {
  data: unknown;
  /** ISO 8601, UTC, with milliseconds: compares as text in time order. */
  cachedAt: string;
  /** Request path without its query; empty when the caller gave none. */
  endpoint: string;
}

export interface OfflineCache {
  /** Loads the saved copy into memory (once; later calls share the outcome). Never fails. */
  hydrate(): Promise<void>;
  put(key: string, body: unknown, endpoint?: string): void;
  get(key: string): CacheEntry | null;
  /** The body kept under key when it is frozen (so shared as it is, never copied); else undefined. */
  frozenBody(key: string): unknown;
  newestForEndpoint(path: string): CacheEntry | null;
  clearAll(): Promise<void>;
  /** Resolves once every put made so far is in the database, or its write failed. */
  stored(): Promise<void>;
}

export interface OfflineCacheOptions {
  /** The database facility; null means the web view has none. Defaults to the global one. */
  indexedDB?: IDBFactory | null;
  /** Web Storage holding legacy items. Defaults to localStorage. */
  storage?: () => Storage | null | undefined;
  /** Another database name, so measurements never touch the real cache. */
  dbName?: string;
  /** Writes wait until no put came for this long (ms)... */
  writeQuietMs?: number;
  /** ...but no longer than this after the first of them (ms). */
  writeLatestMs?: number;
}

export const WRITE_QUIET_MS = 250;
export const WRITE_LATEST_MS = 2_000;

export const DB_NAME = 'zenlora-offline';
export const DB_VERSION = 1;
export const STORE_NAME = 'entries';
/** Items left in Web Storage by earlier versions; moved into the database and never written. */
export const LEGACY_PREFIX = 'zenlora-cache:';

const cutQuery = (path: string) => {
  const at = path.indexOf('?');
  return at === -1 ? path : path.slice(0, at);
};

function defaultIndexedDB(): IDBFactory | null {
  try {
    return typeof indexedDB === 'undefined' ? null : indexedDB;
  } catch {
    return null;
  }
}

function defaultStorage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

/** Cached bodies are JSON values; a deep copy of one is a structured clone. A frozen body is shared. */
const copyOf = (entry: CacheEntry): CacheEntry =>
  isDeepFrozen(entry.data) ? { ...entry } : { ...entry, data: structuredClone(entry.data) };

function legacyNames(storage: Storage): string[] {
  const names: string[] = [];
  for (let i = 0; i < storage.length; i++) {
    const name = storage.key(i);
    if (name !== null && name.startsWith(LEGACY_PREFIX)) names.push(name);
  }
  return names;
}

export function createOfflineCache(options: OfflineCacheOptions = {}): OfflineCache {
  const memory = new Map<string, CacheEntry>();
  const getStorage = options.storage ?? defaultStorage;
  let opening: Promise<IDBDatabase | null> | null = null;
  let hydrated: Promise<void> | undefined;

  // Opened once, on first need; every later caller shares the outcome.
  function openDb(): Promise<IDBDatabase | null> {
    if (opening) return opening;
    opening = new Promise<IDBDatabase | null>((resolve) => {
      const factory = options.indexedDB !== undefined ? options.indexedDB : defaultIndexedDB();
      if (!factory) {
        resolve(null);
        return;
      }
      const unavailable = (err: unknown) => {
        console.warn('[offlineCache] IndexedDB unavailable, using memory only:', err);
        resolve(null);
      };
      try {
        const req = factory.open(options.dbName ?? DB_NAME, DB_VERSION);
        req.onupgradeneeded = () => {
          const db = req.result;
          if (!db.objectStoreNames.contains(STORE_NAME)) db.createObjectStore(STORE_NAME);
        };
        req.onsuccess = () => resolve(req.result);
        req.onerror = () => unavailable(req.error);
      } catch (err) {
        unavailable(err);
      }
    });
    return opening;
  }

  // One transaction per action. Failures are reported and swallowed: the memory map stays right.
  async function inTransaction(mode: IDBTransactionMode, work: (store: IDBObjectStore) => void): Promise<void> {
    const db = await openDb();
    if (!db) return;
    await new Promise<void>((resolve) => {
      let reported = false;
      const failed = (err: unknown) => {
        if (!reported) console.warn('[offlineCache] IndexedDB transaction failed:', err);
        reported = true;
        resolve();
      };
      try {
        const tx = db.transaction(STORE_NAME, mode);
        tx.oncomplete = () => resolve();
        tx.onerror = () => failed(tx.error);
        tx.onabort = () => failed(tx.error);
        work(tx.objectStore(STORE_NAME));
      } catch (err) {
        failed(err);
      }
    });
  }

  // Storing a record copies it on the page's thread (about 10 ms for a page of 500 students), so
  // writes wait until the puts stop coming (a list read page by page is read first, not slowed
  // page by page), at most WRITE_LATEST_MS; then one key at a time, each once the one before is
  // stored: the screen stays responsive, and the copies on their way to the database never pile
  // up (all of a 10,000-student list's pages at once held some 170 MB more for good).
  // Only the last entry of a key is written. What a closing window still holds is written at once.
  const quietMs = options.writeQuietMs ?? WRITE_QUIET_MS;
  const latestMs = options.writeLatestMs ?? WRITE_LATEST_MS;
  const pending = new Map<string, CacheEntry>();
  let timer: ReturnType<typeof setTimeout> | undefined;
  let firstPendingAt = 0;
  let storing = false;
  const storedWaiters: Array<() => void> = [];
  const nothingWaits = () => pending.size === 0 && !storing;
  function wakeStoredWaiters(): void {
    if (nothingWaits()) for (const wake of storedWaiters.splice(0)) wake();
  }
  function writeNext(): void {
    timer = undefined;
    if (storing) return;
    const next = pending.entries().next();
    if (next.done) return wakeStoredWaiters();
    const [key, entry] = next.value;
    pending.delete(key);
    storing = true;
    void inTransaction('readwrite', (store) => {
      store.put(entry, key);
    }).then(() => {
      storing = false;
      if (pending.size > 0 && timer === undefined) timer = setTimeout(writeNext, 0);
      wakeStoredWaiters();
    });
  }
  function write(key: string, entry: CacheEntry): void {
    const now = Date.now();
    if (pending.size === 0) firstPendingAt = now;
    pending.delete(key);
    pending.set(key, entry);
    clearTimeout(timer);
    timer = setTimeout(writeNext, Math.max(0, Math.min(quietMs, firstPendingAt + latestMs - now)));
  }
  function writeAllNow(): void {
    clearTimeout(timer);
    timer = undefined;
    const batch = [...pending];
    pending.clear();
    if (batch.length > 0)
      void inTransaction('readwrite', (store) => {
        for (const [k, e] of batch) store.put(e, k);
      });
  }
  if (typeof window !== 'undefined') window.addEventListener('pagehide', writeAllNow);

  async function loadDatabase(): Promise<void> {
    const loaded: Array<[string, CacheEntry]> = [];
    await inTransaction('readonly', (store) => {
      // getAllKeys + getAll walk the store in the same key order as a cursor, in two requests
      // instead of one per record.
      if (typeof store.getAll === 'function' && typeof store.getAllKeys === 'function') {
        const keys = store.getAllKeys();
        const values = store.getAll();
        values.onsuccess = () => {
          const k = keys.result;
          const v = values.result as CacheEntry[];
          // Keys are the cache keys, always text.
          for (let i = 0; i < k.length; i++) loaded.push([k[i] as string, v[i]]);
        };
        return;
      }
      const cursorReq = store.openCursor();
      cursorReq.onsuccess = () => {
        const cursor = cursorReq.result;
        if (!cursor) return;
        loaded.push([cursor.key as string, cursor.value as CacheEntry]);
        cursor.continue();
      };
    });
    for (const [key, entry] of loaded) {
      // A put made while the database was loading is newer than the stored copy.
      if (!memory.has(key)) memory.set(key, entry);
    }
  }

  function moveLegacyItems(): void {
    try {
      const storage = getStorage();
      if (!storage) return;
      for (const name of legacyNames(storage)) {
        const text = storage.getItem(name);
        storage.removeItem(name);
        if (!text) continue;
        const key = name.slice(LEGACY_PREFIX.length);
        if (memory.has(key)) continue;
        const entry = JSON.parse(text) as CacheEntry;
        memory.set(key, entry);
        write(key, entry);
      }
    } catch {
      // Items not yet reached stay for the next start.
    }
  }

  return {
    hydrate() {
      hydrated ??= (async () => {
        try {
          await loadDatabase();
        } catch (err) {
          console.warn('[offlineCache] IndexedDB transaction failed:', err);
        }
        moveLegacyItems();
      })();
      return hydrated;
    },

    put(key, body, endpoint = '') {
      let data: unknown;
      try {
        data = isDeepFrozen(body) ? body : structuredClone(body);
      } catch (err) {
        // Not plain data (a screen's own value holding a function): not kept, and the caller's
        // read or write goes on unharmed.
        console.warn('[offlineCache] Not stored, the value cannot be copied:', key, err);
        return;
      }
      const entry: CacheEntry = { data, cachedAt: new Date().toISOString(), endpoint: cutQuery(endpoint) };
      const kept = memory.get(key);
      memory.set(key, entry);
      // The very frozen body kept already (a page read again unchanged): the database holds the same
      // records, or is about to, and copying them there again (10 ms a page, far more for a whole
      // list) would change nothing but the time they were last confirmed.
      if (kept !== undefined && kept.data === data && kept.endpoint === entry.endpoint) return;
      write(key, entry);
    },

    get(key) {
      const entry = memory.get(key);
      return entry ? copyOf(entry) : null;
    },

    frozenBody(key) {
      const data = memory.get(key)?.data;
      return isDeepFrozen(data) ? data : undefined;
    },

    newestForEndpoint(path) {
      const endpoint = cutQuery(path);
      let newest: CacheEntry | null = null;
      for (const entry of memory.values()) {
        if (entry.endpoint === endpoint && (newest === null || entry.cachedAt > newest.cachedAt)) newest = entry;
      }
      return newest && copyOf(newest);
    },

    async clearAll() {
      memory.clear();
      // Writes not yet made would bring back what is cleared (a signed-out school's lists).
      pending.clear();
      clearTimeout(timer);
      timer = undefined;
      wakeStoredWaiters();
      await inTransaction('readwrite', (store) => {
        store.clear();
      });
      try {
        const storage = getStorage();
        if (storage) for (const name of legacyNames(storage)) storage.removeItem(name);
      } catch {
        // Nothing more to do: the legacy items are read only once anyway.
      }
    },

    stored() {
      return nothingWaits() ? Promise.resolve() : new Promise<void>((resolve) => storedWaiters.push(resolve));
    },
  };
}

export const offlineCache: OfflineCache = createOfflineCache();

declare global {
  interface Window {
    /** Present only in automation builds, for benchmarks driven through WebDriver. */
    __ZENLORA_AUTOMATION_HOOKS__?: Record<string, unknown>;
  }
}

if (__ZENLORA_AUTOMATION__ && typeof window !== 'undefined') {
  window.__ZENLORA_AUTOMATION_HOOKS__ = {
    ...window.__ZENLORA_AUTOMATION_HOOKS__,
    offlineCache: { createOfflineCache, DB_VERSION, STORE_NAME },
  };
}
