// Background refresh of the local copy, and the connectivity monitor that keeps offline mode
// truthful and replays the write queue when the server comes back.
import axios from 'axios';
import {
  apiClient,
  fetchWholeList,
  hasSessionTransport,
  onReachability,
  refreshClient,
  sessionEpoch,
  type QueryParams,
} from '../apiClient';
import { authStore } from '../authStore';
import { mutationQueue } from '../mutationQueue';
import { schoolStore, type DashboardOverview } from '../schoolStore';
import { prefetchTeacherSheets } from './sheets';

// A lost server is noticed within one interval plus one time-out (under 10 s), a returning one
// within one interval; a program that heard from the server within the interval does not probe.
export const PROBE_INTERVAL_MS = 5_000;
export const SYNC_DOWN_INTERVAL_MS = 300_000;
export const PROBE_TIMEOUT_MS = 4_000;
export const PREFETCH_BATCH_SIZE = 4;

const HEADS = ['director', 'principal', 'head-master', 'head-mistress'];
const DASHBOARD_ROLES = [...HEADS, 'admin-officer', 'exam-officer', 'finance-officer'];
const FINANCE = [...HEADS, 'finance-officer'];

export interface PrefetchRow {
  path: string;
  params?: QueryParams & { limit: number };
  /** Absent: read for everyone. */
  roles?: readonly string[];
}

// Every screen that wants its data offline asks for exactly these paths and parameters.
export const PREFETCH: readonly PrefetchRow[] = [
  { path: '/session', params: { limit: 100 } },
  { path: '/term', params: { limit: 100 } },
  { path: '/section', params: { limit: 100 } },
  { path: '/class', params: { limit: 200 } },
  { path: '/subject', params: { limit: 200 } },
  { path: '/student', params: { limit: 500 } },
  { path: '/subject-class/get', params: { limit: 200 } },
  { path: '/notification', params: { limit: 100 } },
  { path: '/complain/school', params: { limit: 100 } },
  { path: '/school-settings' },
  { path: '/exam-settings' },
  { path: '/attendance/my-classes', roles: ['teacher'] },
  { path: '/staff', params: { limit: 300 }, roles: [...HEADS, 'admin-officer'] },
  { path: '/result/results', params: { limit: 200 }, roles: [...HEADS, 'exam-officer', 'teacher'] },
  { path: '/schoolfees', params: { limit: 100 }, roles: FINANCE },
  { path: '/payment/get-all-school-fees-transaction', params: { limit: 200 }, roles: FINANCE },
  { path: '/expenses', params: { limit: 200 }, roles: FINANCE },
  { path: '/inventory', params: { limit: 500 }, roles: [...FINANCE, 'admin-officer'] },
  { path: '/calendar', params: { limit: 500 } },
];

export const prefetchRowsFor = (role: string) => PREFETCH.filter((row) => !row.roles || row.roles.includes(role));

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type Body = any;

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const payloadOf = (body: Body): unknown =>
  isRecord(body) && body.data !== undefined && body.data !== null ? body.data : body;
const innerPayloadOf = (body: Body): unknown => {
  const data = payloadOf(body);
  return isRecord(data) && data.data !== undefined && data.data !== null ? data.data : data;
};

/** A class list as the server groups it: a group holding `classes` gives its members. */
export function flattenClasses(list: unknown[]): unknown[] {
  return list.flatMap((item) => (isRecord(item) && Array.isArray(item.classes) ? (item.classes as unknown[]) : [item]));
}

const firstList = (record: Record<string, unknown>) =>
  Object.values(record).find(Array.isArray) as unknown[] | undefined;

/** The records of one page of a list answer, wherever the endpoint keeps them: `data`, `data.data`,
 *  a named field of `data` or of the body; groups count by their members. */
export function pageItems(body: Body): unknown[] | undefined {
  let list: unknown[] | undefined;
  if (Array.isArray(body)) list = body;
  else if (isRecord(body)) {
    const data = body.data;
    if (Array.isArray(data)) list = data;
    else if (isRecord(data)) list = Array.isArray(data.data) ? data.data : firstList(data);
    list ??= firstList(body);
  }
  return list && flattenClasses(list);
}

function prefetch(row: PrefetchRow): Promise<unknown> {
  // List rows are stored whole: every page, so the offline copy holds what the screens show.
  // A screen opened meanwhile takes these pages rather than reading them a second time.
  if (row.params) return fetchWholeList(row.path, row.params, pageItems, { publish: true });
  return apiClient.get(row.path);
}

const signedInUser = () => {
  const { isAuthenticated, user } = authStore.getState();
  return isAuthenticated ? user : null;
};

const localTime = () => new Date().toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' });

