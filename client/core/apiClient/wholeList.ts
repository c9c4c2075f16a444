// Lists are read whole. The server pages every list with `page` and `limit`; an answer holding
// exactly `limit` items may have more behind it, so the next pages are read with the same limit
// until one comes back short, and joined. The first page is asked for without `page`, so its
// cache key is the one earlier versions stored and the sync prefetch keeps.
import type { ApiRequest, ApiResponse, QueryParams } from './index';

export interface WholeListOptions {
  signal?: AbortSignal;
  /** Guard against a server that never sends a short page. */
  maxPages?: number;
  /** Pages a screen can show from their offline copies (see the API client's `offlineFirst`). */
  offlineFirst?: boolean;
}

export interface WholeList<T> {
  /** Every page's items, in order. */
  items: T[];
  /** The first page's answer: its body keeps the offline marks and any fields beside the list. */
  first: ApiResponse;
  /** How many pages were read. */
  pages: number;
  /** Whether any page came from the offline cache. */
  fromOfflineCache: boolean;
}

/** Only part of a list could be read: what was read is not shown as the whole list. */
export class IncompleteListError extends Error {
  constructor(
    readonly url: string,
    readonly page: number,
  ) {
    super(`Only part of the list at ${url} could be loaded (page ${page} is missing).`);
    this.name = 'IncompleteListError';
  }
}

interface ListReader {
  request(record: ApiRequest): Promise<ApiResponse>;
  /** The body of the list's first page as last read, if the program holds it. */
  kept?(url: string, params: QueryParams): unknown;
}

type OfflineCopyOf = (response: ApiResponse) => 'exact' | 'approximate' | null;

const idOf = (item: unknown) =>
  typeof item === 'object' && item !== null ? (item as { _id?: unknown })._id : undefined;

/** The server's count of the whole list (`pagination.totalItems`, beside the list or in `data`), if it sent one. */
function totalOf(body: unknown): number | undefined {
  const b = body as { pagination?: unknown; data?: { pagination?: unknown } } | null;
  const p = (b?.pagination ?? (typeof b?.data === 'object' ? b?.data?.pagination : undefined)) as
    { totalItems?: unknown; total?: unknown } | undefined;
  const total = p?.totalItems ?? p?.total;
  return typeof total === 'number' && Number.isInteger(total) && total >= 0 ? total : undefined;
}

/** Page 2 is page 1 again, item for item: the server ignores `page`. */
function repeatsInFull(more: readonly unknown[], first: readonly unknown[]): boolean {
  return more.length === first.length && more.length > 0 && more.every((item, i) => idOf(item) === idOf(first[i]));
}

/** How many times a list that moved while it was read is read again before the read gives up. */
const READS = 3;

/** Pages asked for at once while a counted list is read: fewer than the transport's own limit on
 *  requests in flight, so a screen's other reads still find room beside a long list. */
export const PAGES_AHEAD = 6;

type Attempt<T> = { kind: 'whole'; list: WholeList<T> } | { kind: 'moved'; list: WholeList<T> };

/**
 * Reads the list at url whole. `pick` finds the list in an answer's body (`students`, `data`,
 * `data.data`...); an answer without one counts as an empty page. A failed page fails the whole
 * read, so a half list is never taken for the whole one.
 *
 * A list may change between two page reads: a colleague's admission on a newest-first server
 * shifts every later page by one (page 2 then begins with page 1's last record), a deletion
 * shifts them the other way (one record is never seen, and the server's total changes). Such a
 * read is done again; only page 2 repeating page 1 in full means a server that ignores `page`.
 */
