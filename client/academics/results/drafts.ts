// Unsaved score sheets kept on this computer as they are typed, one per allocation, so a closed
// tab, a restart, a crash or a power cut never loses a teacher's scores before "Save Sheet". A
// database of their own, each change in a transaction with strict durability (Web Storage is
// written later, by another process). Dropped when the sheet is saved or the user discards it.
import type { Scores } from './rules';

export const DRAFTS_DB_NAME = 'zenlora-drafts';
export const DRAFTS_STORE = 'scoreSheets';

export interface SheetDraft {
  subjectClassId: string;
  /** The sheet's version the edit started from, and each changed student's scores then. */
  version: string | undefined;
  base: Record<string, Scores>;
  /** Each changed student's scores as typed. */
  scores: Record<string, Scores>;
  /** ISO time of the last keystroke kept. */
  savedAt: string;
  /** The signed-in staff member's `_id`: another's drafts are never shown. */
  owner: string | null;
}

export interface DraftStore {
  get(subjectClassId: string): Promise<SheetDraft | null>;
  /** Resolves once the draft is on disk; a newer put for the same sheet supersedes one still waiting. */
  put(draft: SheetDraft): Promise<void>;
  drop(subjectClassId: string): Promise<void>;
}

const done = (tx: IDBTransaction) =>
  new Promise<void>((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error ?? new Error('transaction failed'));
    tx.onabort = () => reject(tx.error ?? new Error('transaction aborted'));
  });

export function createDraftStore(factory: IDBFactory | null = globalThis.indexedDB ?? null): DraftStore {
  let opening: Promise<IDBDatabase | null> | null = null;
  const open = () =>
    (opening ??= new Promise((resolve) => {
      if (!factory) return resolve(null);
      try {
        const req = factory.open(DRAFTS_DB_NAME, 1);
        req.onupgradeneeded = () => {
          if (!req.result.objectStoreNames.contains(DRAFTS_STORE)) req.result.createObjectStore(DRAFTS_STORE);
        };
        req.onsuccess = () => {
          const db = req.result;
          db.onversionchange = () => db.close();
          resolve(db);
        };
        req.onerror = () => {
          console.warn('[ResultsScreen] Drafts cannot be kept on this computer:', req.error);
          resolve(null);
        };
      } catch (err) {
        console.warn('[ResultsScreen] Drafts cannot be kept on this computer:', err);
        resolve(null);
      }
    }));

  // Writes go one after another, in the order made, so an older draft never lands after a newer one.
  let chain: Promise<unknown> = Promise.resolve();
  const waiting = new Map<string, SheetDraft | null>();
  const write = (id: string, draft: SheetDraft | null) => {
    const first = !waiting.has(id);
    waiting.set(id, draft);
    if (!first) return chain as Promise<void>;
    chain = chain
      .catch(() => undefined)
      .then(async () => {
        const latest = waiting.get(id) ?? null;
        waiting.delete(id);
        const db = await open();
        if (!db) return;
        const tx = db.transaction(DRAFTS_STORE, 'readwrite', { durability: 'strict' });
        const finished = done(tx);
        if (latest) tx.objectStore(DRAFTS_STORE).put(latest, id);
        else tx.objectStore(DRAFTS_STORE).delete(id);
        await finished;
      });
    return chain as Promise<void>;
  };

  return {
    async get(id) {
      await chain.catch(() => undefined);
      if (waiting.has(id)) return waiting.get(id) ?? null;
      const db = await open();
      if (!db) return null;
      const tx = db.transaction(DRAFTS_STORE, 'readonly');
      const req = tx.objectStore(DRAFTS_STORE).get(id);
      await done(tx);
      const found = req.result as SheetDraft | undefined;
      return found && typeof found === 'object' && found.scores && typeof found.scores === 'object' ? found : null;
    },
    put: (draft) => write(draft.subjectClassId, draft),
    drop: (id) => write(id, null),
  };
}

export const sheetDrafts = createDraftStore();
