import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { apiClient, API_BASE_URL } from '../apiClient';
import {
  installFakeHost,
  removeFakeHost,
  unreachable,
  type FakeAnswer,
  type Route,
  type SentRequest,
} from '../apiClient/fakeHost';
import { authStore, type StaffMember } from '../authStore';
import { mutationQueue } from '../mutationQueue';
import { nativeFetch } from '../native/http';
import { offlineCache } from '../offlineCache';
import { schoolStore } from '../schoolStore';
import { PROBE_INTERVAL_MS, probeServer, startConnectivityMonitor, syncDown } from './index';

vi.mock('../native/http', () => ({ nativeFetch: vi.fn() }));

let route: Route;
let sent: SentRequest[];
const ok = (body: unknown = { data: [] }): FakeAnswer => ({ status: 200, body });
const pathOf = (r: SentRequest) => r.path.replace(/\?.*$/, '');
const readPaths = () => sent.map(pathOf);

function signIn(staffType: string, extra: Partial<StaffMember> = {}) {
  authStore.setState({
    isAuthenticated: true,
    accessToken: 'A',
    refreshToken: 'R',
    user: { _id: 's1', name: 'Ada', staffType, passwordUpdateRequired: false, ...extra },
  });
}

beforeEach(async () => {
  route = () => ok();
  sent = installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, (r) => route(r));
  authStore.setState({ isAuthenticated: false, user: null, accessToken: null, refreshToken: null });
  schoolStore.setState({ isOfflineMode: false, lastSyncTime: null, classes: [], school: null });
  mutationQueue.setState({ mutations: [], owner: null, isSyncing: false });
  await offlineCache.clearAll();
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  removeFakeHost();
});

const COMMON = [
  '/session',
  '/term',
  '/section',
  '/class',
  '/subject',
  '/student',
  '/subject-class/get',
  '/notification',
  '/complain/school',
  '/school-settings',
  '/exam-settings',
];

