// The list loader's guards: another query's offline copy is never shown as this list, and an
// answer for an earlier choice never lands under a later one.
import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { API_BASE_URL } from '../../core/apiClient';
import {
  heldAnswer,
  installFakeHost,
  removeFakeHost,
  unreachable,
  type FakeAnswer,
  type SentRequest,
} from '../../core/apiClient/fakeHost';
import { authStore } from '../../core/authStore';
import { nativeFetch } from '../../core/native/http';
import { offlineCache } from '../../core/offlineCache';
import { mutationQueue } from '../../core/mutationQueue';
import { schoolStore } from '../../core/schoolStore';
import { loadWholeList, loadWholeListOrSaved, useWholeList } from './lists';
import { NotSavedOfflineError } from './offlineCopy';

vi.mock('../../core/native/http', () => ({ nativeFetch: vi.fn() }));

type Row = { _id: string; classId: string };
const pick = (body: unknown) => (body as { data?: Row[] } | null)?.data;

let route: (r: SentRequest) => FakeAnswer | Promise<FakeAnswer>;
beforeEach(async () => {
  installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, (r) => route(r));
  authStore.setState({ accessToken: 'a', refreshToken: 'r', isAuthenticated: true });
  schoolStore.setState({ isOfflineMode: false });
  await offlineCache.clearAll();
});
afterEach(() => {
  cleanup();
  removeFakeHost();
});

const classOf = (r: SentRequest) => new URL(r.url).searchParams.get('classId') ?? '';
const register = (r: SentRequest): FakeAnswer => ({
  status: 200,
  body: { data: [{ _id: `${classOf(r)}-1`, classId: classOf(r) }] },
});

describe('loadWholeList offline', () => {
  it("serves this list's own copy, and refuses another class's copy", async () => {
    route = register;
    await loadWholeList('/attendance', { classId: 'A', limit: 100 }, pick);

    route = () => unreachable();
    const own = await loadWholeList('/attendance', { classId: 'A', limit: 100 }, pick);
    expect(own).toMatchObject({ fromOfflineCache: true, items: [{ classId: 'A' }] });
    // The cache's newest copy for the path is class A's; it must not pass for class B.
    await expect(loadWholeList('/attendance', { classId: 'B', limit: 100 }, pick)).rejects.toBeInstanceOf(
      NotSavedOfflineError,
    );
  });
});

describe('useWholeList', () => {
  it('drops the answer for an earlier class that arrives after the later one', async () => {
    const a = heldAnswer();
    route = async (r) => {
      // Class A's answer is held until class B's is in.
      if (classOf(r) === 'A') await a.hold();
      return register(r);
    };
    const { result, rerender } = renderHook(
      ({ cls }) => useWholeList('/attendance', { classId: cls, limit: 100 }, pick),
      {
        initialProps: { cls: 'A' },
      },
    );
    await a.reached;
    rerender({ cls: 'B' });
    await waitFor(() => expect(result.current.loading).toBe(false));
    await act(() => a.release());
    expect(result.current.items).toEqual([{ _id: 'B-1', classId: 'B' }]);
    expect(result.current.loadedFor).toBe(result.current.currentKey);
    expect(result.current.currentKey).toContain('"classId":"B"');
  });

  it('offline with no copy of this class: not-saved flag, no rows, no error; a silent reload keeps rows', async () => {
    route = register;
    const { result, rerender } = renderHook(
      ({ cls }) => useWholeList('/attendance', { classId: cls, limit: 100 }, pick),
      {
        initialProps: { cls: 'A' },
      },
    );
    await waitFor(() => expect(result.current.items).toHaveLength(1));

    route = () => unreachable();
    await act(() => result.current.reload({ silent: true }));
    expect(result.current).toMatchObject({ fromOfflineCache: true, notSavedOffline: false, items: [{ classId: 'A' }] });

    rerender({ cls: 'B' });
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(result.current).toMatchObject({ notSavedOffline: true, items: [], error: null, loadedFor: null });
  });

  it('a failure is reported and nothing is loaded before a choice is made', async () => {
    route = () => ({ status: 500, body: { message: 'Server down' } });
    const { result, rerender } = renderHook(({ p }) => useWholeList('/student', p, pick), {
      initialProps: { p: null as null | { limit: number } },
    });
    expect(result.current).toMatchObject({ loading: false, items: [], currentKey: null });
    rerender({ p: { limit: 500 } });
    await waitFor(() => expect(result.current.error).toBeTruthy());
    expect(result.current.loadedFor).toBeNull();
  });
});

