// The kit's whole-list loader: every screen's lists are read whole (pages joined), offline copies
// checked, late answers dropped.
import axios from 'axios';
import { cacheKey, fetchWholeList, type QueryParams } from '../../core/apiClient';
import { deepFreeze } from '../../core/frozen';
import { offlineCache } from '../../core/offlineCache';
import { useLatestLoad, type LatestLoad } from './latest';
import { NotSavedOfflineError, offlineMarks } from './offlineCopy';
import { useSyncRefresh } from './syncRefresh';

export interface ListResult<T> {
  items: T[];
  /** Served (in part) from the offline copy. */
  fromOfflineCache: boolean;
  cachedAt: string | null;
  /** The first page's body, for fields beside the list. */
  body: unknown;
  /** Shown from the list's own saved copy because the read failed. */
  fromSavedCopy?: boolean;
}

/**
 * Reads a whole list. An offline answer that is another query's copy (another class, date or
 * cycle) fails with NotSavedOfflineError instead of passing for this list.
 */
export async function loadWholeList<T>(
  url: string,
  params: QueryParams & { limit: number },
  pick: (body: unknown) => T[] | undefined,
  signal?: AbortSignal,
): Promise<ListResult<T>> {
  // Offline, a list is shown from its copy at once, not after a network attempt.
  const whole = await fetchWholeList<T>(url, params, pick, { signal, offlineFirst: true });
  const marks = offlineMarks(whole.first);
  if (marks.approximate) throw new NotSavedOfflineError(url);
  return {
    items: whole.items,
    fromOfflineCache: whole.fromOfflineCache || marks.fromOfflineCache,
    cachedAt: marks.cachedAt,
    body: whole.first.data,
  };
}

/**
 * Reads a whole list and keeps it under `savedKey` as the list's own saved copy; when the read
 * fails (the server and the offline cache both, or only part of the list could be read), that
 * copy stands in, marked as an offline copy. Without a copy the read's error stands.
 */
export async function loadWholeListOrSaved<T>(
  url: string,
  params: QueryParams & { limit: number },
  pick: (body: unknown) => T[] | undefined,
  savedKey: string,
  signal?: AbortSignal,
): Promise<ListResult<T>> {
  try {
    const list = await loadWholeList(url, params, pick, signal);
    // Frozen (its pages' records already are), the saved copy is the very list the screen shows:
    // no copy of every record on each load. Read again unchanged (the same records, pages read
    // again keep them), it is the saved copy itself, which the cache then does not write again.
    const before = offlineCache.frozenBody(savedKey);
    const items = Array.isArray(before) && sameRecords(before, list.items) ? (before as T[]) : deepFreeze(list.items);
    offlineCache.put(savedKey, items, url);
    const result = { ...list, items };
    lastSaved.set(savedKey, result);
    return result;
  } catch (err) {
    if (axios.isCancel(err)) throw err;
    const saved = offlineCache.get(savedKey);
    if (!saved || !Array.isArray(saved.data)) throw err;
    return {
      items: saved.data as T[],
      fromOfflineCache: true,
      cachedAt: saved.cachedAt ?? null,
      body: undefined,
      fromSavedCopy: true,
    };
  }
}

// The list each saved copy was last made from in this session.
let lastSaved = new Map<string, ListResult<unknown>>();

/**
 * What loadWholeListOrSaved last gave for `savedKey` in this session, while the saved copy still is
 * that very list (every read saves its list again, so a newer or cleared copy means it is out of
 * date): what a screen can draw at once, before the read it still makes.
 */
export function heldSavedList<T>(savedKey: string): ListResult<T> | undefined {
  const list = lastSaved.get(savedKey);
  return list && offlineCache.frozenBody(savedKey) === list.items ? (list as ListResult<T>) : undefined;
}

// The lists read whole in this session, as last read, by how they were picked and what was asked:
// a screen made anew (its tab active again) shows its list from here at once and reads it again
// behind it. One counts only while the offline cache still holds the very first page it was joined
// from (shown from its saved copy: that copy), so a cleared cache (sign-out) or a newer read of the
// list made elsewhere leaves nothing stale to show.
type Pick = (body: unknown) => unknown[] | undefined;
let held = new WeakMap<Pick, Map<string, ListResult<unknown>>>();

