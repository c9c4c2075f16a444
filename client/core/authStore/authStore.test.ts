import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  installFakeHost,
  removeFakeHost,
  unreachable,
  type FakeAnswer,
  type Route,
  type SentRequest,
} from '../apiClient/fakeHost';
import { apiClient, API_BASE_URL, setSessionTransport } from '../apiClient';
import { mutationQueue } from '../mutationQueue';
import { nativeFetch } from '../native/http';
import { offlineCache } from '../offlineCache';
import { initialSchoolData, SCHOOL_STORE_KEY, schoolStore } from '../schoolStore';
import { syncDown } from '../sync';
import { installFakeKeychain, type FakeKeychain } from '../secureStorage/fakeKeychain';
import {
  ACCESS_TOKEN_KEY,
  authStore,
  DEMO_ACCESS_TOKEN,
  DEMO_BLOCKED_TEXT,
  REFRESH_TOKEN_KEY,
  STAFF_MEMBER_KEY,
  lastSignInEmail,
  staffMemberOf,
  USER_KEY,
} from '.';

vi.mock('../native/http', () => ({ nativeFetch: vi.fn() }));

let route: Route;
let sent: SentRequest[];
let keychain: FakeKeychain;
const initial = authStore.getState();

const ok = (body: unknown): FakeAnswer => ({ status: 200, body });
const paths = () => sent.map((r) => `${r.method} ${r.path}`);

beforeEach(async () => {
  setSessionTransport(null);
  route = () => ok({ data: {} });
  sent = installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, (r) => route(r));
  keychain = installFakeKeychain();
  authStore.setState({ ...initial }, true);
  mutationQueue.setState({ mutations: [], owner: null, isSyncing: false });
  schoolStore.setState({ isOfflineMode: false, noOfCa: 2 });
  localStorage.clear();
  await offlineCache.clearAll();
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => {
  removeFakeHost();
  vi.restoreAllMocks();
});

const signInAnswer =
  (payload: Record<string, unknown>): Route =>
  (r) =>
    r.path === '/staff/login' ? ok(payload) : ok({ data: {} });