describe('syncDown', () => {
  it.each([
    {
      role: 'Teacher',
      context: ['/staff/last-term-session', '/class'],
      prefetch: [...COMMON, '/attendance/my-classes', '/result/results', '/calendar'],
    },
    {
      role: 'exam-officer',
      context: ['/schools/dashboard/overview', '/staff/last-term-session', '/class'],
      prefetch: [...COMMON, '/result/results', '/calendar'],
    },
    {
      role: 'director',
      context: ['/schools/dashboard/overview', '/schools/director/school', '/staff/last-term-session', '/class'],
      prefetch: [
        ...COMMON,
        '/staff',
        '/result/results',
        '/schoolfees',
        '/payment/get-all-school-fees-transaction',
        '/expenses',
        '/inventory',
        '/calendar',
      ],
    },
  ])('for a $role reads its context, then its prefetch rows in order', async ({ role, context, prefetch }) => {
    signIn(role);
    expect(await syncDown()).toBe(true);
    expect(readPaths()).toEqual([...context, ...prefetch]);
    expect(schoolStore.getState().lastSyncTime).toMatch(/^\d{2}\D\d{2}/);
    // The prefetch asks with the parameters the screens use, so they share cache keys.
    expect(sent.find((r) => pathOf(r) === '/student' && r !== sent[0])?.path).toBe('/student?limit=500');
    expect(offlineCache.get('/student:{"limit":500}')).not.toBeNull();
    expect(offlineCache.get('/complain/school:{"limit":100}')).not.toBeNull();
  });

  it('reads in batches of four, each starting when the last has settled', async () => {
    signIn('director');
    let inFlight = 0;
    let most = 0;
    route = async (r) => {
      inFlight++;
      most = Math.max(most, inFlight);
      await new Promise((res) => setTimeout(res, pathOf(r) === '/term' ? 20 : 1));
      inFlight--;
      return pathOf(r) === '/section' ? { status: 500, body: {} } : ok();
    };
    expect(await syncDown()).toBe(true);
    expect(most).toBe(4);
  });

  it('reads a full list page by page until a short page', async () => {
    signIn('teacher');
    const students = (n: number, from = 0) => Array.from({ length: n }, (_, i) => ({ _id: `st${from + i}` }));
    route = (r) => {
      if (r.path === '/student?limit=500') return ok({ students: students(500), data: { totalItems: 503 } });
      if (r.path === '/student?limit=500&page=2') return ok({ students: students(3, 500), data: { totalItems: 503 } });
      return ok();
    };
    await syncDown();
    expect(sent.filter((r) => pathOf(r) === '/student').map((r) => r.path)).toEqual([
      '/student?limit=500',
      '/student?limit=500&page=2',
    ]);
  });

  it('fills the school context from the answers', async () => {
    signIn('director');
    const summary = { totalStudents: 12 };
    route = (r) => {
      switch (r.path) {
        case '/schools/dashboard/overview':
          return ok({ data: { summary } });
        case '/schools/director/school':
          return ok({ data: { _id: 'sc1', schoolName: 'Crestwood' } });
        case '/staff/last-term-session':
          return ok({ data: { session: '2025/2026', term: 'First Term' } });
        case '/class?limit=200':
          return ok({ data: [{ classes: [{ _id: 'A' }, { _id: 'B' }] }, { _id: 'C' }] });
        default:
          return ok();
      }
    };
    await syncDown();
    const s = schoolStore.getState();
    expect(s.dashboardOverview).toEqual({ summary });
    expect(s.school).toEqual({ _id: 'sc1', schoolName: 'Crestwood' });
    expect([s.currentSession, s.currentTerm]).toEqual(['2025/2026', 'First Term']);
    expect(s.classes.map((c) => c._id)).toEqual(['A', 'B', 'C']);
  });

  it('fails as a whole, with one warning and no new sync time, when the dashboard cannot be read', async () => {
    signIn('director');
    route = (r) => (pathOf(r) === '/schools/dashboard/overview' ? unreachable() : ok());
    expect(await syncDown()).toBe(false);
    expect(console.warn).toHaveBeenCalledWith(
      '[SyncService] Sync down encountered network/offline issue:',
      expect.anything(),
    );
    expect(schoolStore.getState().lastSyncTime).toBeNull();
    expect(readPaths()).toEqual(['/schools/dashboard/overview']);
  });

  it.each([
    ['nobody is signed in', () => undefined],
    ['the password must still be changed', () => signIn('director', { passwordUpdateRequired: true })],
  ])('does nothing while %s', async (_why, setUp) => {
    setUp();
    expect(await syncDown()).toBe(false);
    expect(sent).toEqual([]);
  });
});

describe('probeServer', () => {
  it.each([
    [{ status: 200, body: { message: 'ok' } }, true],
    [{ status: 404, body: {} }, true],
    [{ status: 500, body: 'down for maintenance' }, true],
  ])('counts an answer %j as reachable', async (answer, reachable) => {
    signIn('director');
    route = () => answer;
    expect(await probeServer()).toBe(reachable);
    expect(sent.map((r) => [r.path, r.headers.authorization])).toEqual([['/test', undefined]]);
    expect(schoolStore.getState().isOfflineMode).toBe(false);
  });

  it('counts no answer as unreachable, without touching offline mode', async () => {
    route = () => unreachable();
    expect(await probeServer()).toBe(false);
    expect(schoolStore.getState().isOfflineMode).toBe(false);
  });
});

