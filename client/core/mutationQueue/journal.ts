// Where the write queue keeps its entries on this computer.
//
// A write the screen reports as "saved on this computer" must outlive the program being killed a
// moment later. Web Storage gives no such promise (the web view hands its writes to another process
// and saves them later), so the queue lives in its own database: one record per entry, under a
// number that keeps the queue's order, each change in a transaction with strict durability whose
// completion `run` awaits. The Web Storage item that earlier versions wrote
// (`zenlora-mutation-queue`, {state: {mutations}, version: 0}) is read at start-up, moved into the
// database and then removed; without a database facility it stays the queue's home.
import { PERSIST_VERSION, webStorage } from '../persist';
import {
  defaultIndexedDB,
  done,
  openQueueDatabase,
  QUEUE_DB_NAME,
  QUEUE_STORE_NAME,
  readQueueRows,
  takeQueueRead,
  type QueueRead,
} from './queueDatabase';

export const MUTATION_QUEUE_KEY = 'zenlora-mutation-queue';
export { QUEUE_DB_NAME, QUEUE_DB_VERSION, QUEUE_STORE_NAME } from './queueDatabase';
export const QUEUE_OPEN_LIMIT_MS = 8_000;

export interface JournalOptions {
  /** The database facility; null means the web view has none. Defaults to the global one. */
  indexedDB?: IDBFactory | null;
  /** Web Storage holding the item of earlier versions. Defaults to localStorage. */
  storage?: () => Storage;
  /** Another database name, for measurements. */
  dbName?: string;
  /** How long start-up waits for the database before Web Storage serves instead. */
  openLimitMs?: number;
}

export interface JournalChecks {
  /** Why a saved entry may not be loaded (null: it may); such entries are handed to `setAside`
   *  and dropped from where they were saved. */
  problem(entry: unknown): string | null;
  setAside(entry: unknown, reason: string): void;
}

/** What the journal needs of an entry: a lasting identity. */
interface Entry {
  localId: string;
}

export interface QueueJournal<E extends Entry> {
  /** The saved entries, oldest first, those of the old Web Storage item moved in after them. */
  load(): Promise<E[]>;
  /** Records the change from one list to the next; resolves once it is on disk, rejects when the
   *  disk refused it. Changed entries are new objects, unchanged ones the same, as the store's
   *  updates make them. */
  record(prev: E[], next: E[]): Promise<void>;
}

const MIGRATION_ERROR = "State loaded from storage couldn't be migrated since no migrate function was provided";