describe('login', () => {
  it('remembers the address it signed in with, past the sign-out', async () => {
    route = signInAnswer({ data: { token: 'A', refreshToken: 'R', staffMember: { _id: 's1' } } });
    await authStore.getState().login('ada@crestwood.sch.ng', 'pw');
    await authStore.getState().logout();
    expect(lastSignInEmail()).toBe('ada@crestwood.sch.ng');
  });

  it.each([
    {
      shape: '{data: {token, staffMember}}',
      payload: { data: { token: 'ACC-9f2', refreshToken: 'REF-7c1', staffMember: { _id: 's1', name: 'Ada Obi' } } },
      tokens: ['ACC-9f2', 'REF-7c1'],
    },
    {
      shape: '{token, user}',
      payload: { token: 'ACC-9f2', refresh_token: 'REF-7c1', user: { _id: 's1', name: 'Ada Obi' } },
      tokens: ['ACC-9f2', 'REF-7c1'],
    },
    {
      shape: 'record at top, accessToken only',
      payload: { accessToken: 'ACC-9f2', _id: 's1', name: 'Ada Obi' },
      tokens: ['ACC-9f2', 'ACC-9f2'],
    },
  ])('signs in with $shape and keeps the session in the keychain', async ({ payload, tokens }) => {
    route = signInAnswer(payload);
    await authStore.getState().login('ada@school.ng', ' pass word ');

    expect(JSON.parse(sent[0].body!)).toEqual({ email: 'ada@school.ng', password: ' pass word ' });
    expect(sent[0].headers.authorization).toBeUndefined();
    const s = authStore.getState();
    expect(s).toMatchObject({
      isAuthenticated: true,
      isLoading: false,
      error: null,
      accessToken: tokens[0],
      refreshToken: tokens[1],
    });
    expect(s.user).toMatchObject({ _id: 's1', name: 'Ada Obi', passwordUpdateRequired: false });
    expect(keychain.entries.get(ACCESS_TOKEN_KEY)).toBe(tokens[0]);
    expect(keychain.entries.get(REFRESH_TOKEN_KEY)).toBe(tokens[1]);
    expect(JSON.parse(keychain.entries.get(STAFF_MEMBER_KEY)!)).toEqual(s.user);
    expect(localStorage.getItem(USER_KEY)).toBe(keychain.entries.get(STAFF_MEMBER_KEY));
    // No token anywhere in Web Storage.
    const everything = Object.keys(localStorage)
      .map((k) => localStorage.getItem(k))
      .join('\n');
    for (const token of tokens) expect(everything).not.toContain(token);
  });

  it.each([
    [{ name: 'Mrs. Bello' }, 'Mrs. Bello'],
    [{ name: '', firstName: 'Ada', surname: 'Obi' }, 'Ada Obi'],
    [{ firstName: 'Ada', otherName: 'Chioma', surname: 'Obi' }, 'Ada Chioma Obi'],
    [{ firstName: 'Ada', otherName: '', surname: 'Obi' }, 'Ada Obi'],
    [{ email: 'ada@school.ng' }, 'ada@school.ng'],
    [{}, 'Staff Member'],
  ])('names %j as %s', (record, name) => {
    expect(staffMemberOf({ token: 't', staffMember: { _id: 'x', ...record } }).name).toBe(name);
  });

  it.each([
    [{ passwordUpdateRequired: true, staffMember: { passwordUpdateRequired: false } }, true],
    [{ passwordUpdateRequired: false, staffMember: { passwordUpdateRequired: true } }, false],
    [{ passwordUpdateRequired: null, staffMember: { passwordUpdateRequired: true } }, true],
    [{ staffMember: {} }, false],
  ])('settles passwordUpdateRequired of %j as %s', (payload, flag) => {
    expect(staffMemberOf(payload).passwordUpdateRequired).toBe(flag);
  });

  it.each([
    {
      where: 'payload, as text',
      payload: { noOfCa: '3' },
      noOfCa: 3,
      line: '[authStore] Resolved noOfCa = 3 from login response',
    },
    {
      where: 'staff record',
      payload: { staffMember: { _id: 's', noOfCa: 4 } },
      noOfCa: 2,
      line: '[authStore] Resolved noOfCa = 4 from login response',
    },
    {
      where: 'exam settings',
      payload: { examSettings: { noOfCa: 3 } },
      noOfCa: 3,
      line: '[authStore] Resolved noOfCa = 3 from login response',
    },
  ])('takes noOfCa from the $where', async ({ payload, noOfCa, line }) => {
    route = signInAnswer({ token: 'A', staffMember: { _id: 's' }, ...payload });
    await authStore.getState().login('a@b.ng', 'p');
    expect(schoolStore.getState().noOfCa).toBe(noOfCa);
    expect(console.log).toHaveBeenCalledWith(line);
    expect(paths()).not.toContain('GET /school-settings');
  });

  it('without noOfCa on the payload fetches the settings in the background', async () => {
    route = (r) =>
      r.path === '/staff/login' ? ok({ token: 'A', staffMember: { _id: 's' } }) : ok({ data: { noOfCa: 3 } });
    await authStore.getState().login('a@b.ng', 'p');
    expect(console.log).toHaveBeenCalledWith(
      '[authStore] noOfCa not present on login response; fetching from /school-settings & /exam-settings API...',
    );
    await vi.waitFor(() => expect(schoolStore.getState().noOfCa).toBe(3));
    expect(paths()).toContain('GET /school-settings');
  });

  it.each([
    {
      why: 'the server refuses',
      answer: { status: 401, body: { message: 'Invalid email or password' } },
      error: 'Invalid email or password',
    },
    {
      why: 'the server gives no reason',
      answer: { status: 500, body: 'oops' },
      error: 'Login failed. Please check credentials.',
    },
    {
      why: 'no token comes back',
      answer: { status: 200, body: { data: { staffMember: { _id: 's' } } } },
      error: 'The server sent no access token.',
    },
  ])('fails when $why, keeping the session signed out', async ({ answer, error }) => {
    route = () => answer;
    await expect(authStore.getState().login('a@b.ng', 'p')).rejects.toBeTruthy();
    expect(authStore.getState()).toMatchObject({ isAuthenticated: false, isLoading: false, error, accessToken: null });
    expect(keychain.entries.size).toBe(0);
    expect(sent.filter((r) => r.path.includes('refresh'))).toEqual([]); // a 401 on login is never refreshed
  });

  it('says in plain words that the server cannot be reached', async () => {
    route = () => unreachable('Could not connect to 127.0.0.1: Connection refused');
    await expect(authStore.getState().login('a@b.ng', 'p')).rejects.toMatchObject({ code: 'ERR_NETWORK' });
    expect(authStore.getState().error).toBe("Can't reach the school server. Check the connection and try again.");
  });
});

