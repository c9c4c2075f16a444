// The kit's whole-list loader: every screen's lists are read whole (pages joined), offline copies
// checked, late answers dropped.
import { cacheKey, fetchWholeList, type QueryParams } from '../../core/apiClient';
import { useLatestLoad } from './latest';
import { NotSavedOfflineError, offlineMarks } from './offlineCopy';

export interface ListResult<T> {
  items: T[];
  /** Served (in part) from the offline copy. */
  fromOfflineCache: boolean;
  cachedAt: string | null;
  /** The first page's body, for fields beside the list. */
  body: unknown;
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
  const whole = await fetchWholeList<T>(url, params, pick, { signal });
  const marks = offlineMarks(whole.first);
  if (marks.approximate) throw new NotSavedOfflineError(url);
  return {
    items: whole.items,
    fromOfflineCache: whole.fromOfflineCache || marks.fromOfflineCache,
    cachedAt: marks.cachedAt,
    body: whole.first.data,
  };
}

export interface WholeListState<T> {
  items: T[];
  loading: boolean;
  error: unknown;
  fromOfflineCache: boolean;
  cachedAt: string | null;
  /** Offline, and this list was never saved: show the not-saved banner and block saving over it. */
  notSavedOffline: boolean;
  /** The request key (path and params) the items belong to; null before the first answer. */
  loadedFor: string | null;
  /** The key asked for now; a save is safe only while it equals `loadedFor`. */
  currentKey: string | null;
  reload: (options?: { silent?: boolean }) => Promise<void>;
}

/**
 * Loads `url` with `params` whole, again whenever they change (params null: nothing chosen yet).
 *
 *   const students = useWholeList('/student', { limit: 500 }, (b) => b?.students);
 */
export function useWholeList<T>(
  url: string,
  params: (QueryParams & { limit: number }) | null,
  pick: (body: unknown) => T[] | undefined,
): WholeListState<T> {
  const key = params ? cacheKey(url, params) : null;
  const load = useLatestLoad<ListResult<T>>(key, (signal) => loadWholeList(url, params!, pick, signal));
  const notSavedOffline = load.error instanceof NotSavedOfflineError;
  return {
    items: load.data?.items ?? [],
    loading: load.loading,
    error: notSavedOffline ? null : load.error,
    fromOfflineCache: load.data?.fromOfflineCache ?? false,
    cachedAt: load.data?.cachedAt ?? null,
    notSavedOffline,
    loadedFor: load.loadedFor,
    currentKey: key,
    reload: load.reload,
  };
}