const stillKept = (list: ListResult<unknown>, key: string, savedKey: string | undefined) =>
  list.fromSavedCopy
    ? savedKey !== undefined && offlineCache.frozenBody(savedKey) === list.items
    : list.body !== undefined && offlineCache.frozenBody(key) === list.body;

function holdList<T>(pick: Pick, key: string, savedKey: string | undefined, list: ListResult<T>) {
  if (!stillKept(list, key, savedKey)) return;
  let lists = held.get(pick);
  if (!lists) held.set(pick, (lists = new Map<string, ListResult<unknown>>()));
  lists.set(key, list);
}

function heldList<T>(pick: Pick, key: string, savedKey: string | undefined): ListResult<T> | undefined {
  const lists = held.get(pick);
  const list = lists?.get(key);
  if (!list) return undefined;
  if (stillKept(list, key, savedKey)) return list as ListResult<T>;
  lists!.delete(key);
  return undefined;
}

/** Every list is read before it shows again (the benchmarks' cold opens). */
export const forgetHeldLists = () => {
  held = new WeakMap();
  lastSaved = new Map();
};

/** Every record the very same (frozen) one, in the same order. */
function sameRecords(a: readonly unknown[], b: readonly unknown[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

/** The same list with the same marks. */
const sameList = <T>(a: ListResult<T>, b: ListResult<T>): boolean =>
  a.body === b.body &&
  a.fromOfflineCache === b.fromOfflineCache &&
  a.cachedAt === b.cachedAt &&
  a.fromSavedCopy === b.fromSavedCopy &&
  sameRecords(a.items, b.items);

export interface WholeListOptions {
  /** The list's own saved copy, which stands in when a read fails (see loadWholeListOrSaved). */
  savedKey?: string;
  /** Read again quietly when the connection returns or a replay ends (on unless false). */
  refreshOnSync?: boolean;
}

export interface WholeListState<T> {
  items: T[];
  loading: boolean;
  error: unknown;
  fromOfflineCache: boolean;
  cachedAt: string | null;
  /** Shown from the list's own saved copy because the read failed. */
  fromSavedCopy: boolean;
  /** Offline, and this list was never saved: show the not-saved banner and block saving over it. */
  notSavedOffline: boolean;
  /** The request key (path and params) the items belong to; null before the first answer. */
  loadedFor: string | null;
  /** The key asked for now; a save is safe only while it equals `loadedFor`. */
  currentKey: string | null;
  reload: (options?: { silent?: boolean }) => Promise<void>;
}

/**
 * Loads `url` with `params` whole, again whenever they change (params null: nothing chosen yet),
 * and again quietly when the connection returns or a replay of the queue ends.
 *
 *   const students = useWholeList('/student', { limit: 500 }, (b) => b?.students, { savedKey: 'students_list' });
 */
export function useWholeList<T>(
  url: string,
  params: (QueryParams & { limit: number }) | null,
  pick: (body: unknown) => T[] | undefined,
  options: WholeListOptions = {},
): WholeListState<T> {
  const key = params ? cacheKey(url, params) : null;
  const { savedKey, refreshOnSync = true } = options;
  const load = useLatestLoad<ListResult<T>>(
    key,
    async (signal) => {
      const list = await (savedKey
        ? loadWholeListOrSaved(url, params!, pick, savedKey, signal)
        : loadWholeList(url, params!, pick, signal));
      holdList(pick, key!, savedKey, list);
      return list;
    },
    { held: (forKey) => heldList(pick, forKey, savedKey), same: sameList },
  );
  useSyncRefresh(() => void load.reload({ silent: true }), refreshOnSync && key !== null);
  return wholeListState(load, key);
}

/** What the list hooks give a screen, from their load. */
export function wholeListState<T>(load: LatestLoad<ListResult<T>>, key: string | null): WholeListState<T> {
  const notSavedOffline = load.error instanceof NotSavedOfflineError;
  return {
    items: load.data?.items ?? [],
    loading: load.loading,
    error: notSavedOffline ? null : load.error,
    fromOfflineCache: load.data?.fromOfflineCache ?? false,
    cachedAt: load.data?.cachedAt ?? null,
    fromSavedCopy: load.data?.fromSavedCopy ?? false,
    notSavedOffline,
    loadedFor: load.loadedFor,
    currentKey: key,
    reload: load.reload,
  };
}
