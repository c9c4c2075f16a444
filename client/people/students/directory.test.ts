// The directory's flows against a fake network behind the real API client, offline cache and
// write queue.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nativeFetch } from '../../core/native/http';
import { API_BASE_URL } from '../../core/apiClient';
import {
  installFakeHost,
  removeFakeHost,
  unreachable,
  type FakeAnswer,
  type SentRequest,
} from '../../core/apiClient/fakeHost';
import { authStore } from '../../core/authStore';
import { mutationQueue } from '../../core/mutationQueue';
import { offlineCache } from '../../core/offlineCache';
import { initialDashboardOverview, schoolStore } from '../../core/schoolStore';
import {
  admitMany,
  admitStudent,
  editStudent,
  loadClasses,
  loadStudents,
  resetPortalPassword,
  toggleStatus,
} from './directory';
import { editFormOf, emptyAdmission, STUDENTS_SAVED_KEY, type ImportRow, type Student } from './rules';
import { clearSignInDetails, signInStore } from '../../workspace/kit';

vi.mock('../../core/native/http', () => ({ nativeFetch: vi.fn() }));

const school = (n: number) =>
  Array.from({ length: n }, (_, i) => ({
    _id: `s${i + 1}`,
    firstName: 'Pupil',
    lastName: `${i + 1}`,
    status: 'active',
  }));

/** The school API's paging of `all` under `students`; `failPage` answers that page with a 500. */
function directoryServer(all: Student[], failPage?: number) {
  return (r: SentRequest): FakeAnswer => {
    const q = new URL(r.url).searchParams;
    const page = Number(q.get('page') ?? 1);
    const limit = Number(q.get('limit'));
    if (page === failPage) return { status: 500, body: { message: 'The database is busy.' } };
    return {
      status: 200,
      body: { message: 'Students fetched', students: all.slice((page - 1) * limit, page * limit) },
    };
  };
}

let route: (r: SentRequest) => FakeAnswer;
let sent: SentRequest[];
beforeEach(async () => {
  sent = installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, (r) => route(r));
  authStore.setState({ accessToken: 'a', refreshToken: 'r', isAuthenticated: true });
  schoolStore.setState({ isOfflineMode: false, dashboardOverview: initialDashboardOverview() });
  mutationQueue.getState().clearQueue();
  clearSignInDetails();
  await offlineCache.clearAll();
});
const offered = () => signInStore.getState().batches.map((b) => ({ loginLabel: b.loginLabel, details: b.details }));
afterEach(() => removeFakeHost());

describe('loading the directory', () => {
  it('joins every page of a 600-pupil school and keeps it as the directory copy', async () => {
    route = directoryServer(school(600));
    const load = await loadStudents();
    expect(load).toMatchObject({ fromOfflineCopy: false, error: null });
    expect(load.students).toHaveLength(600);
    expect(offlineCache.get(STUDENTS_SAVED_KEY)).toMatchObject({ endpoint: '/student', data: { length: 600 } });
  });

  it('a failed second page never shows the first page as the whole school', async () => {
    route = directoryServer(school(1001), 2);
    expect(await loadStudents()).toEqual({ students: [], fromOfflineCopy: false, error: 'The database is busy.' });

    // With an earlier whole list saved, that list stands in, marked as a saved copy.
    offlineCache.put(STUDENTS_SAVED_KEY, school(600), '/student');
    const load = await loadStudents();
    expect(load).toMatchObject({ fromOfflineCopy: true, error: null });
    expect(load.students).toHaveLength(600);
  });

  it('offline, the prefetched pages answer with the offline mark; nothing saved and no network is an error', async () => {
    route = directoryServer(school(600));
    await loadStudents();
    route = () => unreachable();
    const offline = await loadStudents();
    expect(offline).toMatchObject({ fromOfflineCopy: true, error: null });
    expect(offline.students).toHaveLength(600);

    await offlineCache.clearAll();
    expect(await loadStudents()).toEqual({
      students: [],
      fromOfflineCopy: false,
      error: "Can't reach the school server. Check the connection and try again.",
    });
  });

  it('classes are paged by class, not by section group', async () => {
    const classes = Array.from({ length: 250 }, (_, i) => ({
      _id: `c${i}`,
      code: `C${i}`,
      section: { _id: 'x', name: 'X' },
    }));
    route = (r) => {
      const q = new URL(r.url).searchParams;
      const page = Number(q.get('page') ?? 1);
      const slice = classes.slice((page - 1) * 200, page * 200);
      return { status: 200, body: { data: [{ classes: slice.slice(0, 100) }, { classes: slice.slice(100) }] } };
    };
    expect((await loadClasses()).map((c) => c._id)).toEqual(classes.map((c) => c._id));
  });
});

