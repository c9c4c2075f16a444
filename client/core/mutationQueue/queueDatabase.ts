// The write queue's database, opened and read apart from the queue itself so that the root
// document's first script can begin it: the web view opens a database in another process, and the
// window cannot leave its loading screen before the queue is in memory.
import { aheadOfTime } from '../aheadOfTime';

export const QUEUE_DB_NAME = 'zenlora-write-queue';
export const QUEUE_DB_VERSION = 1;
export const QUEUE_STORE_NAME = 'mutations';

/** The database (null when it cannot be opened) and what it holds, as [queue order, entry] rows. */
export interface QueueRead {
  database: Promise<IDBDatabase | null>;
  rows: Promise<Array<[number, unknown]>>;
}

export function defaultIndexedDB(): IDBFactory | null {
  try {
    return typeof indexedDB === 'undefined' ? null : indexedDB;
  } catch {
    return null;
  }
}

export const done = (tx: IDBTransaction) =>
  new Promise<void>((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error ?? new Error('transaction failed'));
    tx.onabort = () => reject(tx.error ?? new Error('transaction aborted'));
  });

export function openQueueDatabase(factory: IDBFactory | null, name: string): Promise<IDBDatabase | null> {
  if (!factory) return Promise.resolve(null);
  return new Promise((resolve) => {
    const unavailable = (err: unknown) => {
      console.warn('[mutationQueue] IndexedDB unavailable, keeping the queue in Web Storage:', err);
      resolve(null);
    };
    try {
      const req = factory.open(name, QUEUE_DB_VERSION);
      req.onupgradeneeded = () => {
        if (!req.result.objectStoreNames.contains(QUEUE_STORE_NAME)) req.result.createObjectStore(QUEUE_STORE_NAME);
      };
      req.onsuccess = () => {
        const opened = req.result;
        // Never hold up a newer version of the program that needs to upgrade the database.
        opened.onversionchange = () => opened.close();
        resolve(opened);
      };
      req.onerror = () => unavailable(req.error);
    } catch (err) {
      unavailable(err);
    }
  });
}

export async function readQueueRows(database: IDBDatabase): Promise<Array<[number, unknown]>> {
  const tx = database.transaction(QUEUE_STORE_NAME, 'readonly');
  const store = tx.objectStore(QUEUE_STORE_NAME);
  const keys = store.getAllKeys();
  const values = store.getAll();
  await done(tx);
  return keys.result.map((key, i) => [Number(key), values.result[i]]);
}

function readDefault(): QueueRead {
  const database = openQueueDatabase(defaultIndexedDB(), QUEUE_DB_NAME);
  const rows = database.then((d) => (d ? readQueueRows(d) : []));
  // Whoever takes the read hears of a failure; one begun ahead and never taken must not report it.
  rows.catch(() => undefined);
  return { database, rows };
}

const earlyRead = aheadOfTime(readDefault);

/** Opens and reads the default queue database now; the next takeQueueRead is answered by it. */
export const beginReadingQueue = (): void => earlyRead.begin();

/** The read begun earlier, else a new one. Each early read is handed out once. */
export const takeQueueRead = (): QueueRead => earlyRead.take();