export async function readWholeList<T>(
  client: ListReader,
  offlineCopyOf: OfflineCopyOf,
  url: string,
  params: QueryParams & { limit: number },
  pick: (body: unknown) => T[] | undefined,
  options: WholeListOptions = {},
): Promise<WholeList<T>> {
  const maxPages = options.maxPages ?? 100;
  const get = (query: QueryParams, signal: AbortSignal) =>
    client.request({ method: 'GET', url, params: query, signal, offlineFirst: options.offlineFirst });

  // Each page asked for ahead can be stopped alone (one found to be past the end), and stops with
  // the attempt.
  const getAlone = (query: QueryParams, signal: AbortSignal) => {
    const own = new AbortController();
    const stop = () => own.abort();
    if (signal.aborted) own.abort();
    else signal.addEventListener('abort', stop, { once: true });
    const answer = get(query, own.signal);
    const settled = () => signal.removeEventListener('abort', stop);
    answer.then(settled, settled);
    // Taken (and its failure seen) when its turn comes, or dropped with the read.
    answer.catch(() => undefined);
    return { answer, stop };
  };

  const readOnce = async (signal: AbortSignal): Promise<Attempt<T>> => {
    const ahead = new Map<number, { answer: Promise<ApiResponse>; stop: () => void }>();
    let asked = 1;
    // Pages asked for ahead and not yet answered. Each answer makes room for the next page at
    // once, before the pages before it are taken: the server is kept busy while answers that came
    // together are read. A failed page asks for nothing more (it fails the read when its turn comes).
    let waiting = 0;
    let refill = () => {};
    const askPage = (page: number) => {
      waiting += 1;
      const asking = getAlone({ ...params, page }, signal);
      asking.answer.then(
        () => {
          waiting -= 1;
          refill();
        },
        () => (waiting -= 1),
      );
      ahead.set(page, asking);
    };
    // The list's last read counted more than one page: the pages after the first are asked for
    // with it rather than after it (one round trip less). Page 1's own count then decides which
    // are needed; those past the end are stopped.
    const keptTotal = totalOf(client.kept?.(url, params));
    const firstAnswer = get(params, signal);
    if (keptTotal !== undefined && params.limit > 0) {
      const guess = Math.min(Math.ceil(keptTotal / params.limit), PAGES_AHEAD, maxPages);
      while (asked < guess) askPage((asked += 1));
    }
    const first = await firstAnswer;
    const firstItems = pick(first.data) ?? [];
    const items = [...firstItems];
    const total = totalOf(first.data);
    let fromOfflineCache = offlineCopyOf(first) !== null;
    let pages = 1;
    let last = items.length;
    const seen = new Set<unknown>(items.map(idOf).filter((id) => id !== undefined));
    const result = () => ({ items, first, pages, fromOfflineCache });

    // The pages the server's count says are still to come are asked for ahead, a few at a time,
    // and taken in order: the wait for each answer overlaps the others'. Without a count they are
    // read one by one.
    const lastCounted =
      total !== undefined && params.limit > 0 && total > items.length
        ? Math.min(Math.ceil(total / params.limit), maxPages)
        : 1;
    const askAhead = () => {
      while (asked < lastCounted && waiting < PAGES_AHEAD && !signal.aborted) askPage((asked += 1));
    };
    refill = askAhead;
    const pageAnswer = (page: number) => {
      askAhead();
      const answer = ahead.get(page);
      ahead.delete(page);
      return answer?.answer ?? get({ ...params, page }, signal);
    };
    // Pages asked for with the first that the list no longer has are not waited for.
    const stopUnneeded = () => {
      for (const page of ahead.values()) page.stop();
      ahead.clear();
    };
    if (total !== undefined && params.limit > 0)
      for (const [page, asking] of ahead)
        if (page > lastCounted) {
          asking.stop();
          ahead.delete(page);
        }

    // A full page may have more behind it, unless the server's count says this is all.
    while (last === params.limit && params.limit > 0 && items.length !== total) {
      if (pages >= maxPages) throw new IncompleteListError(url, pages + 1);
      const page = pages + 1;
      const answer = await pageAnswer(page);
      const copy = offlineCopyOf(answer);
      // Offline, a page that was never saved is answered with another query's copy: not this page.
      if (copy === 'approximate') throw new IncompleteListError(url, page);
      const more = pick(answer.data) ?? [];
      if (page === 2 && repeatsInFull(more, firstItems)) {
        // What page 1 holds is all such a server gives, unless it says there is more.
        if (copy !== null || (total !== undefined && total > items.length)) throw new IncompleteListError(url, page);
        break;
      }
      const pageTotal = totalOf(answer.data);
      if (
        (total !== undefined && pageTotal !== undefined && pageTotal !== total) ||
        more.some((m) => seen.has(idOf(m)))
      )
        return { kind: 'moved', list: result() };
      for (const item of more) {
        const id = idOf(item);
        if (id !== undefined) seen.add(id);
      }
      items.push(...more);
      fromOfflineCache ||= copy !== null;
      pages = page;
      last = more.length;
    }
    stopUnneeded();
    // Fewer (or more) records than the server counted: one moved out of reach between two pages.
    if (total !== undefined && items.length !== total) return { kind: 'moved', list: result() };
    return { kind: 'whole', list: result() };
  };

  // An attempt that failed or found the list moving stops the pages it asked for ahead and no
  // longer needs (a whole one has taken every page it asked for); the caller's abort stops all.
  const readAttempt = async () => {
    const own = new AbortController();
    const stop = () => own.abort();
    if (options.signal?.aborted) own.abort();
    options.signal?.addEventListener('abort', stop, { once: true });
    try {
      const read = await readOnce(own.signal);
      if (read.kind === 'moved') own.abort();
      return read;
    } catch (err) {
      own.abort();
      throw err;
    } finally {
      options.signal?.removeEventListener('abort', stop);
    }
  };

  let before: unknown[] | null = null;
  for (let attempt = 1; ; attempt++) {
    const read = await readAttempt();
    if (read.kind === 'whole') return read.list;
    const ids = read.list.items.map(idOf);
    // The same records twice in a row, none repeated: the list holds still, and the server's
    // count is simply not this list's.
    const repeated = new Set(ids).size !== ids.length;
    if (!repeated && before && before.length === ids.length && before.every((id, i) => id === ids[i])) return read.list;
    before = ids;
    if (attempt >= READS) throw new IncompleteListError(url, read.list.pages + 1);
  }
}
