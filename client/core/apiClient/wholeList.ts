// Lists are read whole. The server pages every list with `page` and `limit`; an answer holding
// exactly `limit` items may have more behind it, so the next pages are read with the same limit
// until one comes back short, and joined. The first page is asked for without `page`, so its
// cache key is the one earlier versions stored and the sync prefetch keeps.
import type { ApiRequest, ApiResponse, QueryParams } from './index';

export interface WholeListOptions {
  signal?: AbortSignal;
  /** Guard against a server that never sends a short page. */
  maxPages?: number;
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
}

type OfflineCopyOf = (response: ApiResponse) => 'exact' | 'approximate' | null;

const idOf = (item: unknown) =>
  typeof item === 'object' && item !== null ? (item as { _id?: unknown })._id : undefined;

/**
 * Reads the list at url whole. `pick` finds the list in an answer's body (`students`, `data`,
 * `data.data`...); an answer without one counts as an empty page. A failed page fails the whole
 * read, so a half list is never taken for the whole one.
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
  const get = (query: QueryParams) => client.request({ method: 'GET', url, params: query, signal: options.signal });

  const first = await get(params);
  const items = [...(pick(first.data) ?? [])];
  let fromOfflineCache = offlineCopyOf(first) !== null;
  let pages = 1;
  let last = items.length;
  const seen = new Set<unknown>(items.map(idOf).filter((id) => id !== undefined));

  while (last === params.limit && params.limit > 0) {
    if (pages >= maxPages) throw new IncompleteListError(url, pages + 1);
    const page = pages + 1;
    const answer = await get({ ...params, page });
    const copy = offlineCopyOf(answer);
    // Offline, a page that was never saved is answered with another query's copy: not this page.
    if (copy === 'approximate') throw new IncompleteListError(url, page);
    const more = pick(answer.data) ?? [];
    // A server that ignores `page` sends the first page again: what we have is all it will give.
    if (more.length > 0 && seen.has(idOf(more[0]))) {
      if (copy !== null) throw new IncompleteListError(url, page);
      break;
    }
    for (const item of more) {
      const id = idOf(item);
      if (id !== undefined) seen.add(id);
    }
    items.push(...more);
    fromOfflineCache ||= copy !== null;
    pages = page;
    last = more.length;
  }
  return { items, first, pages, fromOfflineCache };
}
