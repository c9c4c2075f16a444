// Who is signed in: the staff member, the tokens, and the flags the root view chooses its face by.
// Tokens and the staff record live in secure storage; only the record is also in Web Storage.
import { create } from 'zustand';
import { beginSessionEpoch, connectSession, hasSessionTransport, setSessionTransport } from '../apiClient/session';
import { mutationQueue } from '../mutationQueue';
import { offlineCache } from '../offlineCache';
import { secureStorage } from '../secureStorage';
import {
  ACCESS_TOKEN_KEY,
  LAST_EMAIL_KEY,
  readSavedSession,
  REFRESH_TOKEN_KEY,
  STAFF_MEMBER_KEY,
  USER_KEY,
  type SavedSession,
} from './savedSession';

// The signed-in staff member. The server may send further fields; they are carried over unchanged.
export interface StaffMember {
  _id: string;
  name: string;
  firstName?: string;
  otherName?: string;
  surname?: string;
  email?: string;
  staffType?: string;
  school?: unknown;
  permissions?: string[];
  isUniversalDirector?: boolean;
  passwordUpdateRequired: boolean;
  [field: string]: unknown;
}

export { ACCESS_TOKEN_KEY, readSavedSession, REFRESH_TOKEN_KEY, STAFF_MEMBER_KEY, USER_KEY, type SavedSession };
export { LAST_EMAIL_KEY };
export { beginReadingSavedSession, lastSignInEmail, takeSavedSession, wasSignedIn } from './savedSession';

export { headRoles, managementRoles, ROLE_KEYS, type RoleKey } from './roles';

/** Why a session ends: the user signed out, or the server refused to renew it. */
export type LogoutReason = 'user' | 'expired';

export interface AuthState {
  user: StaffMember | null;
  accessToken: string | null;
  refreshToken: string | null;
  isAuthenticated: boolean;
  isAuthReady: boolean;
  isLoading: boolean;
  error: string | null;

  /** Restores the saved session: the one given, read earlier, else the keyring's now. */
  initAuth: (saved?: Promise<SavedSession>) => Promise<void>;
  /** Completes with the server's login payload; fails with the API client's error. */
  login: (email: string, password: string) => Promise<LoginPayload>;
  demoLogin: () => Promise<void>;
  logout: (reason?: LogoutReason) => Promise<void>;
  completePasswordUpdate: (currentPassword: string, newPassword: string) => Promise<void>;
  setTokens: (accessToken: string, refreshToken: string) => void;
  clearError: () => void;
  hasRole: (...roles: string[]) => boolean;
}

// The server's login payload, read field by field as the shapes below allow.
export type LoginPayload = Record<string, unknown>;

const recordOf = (value: unknown): Record<string, unknown> | undefined =>
  typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : undefined;

/** The staff record of a login payload: `staffMember`, else `user`, else the payload itself. */
const staffRecordOf = (payload: LoginPayload) => recordOf(payload.staffMember) ?? recordOf(payload.user) ?? payload;

const signedOut = {
  user: null,
  accessToken: null,
  refreshToken: null,
  isAuthenticated: false,
  error: null,
};

const text = (value: unknown): string | undefined => (typeof value === 'string' && value !== '' ? value : undefined);

const present = (value: unknown) => value !== null && value !== undefined;

/** The display name: `name`, else the name parts joined by single blanks, else the e-mail address. */
export function displayName(record: Record<string, unknown>): string {
  const given = text(record.name);
  if (given) return given;
  const parts = [record.firstName, record.otherName, record.surname].map(text).filter(Boolean);
  if (parts.length > 0) return parts.join(' ');
  return text(record.email) ?? 'Staff Member';
}

// A payload that is itself the staff record also carries the tokens, which must not travel on
// into the record kept in Web Storage.
const TOKEN_FIELDS = ['token', 'accessToken', 'refresh_token', 'refreshToken'];

/** The staff member of a login payload: all fields of its record (tokens aside) plus the two the
 *  client settles. */
export function staffMemberOf(payload: LoginPayload): StaffMember {
  const source = staffRecordOf(payload);
  const record = Object.fromEntries(Object.entries(source).filter(([field]) => !TOKEN_FIELDS.includes(field)));
  const flag = present(payload.passwordUpdateRequired) ? payload.passwordUpdateRequired : record.passwordUpdateRequired;
  return { ...record, _id: record._id as string, passwordUpdateRequired: !!flag, name: displayName(record) };
}

/** The first noOfCa that the login payload carries, in the order the server may place it. */
function noOfCaOf(payload: LoginPayload, staff: Record<string, unknown>): unknown {
  const candidates = [
    payload.noOfCa,
    staff.noOfCa,
    recordOf(staff.schoolSettings)?.noOfCa,
    recordOf(payload.schoolSettings)?.noOfCa,
    recordOf(payload.examSettings)?.noOfCa,
  ];
  return candidates.find(present);
}

function rememberUser(json: string) {
  try {
    localStorage.setItem(USER_KEY, json);
  } catch {
    /* Web Storage unavailable: the secure copy is the one restored */
  }
}

