// What the whole workspace knows about the school and the connection. Saved whole after every
// change so that the last run's school, figures and settings show at once, even offline.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { apiClient, connectOfflineMode, failureText, offlineCopyOf, onReachability, sessionEpoch } from '../apiClient';
import { freezeSharing } from '../frozen';
import { persistOptions } from '../persist';

export const SCHOOL_STORE_KEY = 'zenlora-school-store';

export type NoOfCa = 2 | 3;

export interface DashboardSummary {
  totalStudents: number;
  activeStudents: number;
  totalStaffs: number;
  activeStaffs: number;
  totalFeesGenerated: number;
  totalExpenses: number;
  [figure: string]: unknown;
}

export interface DashboardOverview {
  summary: DashboardSummary;
  analytics: {
    classDistribution: unknown[];
    genderDistribution: unknown[];
    feesByTerm: unknown[];
    expensesByTerm: unknown[];
    topStudentsByTerm: unknown[];
    [series: string]: unknown;
  };
  [field: string]: unknown;
}

// Server records are carried as the server sends them.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
type ServerRecord = Record<string, any>;

export interface SchoolData {
  school: ServerRecord | null;
  dashboardOverview: DashboardOverview | null;
  currentSession: unknown;
  currentTerm: unknown;
  classes: ServerRecord[];
  lastSyncTime: string | null;
  isOfflineMode: boolean;
  noOfCa: NoOfCa;
  schoolSettings: ServerRecord | null;
  examSettings: ServerRecord[] | null;
  isDashboardLoading: boolean;
  dashboardLoadError: string | null;
}

export interface SchoolState extends SchoolData {
  setSchool: (school: ServerRecord | null) => void;
  setDashboardOverview: (overview: DashboardOverview | null) => void;
  setAcademicPeriod: (session: unknown, term: unknown) => void;
  /**
   * Reads the school's current period from the server and takes it as the server words it. True
   * when the server answered with one; an offline copy (an older period) is not taken.
   */
  refreshAcademicPeriod: () => Promise<boolean>;
  setClasses: (classes: ServerRecord[]) => void;
  setLastSyncTime: (time: string | null) => void;
  setOfflineMode: (offline: boolean) => void;
  setNoOfCa: (value: unknown) => void;
  /** Loads the school's settings; completes with the resulting noOfCa and never fails. */
  fetchSettings: () => Promise<NoOfCa>;
  /** Loads the dashboard figures; a failure goes into dashboardLoadError. */
  fetchDashboardOverview: () => Promise<void>;
  incrementStudentCount: (active?: boolean) => void;
  /** Forgets the school: at sign-out, so the next session (or the demo) starts from nothing. The
   *  offline flag stays, as it is about the connection, not the user. */
  reset: () => void;
}

/** 3 when the value converts to the number 3 ("3" included); everything else is 2. */
export const normaliseNoOfCa = (value: unknown): NoOfCa =>
  value !== null && value !== undefined && typeof value !== 'object' && Number(value) === 3 ? 3 : 2;

export const initialDashboardOverview = (): DashboardOverview => ({
  summary: {
    totalStudents: 0,
    activeStudents: 0,
    totalStaffs: 0,
    activeStaffs: 0,
    totalFeesGenerated: 0,
    totalExpenses: 0,
  },
  analytics: {
    classDistribution: [],
    genderDistribution: [],
    feesByTerm: [],
    expensesByTerm: [],
    topStudentsByTerm: [],
  },
});

const startsOffline = () => typeof navigator !== 'undefined' && navigator.onLine === false;

export const initialSchoolData = (): SchoolData => ({
  school: null,
  dashboardOverview: initialDashboardOverview(),
  currentSession: null,
  currentTerm: null,
  classes: [],
  lastSyncTime: null,
  isOfflineMode: startsOffline(),
  noOfCa: 2,
  schoolSettings: null,
  examSettings: null,
  isDashboardLoading: false,
  dashboardLoadError: null,
});

/** The server's payload: the body's `data` when present, else the body. */
const payloadOf = (body: unknown): unknown => {
  const inner = (body as { data?: unknown } | null | undefined)?.data;
  return inner !== undefined && inner !== null ? inner : body;
};

const isRecord = (value: unknown): value is ServerRecord =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