describe('initAuth', () => {
  it('restores a stored session without any network, and loads the settings', async () => {
    keychain.entries.set(ACCESS_TOKEN_KEY, 'A');
    keychain.entries.set(REFRESH_TOKEN_KEY, 'R');
    keychain.entries.set(STAFF_MEMBER_KEY, JSON.stringify({ _id: 's1', name: 'Ada', passwordUpdateRequired: false }));
    route = () => unreachable();
    await authStore.getState().initAuth();
    expect(authStore.getState()).toMatchObject({
      isAuthReady: true,
      isAuthenticated: true,
      accessToken: 'A',
      refreshToken: 'R',
    });
    expect(authStore.getState().user?.name).toBe('Ada');
    await vi.waitFor(() => expect(paths()).toContain('GET /school-settings'));
  });

  it.each([
    { stored: 'a staff member but no access token', entries: [[STAFF_MEMBER_KEY, '{"_id":"s1"}']], warns: false },
    { stored: 'an access token but no staff member', entries: [[ACCESS_TOKEN_KEY, 'A']], warns: false },
    {
      stored: 'an unreadable staff member',
      entries: [
        [ACCESS_TOKEN_KEY, 'A'],
        [STAFF_MEMBER_KEY, '{not json'],
      ],
      warns: true,
    },
  ])('starts signed out with $stored', async ({ entries, warns }) => {
    for (const [k, v] of entries) keychain.entries.set(k, v);
    await authStore.getState().initAuth();
    expect(authStore.getState()).toMatchObject({
      isAuthReady: true,
      isAuthenticated: false,
      user: null,
      accessToken: null,
    });
    if (warns)
      expect(console.warn).toHaveBeenCalledWith(
        '[authStore] Failed to restore session from secure storage:',
        expect.any(SyntaxError),
      );
    else expect(console.warn).not.toHaveBeenCalled();
  });
});

describe('demoLogin', () => {
  it('opens a director session with no server at all', async () => {
    route = () => unreachable();
    await authStore.getState().demoLogin();
    const s = authStore.getState();
    expect(s).toMatchObject({ isAuthenticated: true, isLoading: false, accessToken: DEMO_ACCESS_TOKEN });
    expect(s.user).toMatchObject({
      _id: 'director-demo-1',
      staffType: 'director',
      passwordUpdateRequired: false,
      school: { _id: 'school-101', schoolName: 'Zenlora Demonstration Academy' },
    });
    // Nothing of the demo is stored, and no request left the computer.
    expect(keychain.entries.size).toBe(0);
    expect(sent).toEqual([]);
  });

  it('with a server that refuses everything, stays open on its own school; its writes stay in it', async () => {
    route = () => ({ status: 401, body: { message: 'Invalid token' } });
    await authStore.getState().demoLogin();
    expect(await syncDown()).toBe(true);
    const { school, dashboardOverview } = schoolStore.getState();
    expect(school).toMatchObject({ schoolName: 'Zenlora Demonstration Academy' });
    expect(dashboardOverview?.summary.totalStudents).toBe(24);

    const write = await mutationQueue.getState().run(
      {
        feature: 'students',
        operation: 'CREATE',
        method: 'POST',
        path: '/student/create',
        payload: { firstName: 'Ada', lastName: 'Obi' },
      },
      apiClient,
    );
    expect(write.pending).toBe(false);
    expect((await apiClient.get('/student', { limit: 500 })).data.students).toHaveLength(25);
    expect(mutationQueue.getState().mutations).toEqual([]);
    expect(sent).toEqual([]);
    expect(authStore.getState().isAuthenticated).toBe(true);
    // Never mixed with a real school's offline copy.
    expect(offlineCache.newestForEndpoint('/student')).toBeNull();

    await authStore.getState().logout();
    expect(schoolStore.getState().school).toBeNull();
    await apiClient.get('/student').catch(() => undefined);
    expect(sent.map((r) => r.path)).toEqual(['/student']);
  });

  it("does not start over another staff member's unsent changes", async () => {
    mutationQueue.setState({ owner: 'teacher-1' });
    mutationQueue
      .getState()
      .addMutation({ feature: 'students', operation: 'UPDATE', method: 'PUT', path: '/student/update/x' });
    await authStore.getState().demoLogin();
    expect(authStore.getState()).toMatchObject({ isAuthenticated: false, error: DEMO_BLOCKED_TEXT });
    expect(mutationQueue.getState().mutations).toHaveLength(1);
  });
});

