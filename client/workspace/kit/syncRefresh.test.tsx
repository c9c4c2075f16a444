// Quiet re-reads on reconnect and after a replay: at once in the ordinary case, never a busy loop
// when the re-reads themselves keep switching offline mode on and off.
import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { API_BASE_URL } from '../../core/apiClient';
import { installFakeHost, removeFakeHost, unreachable, type SentRequest } from '../../core/apiClient/fakeHost';
import { authStore } from '../../core/authStore';
import { mutationQueue } from '../../core/mutationQueue';
import { nativeFetch } from '../../core/native/http';
import { offlineCache } from '../../core/offlineCache';
import { schoolStore } from '../../core/schoolStore';
import { useWholeList } from './lists';
import { FIRST_WAIT_MS, QUIET_MS, useSyncRefresh } from './syncRefresh';

vi.mock('../../core/native/http', () => ({ nativeFetch: vi.fn() }));

beforeEach(async () => {
  authStore.setState({ accessToken: 'a', refreshToken: 'r', isAuthenticated: true });
  schoolStore.setState({ isOfflineMode: false });
  mutationQueue.setState({ isSyncing: false });
  await offlineCache.clearAll();
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
});
afterEach(() => {
  cleanup();
  removeFakeHost();
  vi.useRealTimers();
});

const reconnect = () =>
  act(() => {
    schoolStore.setState({ isOfflineMode: true });
    schoolStore.setState({ isOfflineMode: false });
  });
const replayEnds = () =>
  act(() => {
    mutationQueue.setState({ isSyncing: true });
    mutationQueue.setState({ isSyncing: false });
  });

describe('useSyncRefresh', () => {
  it('reads again at once when the connection returns or a replay ends, and events that follow soon share one re-read', async () => {
    const reread = vi.fn();
    const { unmount } = renderHook(() => useSyncRefresh(reread));
    reconnect();
    expect(reread).toHaveBeenCalledTimes(1);

    // Soon after: one more re-read is due, however many events come before it.
    replayEnds();
    reconnect();
    expect(reread).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(FIRST_WAIT_MS));
    expect(reread).toHaveBeenCalledTimes(2);

    // After a quiet spell an event is ordinary again.
    await act(() => vi.advanceTimersByTimeAsync(QUIET_MS));
    replayEnds();
    expect(reread).toHaveBeenCalledTimes(3);

    // A re-read still due when the screen closes never runs.
    reconnect();
    unmount();
    await act(() => vi.advanceTimersByTimeAsync(QUIET_MS));
    expect(reread).toHaveBeenCalledTimes(3);
  });

  it('one address failing at once while another answers does not set off a loop of re-reads', async () => {
    // Each re-read of /broken fails (offline on), each of /fine answers (offline off), which is a
    // reconnect. Past 200 reads of /fine everything fails, so a loop ends instead of hanging the run.
    let fine = 0;
    const sent: SentRequest[] = installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, (r) => {
      if (r.path.startsWith('/fine') && ++fine <= 200) return { status: 200, body: { data: [] } };
      return unreachable();
    });
    const pick = (body: unknown) => (body as { data?: unknown[] } | null)?.data;
    const { result } = renderHook(() => [
      useWholeList('/broken', { limit: 10 }, pick),
      useWholeList('/fine', { limit: 10 }, pick),
    ]);

    await act(() => vi.advanceTimersByTimeAsync(60_000));
    const reads = sent.filter((r) => r.path.startsWith('/fine')).length;
    // Re-reads at 0, 0.25, 0.75, 1.75, 3.75 ... s: about ten in a minute, not hundreds.
    expect(reads).toBeGreaterThan(3);
    expect(reads).toBeLessThan(15);
    expect(result.current[1].error).toBeNull();
  });
});