function forget(...keys: string[]) {
  try {
    for (const key of keys) localStorage.removeItem(key);
  } catch {
    /* nothing stored */
  }
}

async function storeSession(user: StaffMember, accessToken: string, refreshToken: string) {
  const json = JSON.stringify(user);
  await Promise.all([
    secureStorage.setItem(ACCESS_TOKEN_KEY, accessToken),
    secureStorage.setItem(REFRESH_TOKEN_KEY, refreshToken),
    secureStorage.setItem(STAFF_MEMBER_KEY, json),
  ]);
  rememberUser(json);
}

/** The demo refuses to start over another staff member's unsent changes. */
export const DEMO_BLOCKED_TEXT =
  'Changes made offline by the last staff member are still waiting to be sent. Sign in as them first; the demo can start once nothing waits.';

// Placeholders that no server accepts: the demonstration lasts while no server can be reached.
export const DEMO_ACCESS_TOKEN = 'zenlora-demo-access-token';
export const DEMO_REFRESH_TOKEN = 'zenlora-demo-refresh-token';

export const demoStaffMember = (): StaffMember => ({
  _id: 'director-demo-1',
  name: 'Dr. Adaora Nwosu',
  firstName: 'Adaora',
  surname: 'Nwosu',
  email: 'director@demo.zenlora.invalid',
  staffType: 'director',
  school: {
    _id: 'school-101',
    schoolName: 'Zenlora Demonstration Academy',
    email: 'office@demo.zenlora.invalid',
    address: '1 Demonstration Way, Ikeja, Lagos',
  },
  passwordUpdateRequired: false,
});

// The API client (with axios) and the school context come with the first request of a session, not
// with the first bundle: the sign-in face needs neither to show. Once here they stay; a fetch that
// failed is tried again by the next operation.
type SessionServices = {
  api: typeof import('../apiClient');
  schoolStore: (typeof import('../schoolStore'))['schoolStore'];
  SCHOOL_STORE_KEY: string;
};
let loaded: SessionServices | undefined;
let loading: Promise<SessionServices> | undefined;
function sessionServices(): Promise<SessionServices> {
  if (loaded) return Promise.resolve(loaded);
  loading ??= Promise.all([import('../apiClient'), import('../schoolStore')]).then(
    ([api, school]) => (loaded = { api, schoolStore: school.schoolStore, SCHOOL_STORE_KEY: school.SCHOOL_STORE_KEY }),
    (err: unknown) => {
      loading = undefined;
      throw err;
    },
  );
  return loading;
}

/** Starts fetching the session's services ahead of a restore that will most likely need them (the
 *  profile was signed in), so that the restore does not wait for them after the local copy. */
export function prepareSessionServices(): void {
  sessionServices().catch(() => undefined);
}