const queueWrite = (owner: string | null) => {
  mutationQueue.setState({ owner });
  mutationQueue.getState().addMutation({
    feature: 'students',
    operation: 'CREATE',
    method: 'POST',
    path: '/student/create',
    payload: { n: 1 },
  });
};

async function signIn(id: string) {
  route = signInAnswer({ token: `A-${id}`, staffMember: { _id: id }, noOfCa: 2 });
  await authStore.getState().login(`${id}@school.ng`, 'p');
}

describe('logout', () => {
  beforeEach(async () => {
    await signIn('s1');
    localStorage.setItem(SCHOOL_STORE_KEY, '{"state":{},"version":0}');
    offlineCache.put('/student:{}', { students: [] }, '/student');
    sent.length = 0;
  });

  it('online: replays the queue first, then forgets everything', async () => {
    queueWrite('s1');
    route = () => ok({ data: {} });
    schoolStore.getState().setSchool({ schoolName: 'Crestwood Heritage Academy' });
    schoolStore.getState().incrementStudentCount();
    schoolStore.getState().setLastSyncTime('09:15');
    await authStore.getState().logout();
    // Nothing of this school is left in memory for whoever comes next (the demo included).
    const { school, dashboardOverview, lastSyncTime } = schoolStore.getState();
    const empty = initialSchoolData();
    expect({ school, dashboardOverview, lastSyncTime }).toEqual({
      school: empty.school,
      dashboardOverview: empty.dashboardOverview,
      lastSyncTime: empty.lastSyncTime,
    });
    expect(paths()).toEqual(['POST /student/create']);
    expect(authStore.getState()).toMatchObject({
      isAuthenticated: false,
      user: null,
      accessToken: null,
      refreshToken: null,
      error: null,
    });
    expect(keychain.entries.size).toBe(0);
    expect(localStorage.getItem(USER_KEY)).toBeNull();
    expect(localStorage.getItem(SCHOOL_STORE_KEY)).toBeNull();
    expect(offlineCache.get('/student:{}')).toBeNull();
    expect(mutationQueue.getState().mutations).toEqual([]);
  });

  it('a sync-down still running at sign-out writes nothing back into the store or the local copy', async () => {
    authStore.setState({ user: { ...authStore.getState().user!, staffType: 'director' } });
    let release!: () => void;
    const held = new Promise<void>((done) => (release = done));
    route = async (r) => {
      if (r.path.startsWith('/staff/logout')) return ok({ data: {} });
      await held;
      if (r.path === '/schools/dashboard/overview')
        return ok({ data: { summary: { totalStudents: 606, totalFeesGenerated: 44_855_000 }, analytics: {} } });
      if (r.path === '/schools/director/school') return ok({ data: { schoolName: 'Crestwood Heritage Academy' } });
      return ok({ data: [{ _id: 'x' }] });
    };
    const running = syncDown();
    await new Promise((done) => setTimeout(done, 10));
    await authStore.getState().logout();
    release();
    expect(await running).toBe(false);
    const state = schoolStore.getState();
    expect(state.dashboardOverview).toEqual(initialSchoolData().dashboardOverview);
    expect(state.school).toBeNull();
    expect(state.lastSyncTime).toBeNull();
    expect(offlineCache.newestForEndpoint('/schools/dashboard/overview')).toBeNull();
    expect(offlineCache.newestForEndpoint('/student')).toBeNull();
  });

  it('a sign-out whose keyring delete fails does not sign the same user back in at the next start', async () => {
    keychain.failingCommands.add('secure_delete');
    await authStore.getState().logout();
    expect(keychain.entries.size).toBe(3);
    authStore.setState({ ...initial }, true);
    await authStore.getState().initAuth();
    expect(authStore.getState()).toMatchObject({ isAuthReady: true, isAuthenticated: false, user: null });
  });

  it('offline: drops the queued writes without sending them', async () => {
    queueWrite('s1');
    schoolStore.setState({ isOfflineMode: true });
    await authStore.getState().logout();
    expect(sent).toEqual([]);
    expect(mutationQueue.getState().mutations).toEqual([]);
    expect(authStore.getState().isAuthenticated).toBe(false);
  });

  it('a refused refresh ends the session but keeps the writes for the same staff member, not another', async () => {
    queueWrite('s1');
    queueWrite('s1');
    route = (r) =>
      r.path === '/staff/refresh-access-token'
        ? { status: 401, body: { message: 'expired' } }
        : { status: 401, body: {} };
    await expect(apiClient.get('/student')).rejects.toMatchObject({ response: { status: 401 } });
    await vi.waitFor(() => expect(authStore.getState().isAuthenticated).toBe(false));
    expect(keychain.entries.size).toBe(0);
    expect(mutationQueue.getState().mutations).toHaveLength(2);
    expect(paths()).not.toContain('POST /student/create');

    await signIn('s1');
    expect(mutationQueue.getState().mutations).toHaveLength(2);
    await authStore.getState().logout('expired');
    await signIn('s2');
    expect(mutationQueue.getState().mutations).toEqual([]);
  });
});

