import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { waitFor } from '@testing-library/dom';
import { nativeFetch } from '../native/http';
import { authStore } from '../authStore';
import { offlineCache } from '../offlineCache';
import { schoolStore } from '../schoolStore';
import { API_BASE_URL, cacheKey, fetchWholeList, IncompleteListError } from './index';
import { PAGES_AHEAD } from './wholeList';
import {
  heldAnswer,
  installFakeHost,
  removeFakeHost,
  unreachable,
  type FakeAnswer,
  type SentRequest,
} from './fakeHost';

vi.mock('../native/http', () => ({ nativeFetch: vi.fn() }));

const LIMIT = 500;
const students = (n: number) => Array.from({ length: n }, (_, i) => ({ _id: `s${i + 1}` }));
const pick = (body: { students?: { _id: string }[] }) => body?.students;

/** A server holding `all`, paging it as the school API does; `failPage` answers that page with a 500. */
function pagingServer(all: { _id: string }[], failPage?: number, ignorePage = false) {
  return (r: SentRequest): FakeAnswer => {
    const query = new URL(r.url).searchParams;
    const page = ignorePage ? 1 : Number(query.get('page') ?? 1);
    const limit = Number(query.get('limit'));
    if (page === failPage) return { status: 500, body: { message: 'boom' } };
    return { status: 200, body: { students: all.slice((page - 1) * limit, page * limit) } };
  };
}

let route: (r: SentRequest) => FakeAnswer | Promise<FakeAnswer>;
let sent: SentRequest[];
beforeEach(async () => {
  sent = installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, (r) => route(r));
  authStore.setState({ accessToken: 'a', refreshToken: 'r', isAuthenticated: true });
  schoolStore.setState({ isOfflineMode: false });
  await offlineCache.clearAll();
});
afterEach(() => removeFakeHost());

const pagesAsked = () => sent.map((r) => new URL(r.url).searchParams.get('page'));

describe('fetchWholeList', () => {
  it.each([
    ['a short first page', 37, [null]],
    ['exactly one full page', 500, [null, '2']],
    ['1,001 items', 1001, [null, '2', '3']],
  ])('%s: reads pages until one comes back short, and joins them', async (_name, count, pages) => {
    route = pagingServer(students(count));
    const list = await fetchWholeList('/student', { limit: LIMIT }, pick);
    expect(list.items.map((s) => s._id)).toEqual(students(count).map((s) => s._id));
    expect(pagesAsked()).toEqual(pages);
    expect(list).toMatchObject({ pages: pages.length, fromOfflineCache: false });
    // The first page keeps the cache key that the prefetch and earlier versions use.
    expect(offlineCache.get(cacheKey('/student', { limit: LIMIT }))?.data).toMatchObject({
      students: { length: Math.min(count, LIMIT) },
    });
  });

  it('a failure on the second page fails the whole read', async () => {
    route = pagingServer(students(1001), 2);
    await expect(fetchWholeList('/student', { limit: LIMIT }, pick)).rejects.toMatchObject({
      response: { status: 500 },
    });
  });

  it('offline, the saved pages are joined; a page never saved is not replaced by another page', async () => {
    route = pagingServer(students(1001));
    await fetchWholeList('/student', { limit: LIMIT }, pick);
    route = () => unreachable();
    const offline = await fetchWholeList('/student', { limit: LIMIT }, pick);
    expect(offline).toMatchObject({ fromOfflineCache: true, pages: 3 });
    expect(offline.items).toHaveLength(1001);

    // Only the first page of a longer list was saved: the rest must not be made up from it.
    await offlineCache.clearAll();
    offlineCache.put(cacheKey('/student', { limit: LIMIT }), { students: students(500) }, '/student');
    await expect(fetchWholeList('/student', { limit: LIMIT }, pick)).rejects.toBeInstanceOf(IncompleteListError);
  });

  it('a server that ignores page is read once, without repeating its items', async () => {
    route = pagingServer(students(500), undefined, true);
    const list = await fetchWholeList('/student', { limit: LIMIT }, pick);
    expect(list.items).toHaveLength(500);
    expect(pagesAsked()).toEqual([null, '2']);
  });
});

/**
 * A newest-first server with the school API's `pagination` figures. `between` runs after each
 * page it answers (a colleague admitting or deleting a student while the list is being read).
 */
