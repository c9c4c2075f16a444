// Lists the server pages (and searches or filters) itself: one page is read at a time, as the user
// pages, and each page is read whole (its records and the server's total). Late answers are dropped
// (an answer for page 2 or for the last search never shows under page 3 or the next search), an
// answer served from the offline cache is marked so the screen shows its offline banner, and an
// offline answer that is another page's or search's copy is never shown as this one.
import { useState } from 'react';
import { apiClient, cacheKey, type QueryParams } from '../../core/apiClient';
import { useLatestLoad } from './latest';
import { NotSavedOfflineError, offlineMarks } from './offlineCopy';
import { useSyncRefresh } from './syncRefresh';

export interface PageOf<T> {
  items: T[];
  /** The server's count over every page. */
  total: number;
}

export interface PagedResult<T> extends PageOf<T> {
  fromOfflineCache: boolean;
  cachedAt: string | null;
}

/** Reads one page. `pick` finds the page's records and total in the answer's body. */
export async function loadPage<T>(
  url: string,
  params: QueryParams,
  pick: (body: unknown) => PageOf<T>,
  signal?: AbortSignal,
): Promise<PagedResult<T>> {
  const response = await apiClient.request({ method: 'GET', url, params, signal });
  const marks = offlineMarks(response);
  if (marks.approximate) throw new NotSavedOfflineError(url);
  return { ...pick(response.data), fromOfflineCache: marks.fromOfflineCache, cachedAt: marks.cachedAt };
}

export interface PagedListState<T> {
  items: T[];
  total: number;
  /** A full load runs (nothing from this key on screen yet). */
  loading: boolean;
  error: unknown;
  fromOfflineCache: boolean;
  cachedAt: string | null;
  /** Offline, and this page was never read online: nothing to show for it. */
  notSavedOffline: boolean;
  reload: (options?: { silent?: boolean }) => Promise<void>;
}

/**
 * Loads the page `params` names, again whenever they change, and quietly again when the connection
 * returns or a replay of the write queue ends. While a page loads, and after a failed load, the
 * total stays the last one the server gave, so the count and the pager do not jump to 0.
 */
export function usePagedList<T>(
  url: string,
  params: QueryParams | null,
  pick: (body: unknown) => PageOf<T>,
): PagedListState<T> {
  const key = params ? cacheKey(url, params) : null;
  const load = useLatestLoad<PagedResult<T>>(key, (signal) => loadPage(url, params!, pick, signal));
  useSyncRefresh(() => void load.reload({ silent: true }), key !== null);
  const notSavedOffline = load.error instanceof NotSavedOfflineError;
  const [lastTotal, setLastTotal] = useState(0);
  const total = load.data?.total;
  if (total !== undefined && total !== lastTotal) setLastTotal(total);
  return {
    items: load.data?.items ?? [],
    total: total ?? lastTotal,
    loading: load.loading,
    error: notSavedOffline ? null : load.error,
    fromOfflineCache: load.data?.fromOfflineCache ?? false,
    cachedAt: load.data?.cachedAt ?? null,
    notSavedOffline,
    reload: load.reload,
  };
}
