// Lists asked for one role or one person (the teachers of the school, one teacher's allocations)
// whose offline stand-in is the whole list the sync saved: offline, the whole list's copy is read
// and narrowed here to what was asked for, so it is exact; without that copy the list is not
// saved for offline use. Never another query's copy shown as if it were this one.
import { cacheKey, type QueryParams } from '../../core/apiClient';
import { useLatestLoad } from './latest';
import { loadWholeList, wholeListState, type ListResult, type WholeListState } from './lists';
import { NotSavedOfflineError } from './offlineCopy';
import { useSyncRefresh } from './syncRefresh';

export interface Narrowing<T> {
  /** The parameters of the whole list the sync saves (its prefetch). */
  whole: QueryParams & { limit: number };
  /** Whether an item of the whole list belongs to the narrow one. */
  keep: (item: T) => boolean;
}

export async function loadNarrowedList<T>(
  url: string,
  params: QueryParams & { limit: number },
  pick: (body: unknown) => T[] | undefined,
  narrowing: Narrowing<T>,
  signal?: AbortSignal,
): Promise<ListResult<T>> {
  try {
    const list = await loadWholeList(url, params, pick, signal);
    // The server's own answer is narrowed too: a server that ignores the filter cannot widen it.
    return { ...list, items: list.items.filter(narrowing.keep) };
  } catch (err) {
    if (!(err instanceof NotSavedOfflineError)) throw err;
    const whole = await loadWholeList(url, narrowing.whole, pick, signal);
    return { ...whole, items: whole.items.filter(narrowing.keep), fromOfflineCache: true };
  }
}

/** `useWholeList` for a narrowed list (params null: nothing to ask yet), read again as it is. */
export function useNarrowedList<T>(
  url: string,
  params: (QueryParams & { limit: number }) | null,
  pick: (body: unknown) => T[] | undefined,
  narrowing: Narrowing<T>,
): WholeListState<T> {
  const key = params ? cacheKey(url, params) : null;
  const load = useLatestLoad<ListResult<T>>(key, (signal) => loadNarrowedList(url, params!, pick, narrowing, signal));
  useSyncRefresh(() => void load.reload({ silent: true }), key !== null);
  return wholeListState(load, key);
}