export function createQueueJournal<E extends Entry>(
  options: JournalOptions = {},
  checks: JournalChecks = { problem: () => null, setAside: () => undefined },
): QueueJournal<E> {
  /** The entries of a saved list that pass the checks; the others are set aside. */
  const passing = (list: unknown[]): E[] =>
    list.filter((m): m is E => {
      const problem = checks.problem(m);
      if (problem !== null) checks.setAside(m, problem);
      return problem === null;
    });

  type Saved = { state?: { mutations?: unknown }; version?: number };
  const legacy = webStorage<Saved['state']>(options.storage);
  const legacyStorage = options.storage ?? (() => window.localStorage);
  const openLimitMs = options.openLimitMs ?? QUEUE_OPEN_LIMIT_MS;

  /** The entries of the Web Storage item, or [] when it is missing, damaged or of another version. */
  function readLegacy(): E[] {
    const item = legacy?.getItem(MUTATION_QUEUE_KEY) as Saved | null | undefined;
    if (!item) return [];
    if (typeof item.version === 'number' && item.version !== PERSIST_VERSION) {
      console.error(MIGRATION_ERROR);
      return [];
    }
    const list: unknown = item.state?.mutations;
    if (!Array.isArray(list)) return [];
    const kept = passing(list);
    // The item keeps only what passed: what was set aside is not read again at every start.
    if (kept.length !== list.length) saveLegacy(kept);
    return kept;
  }

  // Throws when the item cannot be written (storage full or refused, or none at all): a write
  // queued then is not kept, and its caller must hear so.
  const saveLegacy = (mutations: E[]) => {
    const storage = legacyStorage();
    storage.setItem(MUTATION_QUEUE_KEY, JSON.stringify({ state: { mutations }, version: PERSIST_VERSION }));
  };

  let db: IDBDatabase | null = null;
  /** Database key (queue order) of every entry saved there. */
  const orderOf = new Map<string, number>();
  let lastOrder = 0;
  // Transactions start in the order the changes were made (the database then applies them in that
  // order), and none before the load has read what is there.
  let started: Promise<unknown> = Promise.resolve();

  /** The database opened and read: the read the root document began when this journal uses the
   *  default database, else one of its own. */
  function readDatabase(): QueueRead {
    if (options.indexedDB === undefined && options.dbName === undefined) return takeQueueRead();
    const database = openQueueDatabase(
      options.indexedDB !== undefined ? options.indexedDB : defaultIndexedDB(),
      options.dbName ?? QUEUE_DB_NAME,
    );
    return { database, rows: database.then((d) => (d ? readQueueRows(d) : [])) };
  }

  function write(database: IDBDatabase, work: (store: IDBObjectStore) => void): Promise<void> {
    const tx = database.transaction(QUEUE_STORE_NAME, 'readwrite', { durability: 'strict' });
    const finished = done(tx);
    work(tx.objectStore(QUEUE_STORE_NAME));
    return finished;
  }

  function put(store: IDBObjectStore, entry: E) {
    let order = orderOf.get(entry.localId);
    if (order === undefined) {
      order = ++lastOrder;
      orderOf.set(entry.localId, order);
    }
    store.put(entry, order);
  }

  /** What the database holds, with the Web Storage queue moved in after it; null when the
   *  database cannot serve (Web Storage then does). `late` says the caller stopped waiting. */
  async function loadDatabase(
    fromStorage: E[],
    late: () => boolean,
  ): Promise<{ database: IDBDatabase; entries: E[] } | null> {
    const read = readDatabase();
    const database = await read.database;
    if (!database) return null;
    if (late()) {
      database.close();
      return null;
    }
    let saved: Array<[number, E]>;
    try {
      saved = (await read.rows) as Array<[number, E]>;
    } catch (err) {
      // Unreadable: the entries cannot be trusted to be kept either.
      console.warn('[mutationQueue] IndexedDB unavailable, keeping the queue in Web Storage:', err);
      return null;
    }
    if (late()) return null;
    const refused: number[] = [];
    saved = saved.filter(([order, entry]) => {
      const passes = passing([entry]).length === 1;
      if (!passes) refused.push(order);
      return passes;
    });
    if (refused.length > 0) {
      try {
        await write(database, (store) => refused.forEach((order) => store.delete(order)));
      } catch (err) {
        // Still set aside in memory; the next start checks (and sets aside) them again.
        console.warn('[mutationQueue] Could not remove the set-aside writes from IndexedDB:', err);
      }
      if (late()) return null;
    }
    for (const [order, entry] of saved) {
      orderOf.set(entry.localId, order);
      lastOrder = Math.max(lastOrder, order);
    }
    const moved = fromStorage.filter((m) => !orderOf.has(m.localId));
    const entries = saved.map(([, entry]) => entry);
    if (fromStorage.length > 0) {
      try {
        if (moved.length > 0) await write(database, (store) => moved.forEach((m) => put(store, m)));
      } catch (err) {
        console.warn('[mutationQueue] Could not move the saved queue out of Web Storage:', err);
        return null;
      }
      if (late()) return null;
      // Only once the database holds them: a failed move leaves the item for the next start.
      legacy?.removeItem(MUTATION_QUEUE_KEY);
      entries.push(...moved);
    }
    return { database, entries };
  }

  async function load(): Promise<E[]> {
    const fromStorage = readLegacy();
    // A database that never answers (a stuck storage process) must not keep the window loading:
    // then Web Storage keeps this run's writes, and the next start moves them in after the rest.
    let gaveUp = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const limit = new Promise<null>((resolve) => {
      timer = setTimeout(() => {
        gaveUp = true;
        console.warn(
          `[mutationQueue] IndexedDB did not answer within ${openLimitMs} ms, keeping the queue in Web Storage`,
        );
        resolve(null);
      }, openLimitMs);
    });
    const found = await Promise.race([loadDatabase(fromStorage, () => gaveUp), limit]);
    clearTimeout(timer);
    if (!found) {
      orderOf.clear();
      return fromStorage;
    }
    db = found.database;
    return found.entries;
  }

  let ready = false;
  const loading = load().finally(() => {
    ready = true;
  });
  started = loading.catch(() => undefined);

  return {
    load: () => loading,

    record(prev, next) {
      // The change is worked out now, while the lists are the ones that were changed.
      const before = new Map(prev.map((m) => [m.localId, m]));
      const changed = next.filter((m) => before.get(m.localId) !== m);
      const kept = new Set(next.map((m) => m.localId));
      const gone = prev.filter((m) => !kept.has(m.localId)).map((m) => m.localId);
      const snapshot = next;
      if (changed.length === 0 && gone.length === 0) return Promise.resolve();
      if (ready && !db) {
        // Web Storage writes at once; nothing is gained by waiting.
        try {
          saveLegacy(snapshot);
          return Promise.resolve();
        } catch (err) {
          return Promise.reject(err instanceof Error ? err : new Error(String(err)));
        }
      }

      let finished: Promise<void> = Promise.resolve();
      const turn = started.then(() => {
        if (!db) {
          saveLegacy(snapshot);
          return;
        }
        try {
          finished = write(db, (store) => {
            if (snapshot.length === 0) {
              store.clear();
              orderOf.clear();
              return;
            }
            for (const id of gone) {
              const order = orderOf.get(id);
              if (order !== undefined) store.delete(order);
              orderOf.delete(id);
            }
            for (const entry of changed) put(store, entry);
          });
        } catch (err) {
          finished = Promise.reject(err instanceof Error ? err : new Error(String(err)));
        }
      });
      started = turn.catch(() => undefined);
      return turn.then(() => finished);
    },
  };
}