function newestFirst(all: { _id: string }[], between: (page: number) => void, totals = true) {
  return (r: SentRequest): FakeAnswer => {
    const query = new URL(r.url).searchParams;
    const page = Number(query.get('page') ?? 1);
    const limit = Number(query.get('limit'));
    const body = {
      students: all.slice((page - 1) * limit, page * limit),
      ...(totals
        ? { pagination: { page, limit, totalItems: all.length, totalPages: Math.ceil(all.length / limit) } }
        : {}),
    };
    between(page);
    return { status: 200, body };
  };
}

describe('fetchWholeList on a list that changes while it is read', () => {
  const ids = (list: { items: { _id: string }[] }) => list.items.map((s) => s._id);
  const school = () => students(1200).reverse(); // s1200 first: newest first

  it.each([
    // Counted, the pages after the first are asked for together (read again, with the first:
    // the first read counted them).
    ['with pagination totals', true, [null, '2', '3', null, '2', '3']],
    ['without them', false, [null, '2', null, '2', '3']],
  ])(
    'an admission between two pages shifts every page by one: read again, never taken as the whole list (%s)',
    async (_, totals, asked) => {
      const all = school();
      let admitted = false;
      route = newestFirst(
        all,
        (page) => {
          if (page === 1 && !admitted) {
            admitted = true;
            all.unshift({ _id: 'new' });
          }
        },
        totals,
      );
      const list = await fetchWholeList('/student', { limit: LIMIT }, pick);
      expect(list.items).toHaveLength(1201);
      expect(new Set(ids(list)).size).toBe(1201);
      expect(ids(list)[0]).toBe('new');
      // Read once in part, then whole.
      expect(pagesAsked()).toEqual(asked);
    },
  );

  it("a deletion between two pages is seen in the server's total, and the list is read again", async () => {
    const all = school();
    let deleted = false;
    route = newestFirst(all, (page) => {
      if (page === 1 && !deleted) {
        deleted = true;
        all.splice(3, 1); // s1197, on page 1
      }
    });
    const list = await fetchWholeList('/student', { limit: LIMIT }, pick);
    expect(ids(list)).toEqual(all.map((s) => s._id));
    expect(list.items).toHaveLength(1199);
  });

  it('a list that never holds still fails as incomplete rather than showing a part of it', async () => {
    const all = school();
    let n = 0;
    route = newestFirst(all, () => all.unshift({ _id: `new${++n}` }));
    await expect(fetchWholeList('/student', { limit: LIMIT }, pick)).rejects.toBeInstanceOf(IncompleteListError);
  });

  it('a total that is not the count of the list (the same records twice) does not stop the list loading', async () => {
    const paged = pagingServer(students(700));
    route = (r) => {
      const answer = paged(r);
      return { ...answer, body: { ...(answer.body as object), pagination: { totalItems: 9 } } };
    };
    const list = await fetchWholeList('/student', { limit: LIMIT }, pick);
    expect(list.items).toHaveLength(700);
  });

  it('a server that ignores page but counts more than one page is incomplete, not whole', async () => {
    route = () => ({ status: 200, body: { students: students(500), pagination: { totalItems: 800 } } });
    await expect(fetchWholeList('/student', { limit: LIMIT }, pick)).rejects.toBeInstanceOf(IncompleteListError);
  });
});