describe('startConnectivityMonitor', () => {
  const queueOne = () =>
    mutationQueue
      .getState()
      .addMutation({ feature: 'students', operation: 'CREATE', method: 'POST', path: '/student/create', payload: {} });
  const settle = async () => {
    for (let i = 0; i < 50; i++) await Promise.resolve();
  };
  const waitForChecks = () => vi.waitFor(() => expect(readPaths()).toContain('/test'));

  it.each([
    {
      name: 'online, was offline: reconnects (leaves offline mode, replays, syncs down)',
      online: true,
      wasOffline: true,
    },
    { name: 'offline, was online: switches offline mode on', online: false, wasOffline: false },
    { name: 'online, was online: replays only when writes wait', online: true, wasOffline: false },
    { name: 'offline, was offline: nothing', online: false, wasOffline: true },
  ])('$name', async ({ online, wasOffline }) => {
    signIn('teacher');
    queueOne();
    schoolStore.setState({ isOfflineMode: wasOffline });
    route = (r) => (pathOf(r) === '/test' && !online ? unreachable() : ok());
    const stop = startConnectivityMonitor();
    await waitForChecks();
    await vi.waitFor(() => expect(mutationQueue.getState().isSyncing).toBe(false));
    await settle();
    stop();

    const paths = readPaths();
    expect(schoolStore.getState().isOfflineMode).toBe(!online);
    expect(paths.includes('/student/create')).toBe(online);
    expect(paths.includes('/class')).toBe(online && wasOffline); // the sync-down after a reconnect
    if (!online) expect(paths).toEqual(['/test']);
  });

  it('does not probe while nobody is signed in, and a check never overlaps another', async () => {
    vi.useFakeTimers();
    const stop = startConnectivityMonitor();
    await vi.advanceTimersByTimeAsync(PROBE_INTERVAL_MS);
    expect(sent).toEqual([]);

    signIn('teacher');
    route = (r) => (pathOf(r) === '/test' ? new Promise<FakeAnswer>(() => undefined) : ok()); // a probe that hangs
    window.dispatchEvent(new Event('online'));
    window.dispatchEvent(new Event('online'));
    await vi.advanceTimersByTimeAsync(1000);
    expect(readPaths()).toEqual(['/test']);
    stop();
  });

  it('the offline event switches offline mode on at once', () => {
    signIn('teacher');
    route = () => new Promise<FakeAnswer>(() => undefined);
    const stop = startConnectivityMonitor();
    window.dispatchEvent(new Event('offline'));
    expect(schoolStore.getState().isOfflineMode).toBe(true);
    stop();
  });

  it('an idle program notices a lost server within 10 s and its return within 5 s', async () => {
    vi.useFakeTimers();
    signIn('teacher');
    const stop = startConnectivityMonitor();
    await vi.advanceTimersByTimeAsync(10); // the first check finds the server
    expect(schoolStore.getState().isOfflineMode).toBe(false);

    // The server goes down just after that check; its probes now hang until their time-out.
    const down = () =>
      (route = (r) =>
        new Promise<FakeAnswer>((_resolve, reject) =>
          r.raw.signal?.addEventListener('abort', () => reject(new Error('The operation was aborted'))),
        ));
    down();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(schoolStore.getState().isOfflineMode).toBe(true);

    // Back: the probe answers (the reconnect's sync-down reads nothing, so the local copy's
    // database is not left a write under the fake clock).
    route = (r) => (pathOf(r) === '/test' ? ok() : { status: 404, body: {} });
    await vi.advanceTimersByTimeAsync(5_000);
    expect(schoolStore.getState().isOfflineMode).toBe(false);
    stop();
  });

  it('does not probe while other answers show the server is there', async () => {
    // Only the monitor's clock is faked: the answers themselves arrive as they would.
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] });
    signIn('teacher');
    const stop = startConnectivityMonitor();
    await vi.advanceTimersByTimeAsync(10);
    sent.length = 0;
    for (let i = 0; i < 4; i++) {
      await apiClient.get('/class');
      await vi.advanceTimersByTimeAsync(PROBE_INTERVAL_MS / 2);
    }
    expect(readPaths().filter((p) => p === '/test')).toEqual([]);
    await vi.advanceTimersByTimeAsync(PROBE_INTERVAL_MS * 2);
    expect(readPaths()).toContain('/test');
    stop();
  });

  it('stops both timers and both network subscriptions it started', () => {
    vi.useFakeTimers();
    const added = vi.spyOn(window, 'addEventListener');
    const removed = vi.spyOn(window, 'removeEventListener');

    const stop = startConnectivityMonitor();
    expect(vi.getTimerCount()).toBe(2);
    const subscribed = added.mock.calls.filter(([type]) => type === 'online' || type === 'offline');
    expect(subscribed.map(([type]) => type).sort()).toEqual(['offline', 'online']);

    stop();
    expect(vi.getTimerCount()).toBe(0);
    for (const [type, handler] of subscribed) expect(removed).toHaveBeenCalledWith(type, handler);
  });
});