/** Refreshes the school context and the offline copy. True when the refresh completed; never rejects. */
export async function syncDown(): Promise<boolean> {
  const user = signedInUser();
  if (!user || user.passwordUpdateRequired === true) return false;
  const role = (user.staffType ?? '').toLowerCase();
  // A sync-down that outlives its session (a sign-out while it runs) stops writing: the next
  // user must not find the last one's school, figures or classes.
  const began = sessionEpoch();
  const live = () => sessionEpoch() === began;
  const store = schoolStore.getState();
  const school = {
    setDashboardOverview: (o: DashboardOverview) => live() && store.setDashboardOverview(o),
    setSchool: (r: Record<string, unknown>) => live() && store.setSchool(r),
    refreshAcademicPeriod: () => store.refreshAcademicPeriod(),
    setClasses: (list: Record<string, unknown>[]) => live() && store.setClasses(list),
    setLastSyncTime: (time: string) => live() && store.setLastSyncTime(time),
  };
  try {
    if (DASHBOARD_ROLES.includes(role)) {
      const body: unknown = (await apiClient.get('/schools/dashboard/overview')).data;
      const data = isRecord(body) && isRecord(body.data) ? body.data : undefined;
      if (data?.data != null) school.setDashboardOverview(data.data as DashboardOverview);
      else if (data?.summary != null) school.setDashboardOverview(data as DashboardOverview);
    }

    if (HEADS.includes(role)) {
      await apiClient
        .get('/schools/director/school')
        .then((r) => {
          const record = payloadOf(r.data);
          if (isRecord(record)) school.setSchool(record);
        })
        .catch(() => undefined);
    }

    await school.refreshAcademicPeriod();

    await apiClient
      .get('/class', { limit: 200 })
      .then((r) => {
        const list = innerPayloadOf(r.data);
        if (!Array.isArray(list)) return;
        const classes = flattenClasses(list).filter(isRecord);
        if (classes.length > 0) school.setClasses(classes);
      })
      .catch(() => undefined);

    const rows = prefetchRowsFor(role);
    for (let at = 0; at < rows.length && live(); at += PREFETCH_BATCH_SIZE) {
      await Promise.allSettled(rows.slice(at, at + PREFETCH_BATCH_SIZE).map(prefetch));
    }
    // A teacher's own sheets of this term open offline too, even ones never opened before.
    if (role === 'teacher') {
      const { currentSession, currentTerm } = schoolStore.getState();
      await prefetchTeacherSheets(user._id, currentSession, currentTerm).catch(() => 0);
    }
    if (!live()) return false;

    school.setLastSyncTime(localTime());
    return true;
  } catch (err) {
    console.warn('[SyncService] Sync down encountered network/offline issue:', err);
    return false;
  }
}

/** True when the server answered at all, whatever the status. */
export async function probeServer(): Promise<boolean> {
  try {
    await refreshClient.get('/test', { timeout: PROBE_TIMEOUT_MS });
    return true;
  } catch (err) {
    return axios.isAxiosError(err) && err.response !== undefined;
  }
}

const replay = () =>
  mutationQueue
    .getState()
    .processQueue(apiClient)
    .catch(() => undefined);

/** Leaves offline mode, replays the write queue, then refreshes the local copy. */
export async function reconnect(): Promise<void> {
  schoolStore.getState().setOfflineMode(false);
  await replay();
  await syncDown();
}

/** Starts watching the connection; returns the operation that stops it. */
export function startConnectivityMonitor(): () => void {
  let busy = false;
  let lastAnswerAt = -Infinity;
  const stopListening = onReachability((reachable) => {
    if (reachable) lastAnswerAt = Date.now();
  });

  // One check at a time; a check arriving while one runs is dropped, not queued.
  const check = async (timed = false) => {
    // The demonstration's school answers itself: there is no server to watch.
    if (busy || !signedInUser() || hasSessionTransport()) return;
    // A timed check while online is skipped when the server has just answered another request.
    const quiet = Date.now() - lastAnswerAt >= PROBE_INTERVAL_MS;
    if (timed && !quiet && !schoolStore.getState().isOfflineMode && mutationQueue.getState().getPendingCount() === 0)
      return;
    busy = true;
    try {
      const wasOffline = schoolStore.getState().isOfflineMode;
      const online = navigator.onLine && (await probeServer());
      if (online && wasOffline) await reconnect();
      else if (!online && !wasOffline) schoolStore.getState().setOfflineMode(true);
      else if (online && mutationQueue.getState().getPendingCount() > 0) await replay();
    } finally {
      busy = false;
    }
  };

  const onOnline = () => void check();
  const onOffline = () => schoolStore.getState().setOfflineMode(true);

  window.addEventListener('online', onOnline);
  window.addEventListener('offline', onOffline);
  void check();
  const probeTimer = setInterval(() => void check(true), PROBE_INTERVAL_MS);
  const syncTimer = setInterval(() => {
    if (!schoolStore.getState().isOfflineMode && signedInUser()) void syncDown();
  }, SYNC_DOWN_INTERVAL_MS);

  return () => {
    stopListening();
    window.removeEventListener('online', onOnline);
    window.removeEventListener('offline', onOffline);
    clearInterval(probeTimer);
    clearInterval(syncTimer);
  };
}
