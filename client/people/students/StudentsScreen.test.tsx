// The screen over a fake network: what it shows and that a write button cannot send twice.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { Profiler } from 'react';
import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest';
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
import { apiClient } from '../../core/apiClient';
import { mutationQueue } from '../../core/mutationQueue';
import { offlineCache } from '../../core/offlineCache';
import { initialDashboardOverview, schoolStore } from '../../core/schoolStore';
import { clearSignInDetails, requestScreenAction, SignInDetailsHost } from '../../workspace/kit';
import { StudentsScreen } from './StudentsScreen';

vi.mock('../../core/native/http', () => ({ nativeFetch: vi.fn() }));

const section = { _id: 'sec-j', name: 'Junior Secondary School' };
const jss1a = { _id: 'c-jss1a', code: 'JSS1', subclass: 'A', section };
const jss2a = { _id: 'c-jss2a', code: 'JSS2', subclass: 'A', section };
const pupils = Array.from({ length: 23 }, (_, i) => ({
  _id: `s${i + 1}`,
  firstName: i === 0 ? 'Ada' : `Pupil${i + 1}`,
  lastName: i === 0 ? 'Okafor' : 'Eze',
  registrationNumber: `CHA/2025/${String(i + 1).padStart(4, '0')}`,
  gender: i % 2 ? 'male' : 'female',
  status: 'active',
  class: jss1a,
  section,
  nextOfKin: { fullName: 'Guardian', phoneNumber: '0803' },
}));

const staff = (staffType: string) => ({
  _id: `staff-${staffType}`,
  name: staffType,
  firstName: 'Test',
  surname: staffType,
  email: `${staffType}@crestwood.sch.ng`,
  staffType,
  school: 'school-1',
  permissions: [],
  isUniversalDirector: false,
  passwordUpdateRequired: false,
});

let writeAnswer: (r: SentRequest) => FakeAnswer | Promise<FakeAnswer>;
let sent: SentRequest[];
let down = false;
let listed = pupils;
const reads = (r: SentRequest): FakeAnswer => {
  if (down) return unreachable();
  if (r.path.startsWith('/student?')) return { status: 200, body: { students: listed } };
  if (r.path.startsWith('/class?')) return { status: 200, body: { data: [{ classes: [jss1a, jss2a] }] } };
  if (r.path.startsWith('/session?'))
    return {
      status: 200,
      body: {
        sessions: [
          { _id: 'ss1', session: '2025/2026' },
          { _id: 'ss2', session: '2026/2027' },
        ],
      },
    };
  return { status: 404, body: {} };
};

beforeEach(async () => {
  down = false;
  listed = pupils;
  sent = installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, (r) => (r.method === 'GET' ? reads(r) : writeAnswer(r)));
  authStore.setState({ accessToken: 'a', refreshToken: 'r', isAuthenticated: true, user: staff('director') });
  schoolStore.setState({ isOfflineMode: false, currentSession: null, dashboardOverview: initialDashboardOverview() });
  mutationQueue.getState().clearQueue();
  clearSignInDetails();
  await offlineCache.clearAll();
});
afterEach(() => {
  cleanup();
  removeFakeHost();
  vi.restoreAllMocks();
});

async function openScreen() {
  // The workspace holds the sign-in details above the screen.
  render(
    <>
      <StudentsScreen />
      <SignInDetailsHost />
    </>,
  );
  await screen.findByText('23 Total');
  await screen.findByRole('option', { name: 'JSS1 A' });
}

async function fillAdmission() {
  fireEvent.click(screen.getByRole('button', { name: 'Enroll New Student' }));
  const dialog = screen.getByRole('dialog', { name: 'Enroll New Student' });
  const type = (label: string, value: string) =>
    fireEvent.change(within(dialog).getByLabelText(label), { target: { value } });
  type('First Name *', 'Chioma');
  type('Last Name / Surname *', 'Obi');
  type('Registration Number *', 'CHA/2025/0999');
  type('Class & Arm *', 'c-jss1a');
  type('Address *', '4 Allen Avenue');
  type('City *', 'Ikeja');
  type('State *', 'Lagos');
  type('Guardian Name *', 'Mrs. Obi');
  type('Relationship *', 'Mother');
  type('Guardian Email', 'obi@example.ng');
  return dialog;
}