const admission = {
  ...emptyAdmission(),
  firstName: 'Ada',
  lastName: 'Okafor',
  registrationNumber: 'CHA/2025/0777',
  classId: 'c1',
  address: '4 Allen Avenue',
  city: 'Ikeja',
  state: 'Lagos',
  guardianName: 'Mrs. Okafor',
  relationship: 'Mother',
};
const summary = () => schoolStore.getState().dashboardOverview?.summary;

describe('admission', () => {
  it('offline: queued with its notice, no sign-in details, and the school count rises at once', async () => {
    route = () => unreachable();
    const r = await admitStudent({ ...admission, guardianEmail: 'okafor@example.ng' }, []);
    expect(r).toMatchObject({
      outcome: 'queued',
      notice: 'Saved on this computer. The student is enrolled, and login details sent, when you are back online.',
    });
    expect(offered()).toEqual([]);
    expect(summary()).toMatchObject({ totalStudents: 1, activeStudents: 1 });
    // Without an address nothing can be e-mailed: the notice promises the footer instead.
    expect(await admitStudent(admission, [])).toMatchObject({
      notice:
        'Saved on this computer. The student is enrolled when you are back online; the sign-in details are then offered under "Changes made offline" in the status bar.',
    });
    expect(mutationQueue.getState().mutations).toEqual([
      expect.objectContaining({
        feature: 'students',
        operation: 'CREATE',
        method: 'POST',
        path: '/student/create',
        status: 'PENDING',
        // The replay's answer is worded with these.
        displaySnapshot: {
          signIn: { loginLabel: 'Reg. number', fallbackName: 'Ada Okafor', fallbackLogin: 'CHA/2025/0777' },
        },
      }),
      expect.objectContaining({ path: '/student/create' }),
    ]);
  });

  it('online: the sign-in details of the answer, named by the fallback when the answer names nobody', async () => {
    route = () => ({
      status: 200,
      body: { message: 'Student created successfully', temporaryPassword: 'Kx7pQ2mN9a', emailSent: false },
    });
    const r = await admitStudent(admission, []);
    const details = [{ name: 'Ada Okafor', login: 'CHA/2025/0777', temporaryPassword: 'Kx7pQ2mN9a', emailSent: false }];
    expect(r).toMatchObject({ outcome: 'sent', details });
    // Kept above the screen until "Done", whether or not the screen is still open.
    expect(offered()).toEqual([{ loginLabel: 'Reg. number', details }]);
    expect(summary()?.totalStudents).toBe(1);
    expect(JSON.parse(sent[0].body!)).toMatchObject({ firstName: 'Ada', class: 'c1' });
    expect(sent[0].headers['idempotency-key']).toMatch(/^offline-mut-/);
  });

  it("a refusal keeps the count and the queue as they were and carries the server's message", async () => {
    route = () => ({
      status: 409,
      body: { message: 'A student with registration number CHA/2025/0777 already exists.' },
    });
    expect(await admitStudent(admission, [])).toMatchObject({
      outcome: 'refused',
      status: 409,
      message: 'A student with registration number CHA/2025/0777 already exists.',
    });
    route = () => ({ status: 500, body: {} });
    expect(await admitStudent(admission, [])).toMatchObject({
      outcome: 'refused',
      message: 'Could not enroll student.',
    });
    expect(summary()?.totalStudents).toBe(0);
    expect(mutationQueue.getState().mutations).toEqual([]);
  });
});