describe('fetchWholeList on a counted list', () => {
  /** The school API's figures beside each page; later pages answer sooner. */
  function countedServer(all: { _id: string }[]) {
    let inFlight = 0;
    const seen = { most: 0 };
    const answer = async (r: SentRequest): Promise<FakeAnswer> => {
      const page = Number(new URL(r.url).searchParams.get('page') ?? 1);
      inFlight += 1;
      seen.most = Math.max(seen.most, inFlight);
      await new Promise((resolve) => setTimeout(resolve, 2 * (12 - page)));
      inFlight -= 1;
      const body = { students: all.slice((page - 1) * LIMIT, page * LIMIT), pagination: { totalItems: all.length } };
      return { status: 200, body };
    };
    return { answer, seen };
  }

  it('asks for the pages after the first a few at a time and joins them in order, whatever order they answer in', async () => {
    const all = students(4501); // ten pages
    const server = countedServer(all);
    route = server.answer;
    const list = await fetchWholeList('/student', { limit: LIMIT }, pick);
    expect(list.items.map((s) => s._id)).toEqual(all.map((s) => s._id));
    expect(list.pages).toBe(10);
    expect(new Set(pagesAsked())).toEqual(new Set([null, '2', '3', '4', '5', '6', '7', '8', '9', '10']));
    expect(pagesAsked()).toHaveLength(10);
    // Overlapping, but never more than the few that leave room for the screen's other reads.
    expect(server.seen.most).toBeGreaterThan(1);
    expect(server.seen.most).toBeLessThanOrEqual(PAGES_AHEAD);
  });

  it('each answer makes room for the next page at once, while an earlier page is still awaited', async () => {
    const all = students(4501); // ten pages
    const held = heldAnswer();
    let inFlight = 0;
    let most = 0;
    route = async (r) => {
      const page = Number(new URL(r.url).searchParams.get('page') ?? 1);
      inFlight += 1;
      most = Math.max(most, inFlight);
      if (page === 2) await held.hold();
      else await new Promise((resolve) => setTimeout(resolve, 1));
      inFlight -= 1;
      return {
        status: 200,
        body: { students: all.slice((page - 1) * LIMIT, page * LIMIT), pagination: { totalItems: all.length } },
      };
    };
    const list = fetchWholeList('/student', { limit: LIMIT }, pick);
    await held.reached;
    // Page 2 is awaited; every later page is asked for as the ones before it answer.
    await waitFor(() => expect(pagesAsked()).toHaveLength(10));
    expect(most).toBeLessThanOrEqual(PAGES_AHEAD);
    await held.release();
    expect((await list).items.map((s) => s._id)).toEqual(all.map((s) => s._id));
  });

  it('a failed page fails the read and stops the pages asked for after it', async () => {
    const all = students(4501);
    // Page 2 fails at once; the pages after it never answer, they can only be stopped.
    route = (r) => {
      const page = Number(new URL(r.url).searchParams.get('page') ?? 1);
      if (page === 2) return { status: 500, body: { message: 'boom' } };
      if (page === 1)
        return { status: 200, body: { students: all.slice(0, LIMIT), pagination: { totalItems: all.length } } };
      return new Promise<FakeAnswer>((_, reject) =>
        r.raw.signal?.addEventListener('abort', () => reject(new Error('Request cancelled'))),
      );
    };
    await expect(fetchWholeList('/student', { limit: LIMIT }, pick)).rejects.toMatchObject({
      response: { status: 500 },
    });
    const later = sent.filter((r) => Number(new URL(r.url).searchParams.get('page')) > 2);
    expect(later).toHaveLength(PAGES_AHEAD - 1);
    for (const r of later) expect(r.raw.signal?.aborted).toBe(true);
  });

  it('read again, the pages its last read counted are asked for with the first; those the list no longer has are stopped', async () => {
    let all = students(4501);
    const server = countedServer(all);
    route = server.answer;
    await fetchWholeList('/student', { limit: LIMIT }, pick);
    sent.length = 0;

    // Page 1 is held: the pages after it are asked for meanwhile, as many as may be in flight.
    const held = heldAnswer();
    route = async (r) => {
      if (new URL(r.url).searchParams.get('page') === null) await held.hold();
      return countedServer(all).answer(r);
    };
    const again = fetchWholeList('/student', { limit: LIMIT }, pick);
    await held.reached;
    expect(pagesAsked()).toEqual([null, ...Array.from({ length: PAGES_AHEAD - 1 }, (_, i) => String(i + 2))]);
    await held.release();
    expect((await again).items.map((s) => s._id)).toEqual(all.map((s) => s._id));

    // Now two pages long: the pages past the end asked for with the first are stopped, not waited for.
    all = students(700);
    sent.length = 0;
    route = async (r) => {
      const page = Number(new URL(r.url).searchParams.get('page') ?? 1);
      if (page > 2)
        return new Promise<FakeAnswer>((_, reject) =>
          r.raw.signal?.addEventListener('abort', () => reject(new Error('Request cancelled'))),
        );
      return countedServer(all).answer(r);
    };
    const shorter = await fetchWholeList('/student', { limit: LIMIT }, pick);
    expect(shorter.items.map((s) => s._id)).toEqual(all.map((s) => s._id));
    const past = sent.filter((r) => Number(new URL(r.url).searchParams.get('page')) > 2);
    expect(past).toHaveLength(PAGES_AHEAD - 2);
    for (const r of past) expect(r.raw.signal?.aborted).toBe(true);
  });
});