describe('StudentsScreen', () => {
  it('lists ten a page, searches by full name and keeps the count of the whole school', async () => {
    await openScreen();
    const table = screen.getByTestId('students-table');
    expect(within(table).getAllByRole('row')).toHaveLength(11);
    expect(screen.getByText('Showing 1 to 10 of 23 entries')).toBeTruthy();
    expect(within(table).getAllByText('JSS1 A')).toHaveLength(10);

    // The box shows the text at once; the table follows once that frame is painted.
    fireEvent.change(screen.getByRole('searchbox', { name: 'Search by student name or reg #' }), {
      target: { value: 'ada okafor' },
    });
    expect(screen.getByRole<HTMLInputElement>('searchbox').value).toBe('ada okafor');
    await waitFor(() => expect(within(table).getAllByRole('row')).toHaveLength(2));
    expect(within(table).getByText('Okafor, Ada')).toBeTruthy();
    expect(screen.getByText('23 Total')).toBeTruthy();

    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'nobody' } });
    expect(await screen.findByText('No students match your query. Try resetting filters.')).toBeTruthy();
  });

  it('a double click on Enroll Student admits once; the details show and the form empties but class and gender', async () => {
    let release: () => void = () => undefined;
    writeAnswer = async () => {
      await new Promise<void>((r) => (release = r));
      return {
        status: 200,
        body: {
          temporaryPassword: 'Kx7pQ2mN9a',
          student: { firstName: 'Chioma', lastName: 'Obi', registrationNumber: 'CHA/2025/0999' },
        },
      };
    };
    await openScreen();
    const dialog = await fillAdmission();
    const submit = within(dialog).getByRole('button', { name: 'Enroll Student' });
    fireEvent.click(submit);
    fireEvent.click(submit);
    await waitFor(() => expect((submit as HTMLButtonElement).disabled).toBe(true));
    fireEvent.click(submit);
    // The held answer is released only once the write is on the network; before that there is nothing to release.
    await waitFor(() => expect(sent.filter((r) => r.method === 'POST')).toHaveLength(1));
    await act(async () => release());

    const details = await screen.findByRole('dialog', { name: 'New sign-in details' });
    expect(within(details).getByText('Kx7pQ2mN9a')).toBeTruthy();
    expect(within(details).getByText('Reg. number')).toBeTruthy();
    expect(sent.filter((r) => r.method === 'POST')).toHaveLength(1);
    expect(schoolStore.getState().dashboardOverview?.summary.totalStudents).toBe(1);

    fireEvent.click(within(details).getByRole('button', { name: 'Done' }));
    fireEvent.click(screen.getByRole('button', { name: 'Enroll New Student' }));
    const again = screen.getByRole('dialog', { name: 'Enroll New Student' });
    expect(within(again).getByLabelText<HTMLInputElement>('First Name *').value).toBe('');
    expect(within(again).getByLabelText<HTMLSelectElement>('Class & Arm *').value).toBe('c-jss1a');
  });

  it('offline: the admission waits with its notice and no sign-in details', async () => {
    writeAnswer = () => unreachable();
    await openScreen();
    const dialog = await fillAdmission();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Enroll Student' }));
    expect(
      await screen.findByText(
        'Saved on this computer. The student is enrolled, and login details sent, when you are back online.',
      ),
    ).toBeTruthy();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(mutationQueue.getState().getPendingCount('students')).toBe(1);
    expect(schoolStore.getState().dashboardOverview?.summary).toMatchObject({ totalStudents: 1, activeStudents: 1 });
  });

  it("offline, an edit shows its new values in place as waiting; once replayed, the server's list with no banner", async () => {
    await openScreen();
    down = true;
    writeAnswer = () => unreachable();
    const table = screen.getByTestId('students-table');
    const row = within(table).getByText('Okafor, Ada').closest('tr')!;
    fireEvent.click(within(row).getByRole('button', { name: 'Edit Student' }));
    const dialog = screen.getByRole('dialog', { name: 'Edit Student Record' });
    fireEvent.change(within(dialog).getByLabelText('First Name *'), { target: { value: 'Adaeze' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Save Changes' }));

    expect(
      await screen.findByText('Saved on this computer. The changes are sent when you are back online.'),
    ).toBeTruthy();
    const edited = within(table).getByText('Okafor, Adaeze').closest('tr')!;
    expect(within(edited).getByText('Waiting to sync')).toBeTruthy();
    expect(await screen.findByTestId('students-offline-banner')).toBeTruthy();

    // The server comes back and takes the edit; the open screen reads its list again by itself.
    down = false;
    writeAnswer = (r) => {
      listed = pupils.map((p) => (p._id === 's1' ? { ...p, firstName: 'Adaeze' } : p));
      return { status: 200, body: { message: `Updated ${r.path}` } };
    };
    await act(async () => {
      await mutationQueue.getState().processQueue(apiClient);
    });
    await waitFor(() => expect(screen.queryByTestId('students-offline-banner')).toBeNull());
    expect(within(table).getByText('Okafor, Adaeze')).toBeTruthy();
    expect(screen.queryByText('Waiting to sync')).toBeNull();
  });

  it('made again with its lists held, it is drawn in one commit with the promotion session chosen', async () => {
    await openScreen();
    cleanup();
    const commits: string[] = [];
    render(
      <Profiler id="students" onRender={(_id, phase) => commits.push(phase)}>
        <StudentsScreen />
      </Profiler>,
    );
    expect(screen.getByText('23 Total')).toBeTruthy();
    // The lists are read again behind the held ones and answer unchanged.
    await waitFor(() => expect(sent.filter((r) => r.path.startsWith('/session?'))).toHaveLength(2));
    await act(() => new Promise((r) => setTimeout(r, 50)));
    expect(commits).toEqual(['mount']);
    fireEvent.click(screen.getByRole('button', { name: 'Promote / Demote' }));
    const dialog = screen.getByRole('dialog', { name: 'Academic Promotion & Class Transfer' });
    expect(within(dialog).getByLabelText<HTMLSelectElement>('Academic Session').value).toBe('ss1');
  });

  it('a promotion to the class it comes from cannot be chosen or sent', async () => {
    await openScreen();
    fireEvent.click(screen.getByRole('button', { name: 'Promote / Demote' }));
    const dialog = screen.getByRole('dialog', { name: 'Academic Promotion & Class Transfer' });
    fireEvent.change(within(dialog).getByLabelText('Current Class *'), { target: { value: 'c-jss1a' } });
    const target = within(dialog).getByLabelText<HTMLSelectElement>('Target Class *');
    expect(within(target).getByRole<HTMLOptionElement>('option', { name: 'JSS1 A' }).disabled).toBe(true);
    expect(within(dialog).getByRole<HTMLButtonElement>('button', { name: 'Promote (23) Students' }).disabled).toBe(
      true,
    );
    expect(sent.filter((r) => r.method === 'POST')).toEqual([]);
  });

  it('a teacher is offered no write: no admission, import, promotion, graduation, edit, reset or status change', async () => {
    authStore.setState({ user: staff('teacher') });
    await openScreen();
    for (const name of ['Enroll New Student', 'Bulk Upload', 'Promote / Demote', 'Graduate'])
      expect(screen.queryByRole('button', { name })).toBeNull();
    const row = within(screen.getByTestId('students-table')).getByText('Okafor, Ada').closest('tr')!;
    expect(
      within(row)
        .getAllByRole('button')
        .map((b) => b.getAttribute('aria-label')),
    ).toEqual(['View Full Profile']);
    expect(screen.getByRole('button', { name: 'Export XLSX' })).toBeTruthy();
    fireEvent.click(within(row).getByRole('button', { name: 'View Full Profile' }));
    expect(
      within(screen.getByRole('dialog', { name: 'Student Profile' })).queryByRole('button', { name: 'Reset Password' }),
    ).toBeNull();
  });

  it('deactivating asks first and sends nothing when declined; activating asks nothing', async () => {
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    writeAnswer = () => ({ status: 200, body: { message: 'ok' } });
    await openScreen();
    const row = within(screen.getByTestId('students-table')).getByText('Okafor, Ada').closest('tr')!;
    fireEvent.click(within(row).getByRole('button', { name: 'Deactivate Student' }));
    expect(confirm).toHaveBeenCalledWith(
      'Deactivate Ada Okafor? They cannot use the student portal until they are activated again.',
    );
    expect(sent.filter((r) => r.method === 'PATCH')).toEqual([]);

    listed = pupils.map((p) => (p._id === 's1' ? { ...p, status: 'inactive' } : p));
    fireEvent.click(screen.getByRole('button', { name: 'Refresh Directory' }));
    const inactive = (await within(screen.getByTestId('students-table')).findByText('Okafor, Ada')).closest('tr')!;
    fireEvent.click(await within(inactive).findByRole('button', { name: 'Activate Student' }));
    await waitFor(() =>
      expect(sent.filter((r) => r.method === 'PATCH').map((r) => r.path)).toEqual([
        '/student/deactivate/s1?status=active',
      ]),
    );
    expect(confirm).toHaveBeenCalledTimes(1);
  });

  it('a promotion asks, naming both classes, how many move and the current session, then reports', async () => {
    schoolStore.setState({ currentSession: '2026/2027' });
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    writeAnswer = () => ({ status: 200, body: { message: '22 students promoted', data: { promotedCount: 22 } } });
    await openScreen();
    fireEvent.click(screen.getByRole('button', { name: 'Promote / Demote' }));
    const dialog = screen.getByRole('dialog', { name: 'Academic Promotion & Class Transfer' });
    expect(within(dialog).getByLabelText<HTMLSelectElement>('Academic Session').value).toBe('ss2');
    fireEvent.change(within(dialog).getByLabelText('Current Class *'), { target: { value: 'c-jss1a' } });
    fireEvent.change(within(dialog).getByLabelText('Target Class *'), { target: { value: 'c-jss2a' } });
    fireEvent.click(within(dialog).getByLabelText('Pupil2 Eze (CHA/2025/0002)'));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Promote (22) Students' }));
    expect(confirm).toHaveBeenCalledWith('Promote 22 active student(s) from JSS1 A to JSS2 A for 2026/2027?');
    expect(await screen.findByText('22 student(s) promoted from JSS1 A to JSS2 A.')).toBeTruthy();
    expect(JSON.parse(sent.find((r) => r.path === '/student/promote')!.body!)).toEqual({
      sessionId: 'ss2',
      fromClassId: 'c-jss1a',
      toClassId: 'c-jss2a',
      excludedStudents: ['s2'],
    });
  });
});

describe('jobs asked from outside the screen', () => {
  it('opens the admission dialog, the import and a profile once the list is in, and only for a role that may', async () => {
    authStore.setState({ user: { _id: 'd', name: 'D', staffType: 'director', passwordUpdateRequired: false } });
    requestScreenAction({ tabId: 'students', action: 'profile', args: { id: 's1' } });
    render(<StudentsScreen />);
    expect(await screen.findByRole('dialog', { name: 'Student Profile' })).toBeTruthy();
    fireEvent.click(within(screen.getByRole('dialog')).getAllByRole('button', { name: 'Close' }).at(-1)!);

    act(() => requestScreenAction({ tabId: 'students', action: 'enroll' }));
    expect(await screen.findByRole('dialog', { name: 'Enroll New Student' })).toBeTruthy();
    cleanup();

    authStore.setState({ user: { _id: 't', name: 'T', staffType: 'teacher', passwordUpdateRequired: false } });
    requestScreenAction({ tabId: 'students', action: 'import' });
    render(<StudentsScreen />);
    await screen.findByText('23 Total');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('Export CSV saves the filtered directory as CSV, never an empty file while the list loads', async () => {
    // jsdom's Blob cannot give its bytes; the web view's can.
    const proto = Blob.prototype as { arrayBuffer?: () => Promise<ArrayBuffer> };
    const had = proto.arrayBuffer;
    proto.arrayBuffer = function (this: Blob) {
      return new Promise<ArrayBuffer>((done) => {
        const reader = new FileReader();
        reader.onload = () => done(reader.result as ArrayBuffer);
        reader.readAsArrayBuffer(this);
      });
    };
    onTestFinished(() => {
      proto.arrayBuffer = had;
      delete window.__ZENLORA_BRIDGE__;
    });
    const saved: Array<{ name: string; data: string }> = [];
    window.__ZENLORA_BRIDGE__ = {
      invoke: async (command, args) => {
        if (command === 'save_file') saved.push({ name: String(args?.name), data: atob(String(args?.data)) });
        return { saved: true };
      },
    };
    requestScreenAction({ tabId: 'students', action: 'export-csv' });
    render(<StudentsScreen />);
    await waitFor(() => expect(saved).toHaveLength(1));
    expect(saved[0].name).toBe('Zenlora_Students_Roster.csv');
    const lines = new TextDecoder('utf-8', { ignoreBOM: true })
      .decode(Uint8Array.from(saved[0].data, (c) => c.charCodeAt(0)))
      .split('\r\n');
    expect(lines[0]).toBe(
      '\uFEFF"Registration Number","Full Name","Gender","Class","Arm","Section","Status","Guardian Name","Guardian Phone"',
    );
    expect(lines).toHaveLength(24);
    expect(lines[1]).toContain('"CHA/2025/0001","Ada Okafor"');
  });
});