describe('other writes', () => {
  const rows = [{ firstName: 'Ada' }, { firstName: 'Tunde' }] as ImportRow[];

  it('a bulk admission reports the count and every credential; a refusal lists the bad rows', async () => {
    route = () => ({
      status: 200,
      body: {
        createdCount: 2,
        credentials: [
          { name: 'Ada Okafor', registrationNumber: 'R1', temporaryPassword: 'p1' },
          { name: 'Tunde', registrationNumber: 'R2', temporaryPassword: 'p2' },
        ],
      },
    });
    const ok = await admitMany(rows);
    expect(ok.outcome === 'sent' && ok.details.map((d) => d.login)).toEqual(['R1', 'R2']);
    expect(offered()[0].details.map((d) => d.temporaryPassword)).toEqual(['p1', 'p2']);
    expect(JSON.parse(sent[0].body!)).toEqual(rows);

    route = () => ({
      status: 400,
      body: { message: '1 row(s) could not be admitted.', errors: ['Row 2: class "XYZ" not found'] },
    });
    expect(await admitMany(rows)).toMatchObject({
      outcome: 'refused',
      message: '1 row(s) could not be admitted.',
      lines: ['Row 2: class "XYZ" not found'],
    });

    route = () => unreachable();
    expect(await admitMany(rows)).toMatchObject({
      outcome: 'queued',
      notice:
        'Import saved on this computer. It will run when you are back online. The new sign-in details are then offered under "Changes made offline" in the status bar.',
    });
  });

  it('a status change is one PATCH with the status in the query and no body, online as queued', async () => {
    route = () => ({ status: 200, body: { message: 'Student deactivated' } });
    await toggleStatus({ _id: 'st1', status: 'active' });
    expect(sent.map((r) => [r.method, r.path, r.body ?? null])).toEqual([
      ['PATCH', '/student/deactivate/st1?status=inactive', null],
    ]);
  });

  it("an edit and a status change name the version of the record shown; a colleague's newer name is kept", async () => {
    const shown: Student & { updatedAt: string } = {
      _id: 'st1',
      firstName: 'Ada',
      lastName: 'Okafor',
      middleName: '',
      gender: 'female',
      status: 'active',
      nextOfKin: { fullName: 'Mrs. Okafor', phoneNumber: '0803', relationship: 'Mother' },
      updatedAt: 'v1',
    };
    const now = { ...shown, firstName: 'Adaeze', updatedAt: 'v2' };
    route = (r) =>
      r.headers['if-match'] === '"v1"'
        ? { status: 412, body: { message: 'Changed', version: 'v2', data: now } }
        : { status: 200, body: { data: now } };
    const form = { ...editFormOf(shown), middleName: 'Chioma' };
    expect((await editStudent('st1', form, [], shown)).outcome).toBe('sent');
    await toggleStatus(shown);
    expect(sent.map((r) => [r.method, r.path, r.headers['if-match']])).toEqual([
      ['PUT', '/student/update/st1', '"v1"'],
      ['PUT', '/student/update/st1', '"v2"'],
      ['PATCH', '/student/deactivate/st1?status=inactive', '"v1"'],
      ['PATCH', '/student/deactivate/st1?status=inactive', '"v2"'],
    ]);
    expect(JSON.parse(sent[1].body!)).toMatchObject({ firstName: 'Adaeze', middleName: 'Chioma' });
  });

  it('a password reset shows the new details, else the answer\'s message, else "Password reset."', async () => {
    const pupil: Student = { _id: 'st1', firstName: 'Ada', lastName: 'Okafor', registrationNumber: 'R1' };
    route = () => ({
      status: 200,
      body: { temporaryPassword: 'Zz9', student: { firstName: 'Ada', lastName: 'Okafor', registrationNumber: 'R1' } },
    });
    expect(await resetPortalPassword(pupil)).toEqual({ outcome: 'done', notice: null });
    expect(offered()).toEqual([
      {
        loginLabel: 'Reg. number',
        details: [{ name: 'Ada Okafor', login: 'R1', temporaryPassword: 'Zz9', emailSent: false }],
      },
    ]);
    route = () => ({ status: 200, body: { message: 'Reset link e-mailed.' } });
    expect(await resetPortalPassword(pupil)).toEqual({ outcome: 'done', notice: 'Reset link e-mailed.' });
    route = () => ({ status: 200, body: {} });
    expect(await resetPortalPassword(pupil)).toEqual({ outcome: 'done', notice: 'Password reset.' });
    expect(sent.every((r) => r.method === 'POST' && r.path === '/student/st1/reset-password')).toBe(true);

    // Never queued: offline it fails, and nothing waits to be sent later.
    route = () => unreachable();
    expect(await resetPortalPassword(pupil)).toEqual({
      outcome: 'refused',
      message: "Can't reach the school server. Check the connection and try again.",
    });
    expect(mutationQueue.getState().mutations).toEqual([]);
  });
});