describe('useWholeList: the saved copy and quiet re-reads', () => {
  const students = (...ids: string[]) => ({ status: 200, body: { data: ids.map((id) => ({ _id: id, classId: '' })) } });

  it('keeps each whole list as its saved copy, and shows that copy, marked, when a read fails', async () => {
    route = () => students('s1', 's2');
    const first = renderHook(() => useWholeList('/student', { limit: 500 }, pick, { savedKey: 'students_list' }));
    await waitFor(() => expect(first.result.current.items).toHaveLength(2));
    expect(first.result.current).toMatchObject({ fromOfflineCache: false, fromSavedCopy: false });
    // The saved copy is the shown list itself, frozen, not a copy of every record.
    expect(offlineCache.get('students_list')!.data).toBe(first.result.current.items);
    expect(Object.isFrozen(first.result.current.items[0])).toBe(true);
    first.unmount();

    // Neither the server nor the offline cache's copy of the request: a page fails outright.
    await offlineCache.clearAll();
    offlineCache.put('students_list', [{ _id: 's1' }, { _id: 's2' }], '/student');
    route = () => ({ status: 500, body: { message: 'Server down' } });
    const { result } = renderHook(() => useWholeList('/student', { limit: 500 }, pick, { savedKey: 'students_list' }));
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(result.current).toMatchObject({ error: null, fromOfflineCache: true, fromSavedCopy: true });
    expect(result.current.items.map((s) => s._id)).toEqual(['s1', 's2']);
  });

  it('reads again, keeping the rows on screen, when the connection returns and when a replay ends', async () => {
    route = () => students('s1');
    const { result } = renderHook(() => useWholeList('/student', { limit: 500 }, pick));
    await waitFor(() => expect(result.current.items).toHaveLength(1));

    schoolStore.setState({ isOfflineMode: true });
    route = () => students('s1', 's2');
    act(() => {
      schoolStore.setState({ isOfflineMode: false });
    });
    await waitFor(() => expect(result.current.items).toHaveLength(2));

    route = () => students('s1', 's2', 's3');
    act(() => {
      mutationQueue.setState({ isSyncing: true });
    });
    expect(result.current.items).toHaveLength(2);
    act(() => {
      mutationQueue.setState({ isSyncing: false });
    });
    await waitFor(() => expect(result.current.items).toHaveLength(3));
    expect(result.current.loading).toBe(false);
  });
});