export const authStore = create<AuthState>()((set, get) => {
  // The queue keeps a signed-in staff member's writes across a forced sign-out, never another's.
  const claimQueue = (user: StaffMember) => mutationQueue.getState().claimQueue(String(user._id));

  const startSession = async (user: StaffMember, accessToken: string, refreshToken: string) => {
    beginSessionEpoch();
    await storeSession(user, accessToken, refreshToken);
    claimQueue(user);
    set({ user, accessToken, refreshToken, isAuthenticated: true, isLoading: false });
  };

  return {
    ...signedOut,
    isAuthReady: false,
    isLoading: false,

    initAuth: async (saved) => {
      try {
        const [accessToken, refreshToken, staffJson] = await (saved ?? readSavedSession());
        if (accessToken && staffJson) {
          const user = JSON.parse(staffJson) as StaffMember;
          if (typeof user !== 'object' || user === null) throw new Error('the stored staff member is not a record');
          const { schoolStore } = loaded ?? (await sessionServices());
          claimQueue(user);
          beginSessionEpoch();
          set({ accessToken, refreshToken, user, isAuthenticated: true });
          void schoolStore
            .getState()
            .fetchSettings()
            .catch(() => undefined);
        }
      } catch (err) {
        console.warn('[authStore] Failed to restore session from secure storage:', err);
        set({ ...signedOut });
      } finally {
        set({ isAuthReady: true });
      }
    },

    login: async (email, password) => {
      set({ isLoading: true, error: null });
      try {
        const { api, schoolStore } = loaded ?? (await sessionServices());
        const response = await api.apiClient.post('/staff/login', { email, password });
        const body = recordOf(response.data);
        const payload = recordOf(body?.data) ?? body ?? {};
        const accessToken = text(payload.token) ?? text(payload.accessToken);
        if (!accessToken) throw new Error('The server sent no access token.');
        const refreshToken = text(payload.refresh_token) ?? text(payload.refreshToken) ?? accessToken;
        const user = staffMemberOf(payload);
        await startSession(user, accessToken, refreshToken);
        try {
          localStorage.setItem(LAST_EMAIL_KEY, email);
        } catch {
          /* Web Storage unavailable: the address is simply not offered next time */
        }

        const noOfCa = noOfCaOf(payload, staffRecordOf(payload));
        if (noOfCa !== undefined) {
          const n = Number(noOfCa);
          schoolStore.getState().setNoOfCa(n === 3 ? 3 : 2);
          console.log(`[authStore] Resolved noOfCa = ${n} from login response`);
        } else {
          console.log(
            '[authStore] noOfCa not present on login response; fetching from /school-settings & /exam-settings API...',
          );
          schoolStore
            .getState()
            .fetchSettings()
            .catch((err: unknown) => console.warn('[authStore] Background settings fetch error:', err));
        }
        console.log('[authStore] Successfully logged in as:', user.name, user.staffType);
        return payload;
      } catch (err) {
        // Our own reasons ("The server sent no access token.") are plain; a transport's are not.
        // Without the API client no request was sent, so the failure is not a transport's.
        const api = loaded?.api;
        const own = err instanceof Error && !api?.isAxiosError(err) ? text(err.message) : undefined;
        const reason = api
          ? (api.readableServerMessage(err) ?? (api.isUnreachable(err) ? api.UNREACHABLE_TEXT : own))
          : own;
        set({ error: reason ?? 'Login failed. Please check credentials.', isLoading: false });
        throw err;
      }
    },

    demoLogin: async () => {
      set({ isLoading: true, error: null });
      // The demo is a school of its own: another staff member's unsent changes must not meet it
      // (its queue would be replayed into the demo, or dropped by the demo's claim).
      if (mutationQueue.getState().mutations.length > 0) {
        set({ isLoading: false, error: DEMO_BLOCKED_TEXT });
        return;
      }
      let schoolStore: SessionServices['schoolStore'];
      try {
        const { demoTransport } = await import('../demo');
        ({ schoolStore } = loaded ?? (await sessionServices()));
        setSessionTransport(demoTransport());
      } catch (err) {
        console.warn('[authStore] The demonstration school could not be loaded:', err);
        set({ isLoading: false, error: 'The demonstration could not be started.' });
        return;
      }
      // Kept in memory only: nothing of the demo is stored, and it ends with the program.
      beginSessionEpoch();
      schoolStore.getState().reset();
      schoolStore.getState().setOfflineMode(false);
      set({
        user: demoStaffMember(),
        accessToken: DEMO_ACCESS_TOKEN,
        refreshToken: DEMO_REFRESH_TOKEN,
        isAuthenticated: true,
        isLoading: false,
      });
    },

    logout: async (reason = 'user') => {
      const queue = mutationQueue.getState();
      // A refused refresh leaves the queued writes to their owner's next sign-in; a replay now
      // would only meet the same refusal.
      const keepQueue = reason === 'expired';
      const demo = hasSessionTransport();
      const { api, schoolStore, SCHOOL_STORE_KEY } = loaded ?? (await sessionServices());
      if (demo) {
        // The demonstration's school and its changes go with it; the real queue was never its.
        setSessionTransport(null);
        beginSessionEpoch();
        schoolStore.getState().reset();
        set({ ...signedOut });
        return;
      }
      if (!keepQueue && !schoolStore.getState().isOfflineMode) {
        await queue.processQueue(api.apiClient).catch(() => undefined);
      }
      // From here on, answers to this session's reads are not kept, and its figures are gone.
      beginSessionEpoch();
      schoolStore.getState().reset();
      await Promise.all([
        secureStorage.removeItem(ACCESS_TOKEN_KEY),
        secureStorage.removeItem(REFRESH_TOKEN_KEY),
        secureStorage.removeItem(STAFF_MEMBER_KEY),
        offlineCache
          .clearAll()
          .catch((err: unknown) => console.warn('[authStore] Could not clear the offline cache:', err)),
      ]);
      if (!keepQueue) mutationQueue.getState().clearQueue();
      forget(USER_KEY, SCHOOL_STORE_KEY);
      set({ ...signedOut });
    },

    completePasswordUpdate: async (currentPassword, newPassword) => {
      const { api } = loaded ?? (await sessionServices());
      await api.apiClient.put('/staff/update-password', { currentPassword, newPassword });
      const { user } = get();
      if (!user) return;
      const updated: StaffMember = { ...user, passwordUpdateRequired: false };
      const json = JSON.stringify(updated);
      await secureStorage.setItem(STAFF_MEMBER_KEY, json);
      rememberUser(json);
      set({ user: updated });
    },

    setTokens: (accessToken, refreshToken) => {
      // State first, so that requests sent while the writes run already carry the new token.
      set({ accessToken, refreshToken });
      void Promise.all([
        secureStorage.setItem(ACCESS_TOKEN_KEY, accessToken),
        secureStorage.setItem(REFRESH_TOKEN_KEY, refreshToken),
      ]);
    },

    clearError: () => set({ error: null }),

    hasRole: (...roles) => {
      const role = get().user?.staffType?.toLowerCase();
      return !!role && roles.some((r) => r.toLowerCase() === role);
    },
  };
});

connectSession({
  accessToken: () => authStore.getState().accessToken,
  refreshToken: () => authStore.getState().refreshToken,
  setTokens: (accessToken, refreshToken) => authStore.getState().setTokens(accessToken, refreshToken),
  logout: () => authStore.getState().logout('expired'),
});