describe('single-flight refresh with the session', () => {
  it('ten requests meeting 401 at once cause one refresh, and the new tokens reach the keychain', async () => {
    await signIn('s1');
    sent.length = 0;
    route = (r) => {
      if (r.path === '/staff/refresh-access-token') return ok({ data: { token: 'A2', refreshToken: 'R2' } });
      return r.headers.authorization === 'Bearer A2' ? ok({ data: r.path }) : { status: 401, body: {} };
    };
    const answers = await Promise.all(Array.from({ length: 10 }, (_, i) => apiClient.get(`/item/${i}`)));
    expect(answers.map((a) => (a.data as { data: string }).data)).toEqual(
      Array.from({ length: 10 }, (_, i) => `/item/${i}`),
    );
    expect(sent.filter((r) => r.path === '/staff/refresh-access-token')).toHaveLength(1);
    expect(sent.find((r) => r.path === '/staff/refresh-access-token')!.headers.authorization).toBe('Bearer A-s1');
    await vi.waitFor(() => expect(keychain.entries.get(ACCESS_TOKEN_KEY)).toBe('A2'));
    expect(keychain.entries.get(REFRESH_TOKEN_KEY)).toBe('R2');
    expect(authStore.getState()).toMatchObject({ accessToken: 'A2', refreshToken: 'R2', isAuthenticated: true });
  });
});

describe('completePasswordUpdate', () => {
  beforeEach(async () => {
    route = signInAnswer({ token: 'A', staffMember: { _id: 's1', passwordUpdateRequired: true }, noOfCa: 2 });
    await authStore.getState().login('a@b.ng', 'Temp#123');
    sent.length = 0;
  });

  it('sends both passwords and clears the flag in every copy', async () => {
    route = () => ok({ message: 'Password updated' });
    await authStore.getState().completePasswordUpdate('Temp#123', 'N3w secret');
    expect(sent.map((r) => [r.method, r.path, JSON.parse(r.body!)])).toEqual([
      ['PUT', '/staff/update-password', { currentPassword: 'Temp#123', newPassword: 'N3w secret' }],
    ]);
    expect(authStore.getState().user?.passwordUpdateRequired).toBe(false);
    expect(JSON.parse(keychain.entries.get(STAFF_MEMBER_KEY)!).passwordUpdateRequired).toBe(false);
    expect(JSON.parse(localStorage.getItem(USER_KEY)!).passwordUpdateRequired).toBe(false);
  });

  it('a refusal changes nothing and is passed on', async () => {
    route = () => ({ status: 400, body: { message: 'Current password is incorrect' } });
    await expect(authStore.getState().completePasswordUpdate('wrong', 'N3w secret')).rejects.toMatchObject({
      response: { status: 400 },
    });
    expect(authStore.getState().user?.passwordUpdateRequired).toBe(true);
    expect(JSON.parse(keychain.entries.get(STAFF_MEMBER_KEY)!).passwordUpdateRequired).toBe(true);
  });
});

describe('hasRole', () => {
  it.each([
    ['director', ['Director'], true],
    ['Exam-Officer', ['teacher', 'exam-officer'], true],
    ['teacher', ['director', 'principal'], false],
    [undefined, ['director'], false],
  ])('%s against %j is %s', (staffType, roles, expected) => {
    authStore.setState({ user: { _id: 'x', name: 'X', staffType, passwordUpdateRequired: false } });
    expect(authStore.getState().hasRole(...roles)).toBe(expected);
  });

  it('is false when nobody is signed in', () => {
    expect(authStore.getState().hasRole('director')).toBe(false);
  });
});