describe('useWholeList: a list read before in this session', () => {
  const rows = (...ids: string[]): FakeAnswer => ({
    status: 200,
    body: { data: ids.map((id) => ({ _id: id, classId: id[0] })) },
  });
  const ids = (items: Row[]) => items.map((r) => r._id);

  it('shows at once when the screen is made anew, and the read behind it replaces it only when something changed', async () => {
    route = () => rows('s1', 's2');
    const first = renderHook(() => useWholeList('/student', { limit: 500 }, pick));
    await waitFor(() => expect(first.result.current.items).toHaveLength(2));
    const shown = first.result.current.items;
    first.unmount();

    // Unchanged on the server: the first render has the list, and the read behind it leaves it be.
    const behind = heldAnswer();
    route = async () => {
      await behind.hold();
      return rows('s1', 's2');
    };
    let renders = 0;
    const again = renderHook(() => {
      renders += 1;
      return useWholeList('/student', { limit: 500 }, pick);
    });
    expect(again.result.current).toMatchObject({ loading: false, error: null });
    expect(again.result.current.items).toBe(shown);
    expect(again.result.current.loadedFor).toBe(again.result.current.currentKey);
    await behind.reached;
    await act(() => behind.release());
    expect(renders).toBe(1);
    expect(again.result.current.items).toBe(shown);
    again.unmount();

    // Changed: shown at once as held, then the new list.
    route = () => rows('s1', 's2', 's3');
    const third = renderHook(() => useWholeList('/student', { limit: 500 }, pick));
    expect(ids(third.result.current.items)).toEqual(['s1', 's2']);
    await waitFor(() => expect(ids(third.result.current.items)).toEqual(['s1', 's2', 's3']));
    expect(third.result.current.items[0]).toBe(shown[0]);
  });

  it('a list read again unchanged keeps its saved copy as it is, and changed replaces it', async () => {
    route = () => rows('s1', 's2');
    const first = await loadWholeListOrSaved('/student', { limit: 500 }, pick, 'students_list');
    const saved = offlineCache.get('students_list')!.data;
    expect(saved).toBe(first.items);
    const again = await loadWholeListOrSaved('/student', { limit: 500 }, pick, 'students_list');
    expect(again.items).toBe(saved);
    expect(offlineCache.get('students_list')!.data).toBe(saved);
    route = () => rows('s1', 's3');
    const changed = await loadWholeListOrSaved('/student', { limit: 500 }, pick, 'students_list');
    expect(ids(changed.items)).toEqual(['s1', 's3']);
    expect(offlineCache.get('students_list')!.data).toBe(changed.items);
    expect(changed.items[0]).toBe(first.items[0]);
  });

  it('an answer for the held list that comes after another choice is dropped', async () => {
    route = register;
    const first = renderHook(() => useWholeList('/attendance', { classId: 'A', limit: 100 }, pick));
    await waitFor(() => expect(first.result.current.items).toHaveLength(1));
    first.unmount();

    const late = heldAnswer();
    route = async (r) => {
      if (classOf(r) === 'A') {
        await late.hold();
        return { status: 200, body: { data: [{ _id: 'A-late', classId: 'A' }] } };
      }
      return register(r);
    };
    const { result, rerender } = renderHook(
      ({ cls }) => useWholeList('/attendance', { classId: cls, limit: 100 }, pick),
      { initialProps: { cls: 'A' } },
    );
    expect(ids(result.current.items)).toEqual(['A-1']);
    await late.reached;
    rerender({ cls: 'B' });
    expect(result.current).toMatchObject({ loading: true, items: [] });
    await waitFor(() => expect(result.current.loading).toBe(false));
    await act(() => late.release());
    expect(ids(result.current.items)).toEqual(['B-1']);
    expect(result.current.currentKey).toContain('"classId":"B"');
  });

  it('is not shown once the offline cache is cleared (signed out), nor after another read replaced its pages', async () => {
    route = () => rows('s1');
    const first = renderHook(() => useWholeList('/student', { limit: 500 }, pick));
    await waitFor(() => expect(first.result.current.items).toHaveLength(1));
    first.unmount();
    await offlineCache.clearAll();
    const afterSignOut = renderHook(() => useWholeList('/student', { limit: 500 }, pick));
    expect(afterSignOut.result.current).toMatchObject({ loading: true, items: [] });
    await waitFor(() => expect(afterSignOut.result.current.items).toHaveLength(1));
    afterSignOut.unmount();

    // Another reader (the sync prefetch, another screen's pick) reads the list anew and it changed.
    route = () => rows('s1', 's9');
    await loadWholeList('/student', { limit: 500 }, pick);
    const later = renderHook(() => useWholeList('/student', { limit: 500 }, pick));
    expect(later.result.current).toMatchObject({ loading: true, items: [] });
    await waitFor(() => expect(ids(later.result.current.items)).toEqual(['s1', 's9']));
  });
});
