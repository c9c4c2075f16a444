// How the persisted stores (school context, write queue, workspace) save themselves to Web Storage.
// zustand's persist middleware writes {state, version}; this adds the guards a long-lived desktop
// profile needs: a broken item must not break start-up, and a failed save must not break the store.
import { createJSONStorage, type PersistOptions, type PersistStorage, type StorageValue } from 'zustand/middleware';

/** Every persisted store writes version 0 and defines no migration. */
export const PERSIST_VERSION = 0;

function usableLocalStorage(): Storage {
  // Reading the property itself throws where Web Storage is disabled; a null value means absent.
  const storage = window.localStorage;
  if (!storage) throw new Error('Web Storage is not available');
  void storage.length;
  return storage;
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/**
 * JSON storage over localStorage, or undefined when Web Storage is unavailable at creation
 * (zustand then runs the store unsaved and warns naming the item on every change).
 */
export function webStorage<S>(getStorage: () => Storage = usableLocalStorage): PersistStorage<S> | undefined {
  const json = createJSONStorage<S>(getStorage);
  if (!json) return undefined;
  return {
    getItem(name) {
      try {
        const value = json.getItem(name) as StorageValue<S> | null;
        // Not JSON, or JSON of another shape: ignored, the store keeps its initial state.
        if (!isRecord(value) || (value.state !== undefined && !isRecord(value.state))) return null;
        return value;
      } catch {
        return null;
      }
    },
    setItem(name, value) {
      try {
        json.setItem(name, value);
      } catch (err) {
        // Full or revoked storage loses this save only; the state in memory is unaffected.
        console.warn(`[persist] Could not save '${name}' to Web Storage:`, err);
      }
    },
    removeItem(name) {
      try {
        json.removeItem(name);
      } catch {
        // Nothing saved to remove.
      }
    },
  };
}

/**
 * Lays the saved state over the initial one field by field at the top level: a saved field wins,
 * fields saved before they existed keep their initial value, nested records are replaced whole.
 * Operations are never taken from storage.
 */
export function overlaySaved<S extends object>(persisted: unknown, current: S): S {
  if (!isRecord(persisted)) return current;
  const merged = { ...current } as Record<string, unknown>;
  for (const [field, value] of Object.entries(persisted)) {
    if (typeof merged[field] === 'function') continue;
    merged[field] = value;
  }
  return merged as S;
}

/** persist options for one store: its item name and, optionally, the fields it saves. */
export function persistOptions<S extends object, P = S>(
  name: string,
  partialize?: (state: S) => P,
  getStorage?: () => Storage,
): PersistOptions<S, P> {
  return {
    name,
    version: PERSIST_VERSION,
    storage: webStorage<P>(getStorage),
    partialize: partialize ?? ((state: S) => state as unknown as P),
    merge: (persisted, current) => overlaySaved(persisted, current),
  };
}