export function createSchoolStore(getStorage?: () => Storage) {
  const saved = persistOptions<SchoolState>(SCHOOL_STORE_KEY, undefined, getStorage);
  return create<SchoolState>()(
    persist(
      (set, get) => ({
        ...initialSchoolData(),

        setSchool: (school) => set({ school }),
        setDashboardOverview: (dashboardOverview) => set({ dashboardOverview }),
        setAcademicPeriod: (currentSession, currentTerm) => set({ currentSession, currentTerm }),

        refreshAcademicPeriod: async () => {
          const began = sessionEpoch();
          try {
            const response = await apiClient.get('/staff/last-term-session');
            if (offlineCopyOf(response) !== null || sessionEpoch() !== began) return false;
            const period = payloadOf(response.data);
            if (!isRecord(period) || period.session == null || period.term == null) return false;
            set({ currentSession: period.session, currentTerm: period.term });
            return true;
          } catch (err) {
            console.warn('[schoolStore] Could not read the current session and term:', err);
            return false;
          }
        },
        setClasses: (classes) => set({ classes }),
        setLastSyncTime: (lastSyncTime) => set({ lastSyncTime }),
        setOfflineMode: (isOfflineMode) => set({ isOfflineMode }),
        setNoOfCa: (value) => set({ noOfCa: normaliseNoOfCa(value) }),

        fetchSettings: async () => {
          let noOfCa: NoOfCa = get().noOfCa ?? 2;
          // An answer that arrives after the session ended belongs to nobody.
          const began = sessionEpoch();
          const live = () => sessionEpoch() === began;
          try {
            const response = await apiClient.get('/school-settings');
            const payload = payloadOf(response.data);
            if (!live()) return noOfCa;
            // A text answer (an HTML error page, say) is not a settings record.
            if (isRecord(payload)) {
              noOfCa = normaliseNoOfCa(payload.noOfCa);
              set({ schoolSettings: payload, noOfCa });
              console.log(`[schoolStore] Loaded school settings: noOfCa = ${noOfCa}`);
              return noOfCa;
            }
          } catch (err) {
            console.warn('[schoolStore] Could not load /school-settings, trying /exam-settings:', err);
          }
          try {
            const response = await apiClient.get('/exam-settings');
            const payload = payloadOf(response.data);
            if (!live()) return noOfCa;
            if (Array.isArray(payload)) set({ examSettings: payload });
            else if (isRecord(payload)) set({ examSettings: [payload] });
          } catch (err) {
            console.warn('[schoolStore] Could not load /exam-settings:', err);
          }
          return noOfCa;
        },

        fetchDashboardOverview: async () => {
          set({ isDashboardLoading: true, dashboardLoadError: null });
          const began = sessionEpoch();
          try {
            const response = await apiClient.get('/schools/dashboard/overview');
            const overview = (response.data as { data?: unknown } | null | undefined)?.data;
            if (sessionEpoch() === began && overview !== undefined && overview !== null) {
              // Figures read again unchanged keep the very record shown: no render, nothing saved.
              // A copy is frozen, not the answer the offline cache holds.
              const shown = get().dashboardOverview;
              const next = freezeSharing(structuredClone(overview) as DashboardOverview, shown);
              if (next !== shown) set({ dashboardOverview: next });
            }
          } catch (err) {
            if (sessionEpoch() === began)
              set({ dashboardLoadError: failureText(err, 'Failed to load dashboard overview.') });
          } finally {
            set({ isDashboardLoading: false });
          }
        },

        reset: () => set({ ...initialSchoolData(), isOfflineMode: get().isOfflineMode }),

        incrementStudentCount: (active = true) => {
          const overview = get().dashboardOverview;
          if (!overview || !isRecord(overview.summary)) return;
          const { summary } = overview;
          set({
            dashboardOverview: {
              ...overview,
              summary: {
                ...summary,
                totalStudents: (Number(summary.totalStudents) || 0) + 1,
                activeStudents: (Number(summary.activeStudents) || 0) + (active ? 1 : 0),
              },
            },
          });
        },
      }),
      {
        ...saved,
        // A load that was running when the program closed is not running now.
        merge: (persisted, current) => ({ ...saved.merge!(persisted, current), isDashboardLoading: false }),
      },
    ),
  );
}

export const schoolStore = createSchoolStore();

// The flag follows what the API client last saw of the server, and tells it when it is offline.
onReachability((reachable) => {
  const school = schoolStore.getState();
  if (school.isOfflineMode === reachable) school.setOfflineMode(!reachable);
});
connectOfflineMode(() => schoolStore.getState().isOfflineMode);
