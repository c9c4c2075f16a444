// The screen over a fake network: who is offered what, new members online and offline with their
// sign-in details, edits and status changes sent on the version shown, and the import preview.
import * as XLSX from '@e965/xlsx';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nativeFetch } from '../../core/native/http';
import { API_BASE_URL, apiClient } from '../../core/apiClient';
import {
  installFakeHost,
  removeFakeHost,
  unreachable,
  type FakeAnswer,
  type SentRequest,
} from '../../core/apiClient/fakeHost';
import { authStore } from '../../core/authStore';
import { mutationQueue, replayedAnswers } from '../../core/mutationQueue';
import { offlineCache } from '../../core/offlineCache';
import { schoolStore } from '../../core/schoolStore';
import { clearSignInDetails, offerReplayedAnswer, SignInDetailsHost } from '../../workspace/kit';
import { TEXTS } from './rules';
import { StaffScreen } from './StaffScreen';

vi.mock('../../core/native/http', () => ({ nativeFetch: vi.fn() }));

const V = '2025-01-10T08:00:00.000Z';
const member = (id: string, firstName: string, surname: string, staffType: string, extra = {}) => ({
  _id: id,
  firstName,
  surname,
  otherName: '',
  staffId: `STF/${id}`,
  email: `${firstName.toLowerCase()}@crestwood.sch.ng`,
  phoneNumber: '08030000000',
  gender: 'Female',
  staffType,
  status: 'active',
  updatedAt: V,
  classAssign: [],
  subjectAssign: [],
  ...extra,
});
const directory = [
  member('d1', 'Esther', 'Garba', 'director'),
  member('p1', 'Femi', 'Abubakar', 'principal'),
  member('t1', 'Bola', 'Ade', 'teacher', {
    subjectAssign: [{ subject: { subjectName: 'Mathematics' } }],
    classAssign: [{ class: { code: 'JSS1', subclass: 'A' } }],
  }),
  member('l1', 'Musa', 'Bello', 'librarian'),
  member('e1', 'Kemi', 'Ojo', 'exam-officer'),
];

const signedIn = (id: string, staffType: string) => ({
  _id: id,
  name: staffType,
  firstName: 'Me',
  surname: staffType,
  email: `${staffType}@crestwood.sch.ng`,
  staffType,
  school: 'school-1',
  permissions: [],
  isUniversalDirector: false,
  passwordUpdateRequired: false,
});

let writeAnswer: (r: SentRequest) => FakeAnswer;
let sent: SentRequest[];
let down = false;
let listed = directory;

beforeEach(async () => {
  down = false;
  listed = directory;
  writeAnswer = () => ({ status: 200, body: { message: 'ok' } });
  sent = installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, (r) => {
    if (down) return unreachable();
    if (r.method === 'GET')
      return r.path.startsWith('/staff?') ? { status: 200, body: { staffMembers: listed } } : { status: 404, body: {} };
    return writeAnswer(r);
  });
  authStore.setState({ accessToken: 'a', refreshToken: 'r', isAuthenticated: true, user: signedIn('d1', 'director') });
  schoolStore.setState({ isOfflineMode: false });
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
  render(
    <>
      <StaffScreen />
      <SignInDetailsHost />
    </>,
  );
  await screen.findByText(`${listed.length} Personnel`);
}

const card = (name: string) => screen.getByRole('listitem', { name });
const buttonsOf = (name: string) =>
  within(card(name))
    .getAllByRole('button')
    .map((b) => b.getAttribute('aria-label'));
const MANAGE = ['View Full Profile', 'Edit Staff Member', 'Reset Password', 'Toggle Active Status'];
const writes = () => sent.filter((r) => r.method !== 'GET');

function fillAdd(values: Record<string, string>) {
  fireEvent.click(screen.getByRole('button', { name: 'Add Staff Member' }));
  const dialog = screen.getByRole('dialog', { name: 'Add Staff Member' });
  for (const [label, value] of Object.entries(values))
    fireEvent.change(within(dialog).getByLabelText(label), { target: { value } });
  return dialog;
}

describe('who is offered what', () => {
  it.each([
    [
      'director',
      'd1',
      { 'Esther Garba': ['View Full Profile', 'Edit Staff Member', 'Reset Password'], 'Femi Abubakar': MANAGE },
    ],
    [
      'principal',
      'p1',
      { 'Esther Garba': ['View Full Profile'], 'Femi Abubakar': MANAGE.slice(0, 3), 'Kemi Ojo': MANAGE },
    ],
    [
      'admin-officer',
      'a1',
      { 'Esther Garba': ['View Full Profile'], 'Kemi Ojo': ['View Full Profile'], 'Musa Bello': MANAGE },
    ],
  ])('a %s', async (role, id, expected) => {
    authStore.setState({ user: signedIn(id, role) });
    await openScreen();
    for (const [name, buttons] of Object.entries(expected)) expect(buttonsOf(name)).toEqual(buttons);
  });

  it('roles offered follow the user: a principal never director, an admin officer the four and no delegation', async () => {
    authStore.setState({ user: signedIn('p1', 'principal') });
    await openScreen();
    let dialog = fillAdd({});
    const options = () =>
      within(within(dialog).getByLabelText('Role *'))
        .getAllByRole('option')
        .map((o) => (o as HTMLOptionElement).value);
    expect(options()).not.toContain('director');
    expect(options()).toContain('head-master');
    expect(within(dialog).getByText('Delegated Permissions')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    cleanup();

    authStore.setState({ user: signedIn('a1', 'admin-officer') });
    await openScreen();
    dialog = fillAdd({});
    expect(options()).toEqual(['teacher', 'non-academic', 'librarian', 'counselor']);
    expect(within(dialog).queryByText('Delegated Permissions')).toBeNull();
  });

  it('searches names, e-mails, staff IDs and subjects; filters by the exact role', async () => {
    await openScreen();
    const names = () => screen.getAllByTestId('staff-card').map((c) => c.getAttribute('aria-label'));
    fireEvent.change(screen.getByPlaceholderText('Search by name, email, or subject...'), {
      target: { value: 'math' },
    });
    expect(names()).toEqual(['Bola Ade']);
    fireEvent.change(screen.getByPlaceholderText('Search by name, email, or subject...'), { target: { value: '' } });
    fireEvent.change(screen.getByLabelText('Role Filter:'), { target: { value: 'exam-officer' } });
    expect(names()).toEqual(['Kemi Ojo']);
  });
});

describe('a new member', () => {
  const form = { 'First Name *': ' Ngozi ', 'Surname *': 'Eze', 'Staff ID *': 'STF/77', 'Phone Number *': '0803' };

  it('online: the temporary password shows at once, headed Email / staff ID', async () => {
    writeAnswer = () => ({
      status: 201,
      body: {
        temporaryPassword: 'Tmp-4821',
        emailSent: false,
        staff: { firstName: 'Ngozi', surname: 'Eze', staffId: 'STF/77' },
      },
    });
    await openScreen();
    const dialog = fillAdd(form);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Save Staff Member' }));
    const details = await screen.findByRole('dialog', { name: 'New sign-in details' });
    expect(within(details).getByText('Tmp-4821')).toBeTruthy();
    expect(within(details).getByText('Email / staff ID')).toBeTruthy();
    expect(JSON.parse(writes()[0].body!)).toEqual({
      firstName: 'Ngozi',
      surname: 'Eze',
      otherName: '',
      email: '',
      phoneNumber: '0803',
      gender: 'Male',
      staffType: 'teacher',
      staffId: 'STF/77',
    });
  });

  it('online with no details in the answer: says to use Reset Password', async () => {
    writeAnswer = () => ({ status: 201, body: { message: 'Staff member created successfully' } });
    await openScreen();
    fireEvent.click(within(fillAdd(form)).getByRole('button', { name: 'Save Staff Member' }));
    expect(await screen.findByText(TEXTS.addedNoDetails)).toBeTruthy();
  });

  it('offline: waits in place with no e-mail promised; after the replay its details are kept with its name', async () => {
    await openScreen();
    down = true;
    fireEvent.click(within(fillAdd(form)).getByRole('button', { name: 'Save Staff Member' }));
    expect(await screen.findByText(TEXTS.queuedAdd)).toBeTruthy();
    expect(TEXTS.queuedAdd).not.toMatch(/email/i);
    const waiting = card('Ngozi Eze');
    expect(within(waiting).getByText('Waiting to sync')).toBeTruthy();
    expect(screen.getAllByTestId('staff-card')[0]).toBe(waiting);
    expect(within(waiting).getByRole('button', { name: 'Edit Staff Member' })).toHaveProperty('disabled', true);

    down = false;
    writeAnswer = () => ({ status: 201, body: { temporaryPassword: 'Tmp-9000', emailSent: false } });
    await act(async () => {
      await mutationQueue.getState().processQueue(apiClient);
    });
    const [kept] = replayedAnswers.getState().answers;
    act(() => offerReplayedAnswer(kept));
    const details = await screen.findByRole('dialog', { name: 'New sign-in details' });
    expect(within(details).getByText('Ngozi Eze')).toBeTruthy();
    expect(within(details).getByText('STF/77')).toBeTruthy();
    expect(within(details).getByText('Tmp-9000')).toBeTruthy();
  });
});

describe('changes to a member', () => {
  it('an edit goes on the version shown; a status switch asks, goes on it too, and the profile shows it at once', async () => {
    await openScreen();
    fireEvent.click(within(card('Bola Ade')).getByRole('button', { name: 'Edit Staff Member' }));
    const dialog = screen.getByRole('dialog', { name: 'Update Staff Member' });
    expect(within(dialog).getByLabelText<HTMLInputElement>('Staff ID *').readOnly).toBe(true);
    expect(within(dialog).queryByText('Delegated Permissions')).toBeNull();
    fireEvent.change(within(dialog).getByLabelText('Phone Number *'), { target: { value: ' 08099999999 ' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Save Changes' }));
    await waitFor(() => expect(writes()).toHaveLength(1));
    expect(writes()[0]).toMatchObject({ method: 'PUT', path: '/staff/t1' });
    expect(writes()[0].headers['if-match'] ?? writes()[0].headers['If-Match']).toBe(`"${V}"`);
    expect(JSON.parse(writes()[0].body!)).toMatchObject({ phoneNumber: '08099999999', staffType: 'teacher' });
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Update Staff Member' })).toBeNull());

    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    fireEvent.click(within(card('Bola Ade')).getByRole('button', { name: 'View Full Profile' }));
    const profile = screen.getByRole('dialog', { name: 'Staff Profile' });
    expect(within(profile).getByText('Mathematics')).toBeTruthy();
    expect(within(profile).getByText('JSS1 A')).toBeTruthy();
    fireEvent.click(within(card('Bola Ade')).getByRole('button', { name: 'Toggle Active Status' }));
    expect(confirm).toHaveBeenLastCalledWith('Toggle account status for Bola Ade?');
    expect(writes()).toHaveLength(1);
    fireEvent.click(within(card('Bola Ade')).getByRole('button', { name: 'Toggle Active Status' }));
    await waitFor(() => expect(writes()).toHaveLength(2));
    expect(writes()[1]).toMatchObject({ method: 'PATCH', path: '/staff/deactivate/t1?status=inactive' });
    expect(writes()[1].headers['if-match'] ?? writes()[1].headers['If-Match']).toBe(`"${V}"`);
    expect(await within(profile).findByText('inactive')).toBeTruthy();
  });

  it('a password reset needs the network and asks first', async () => {
    const message = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    await openScreen();
    schoolStore.setState({ isOfflineMode: true });
    fireEvent.click(within(card('Bola Ade')).getByRole('button', { name: 'Reset Password' }));
    expect(message).toHaveBeenCalledWith(TEXTS.resetNeedsNetwork);
    schoolStore.setState({ isOfflineMode: false });
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    writeAnswer = () => ({
      status: 200,
      body: { temporaryPassword: 'Tmp-1', staff: { firstName: 'Bola', surname: 'Ade' } },
    });
    fireEvent.click(within(card('Bola Ade')).getByRole('button', { name: 'Reset Password' }));
    expect(confirm).toHaveBeenCalledWith('Reset the password for Bola Ade? Their current password will stop working.');
    const details = await screen.findByRole('dialog', { name: 'New sign-in details' });
    expect(within(details).getByText('bola@crestwood.sch.ng')).toBeTruthy();
    expect(writes()).toEqual([expect.objectContaining({ method: 'POST', path: '/staff/t1/reset-password' })]);
  });
});

describe('the import', () => {
  it('lists the refused rows with their reasons before anything is sent, and sends the phone as shown', async () => {
    await openScreen();
    fireEvent.click(screen.getByRole('button', { name: 'Bulk Upload' }));
    const dialog = screen.getByRole('dialog', { name: 'Bulk Staff & Faculty Admissions' });
    const sheet = XLSX.utils.aoa_to_sheet([
      ['Full Name', 'Staff ID', 'Phone', 'Role'],
      ['Ada Obi', 'STF/101', 8031234567, 'Head Master'],
      ['Tunde Bakare', 'STF/102', '0803', 'Bursar'],
    ]);
    sheet.C2.z = '00000000000';
    const book = XLSX.utils.book_new();
    XLSX.utils.book_append_sheet(book, sheet, 'Staff');
    const bytes = XLSX.write(book, { type: 'array', bookType: 'xlsx' }) as ArrayBuffer;
    const file = new File([bytes], 'staff.xlsx');
    // jsdom's File cannot give its bytes back; the web view's can.
    Object.defineProperty(file, 'arrayBuffer', { value: () => Promise.resolve(bytes) });
    fireEvent.change(within(dialog).getByTestId('staff-import-file'), { target: { files: [file] } });

    const refused = await within(dialog).findByTestId('staff-import-refused');
    expect(refused.textContent).toBe('Row 3 (Tunde Bakare): "Bursar" is not a role of the school.');
    expect(within(within(dialog).getByTestId('staff-import-preview')).getByText('head-master')).toBeTruthy();
    expect(writes()).toEqual([]);
    writeAnswer = () => ({ status: 201, body: { createdCount: 1, credentials: [] } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Import 1 Staff' }));
    await waitFor(() => expect(writes()).toHaveLength(1));
    expect(JSON.parse(writes()[0].body!)).toEqual({
      staffArray: [
        {
          firstName: 'Ada',
          surname: 'Obi',
          staffId: 'STF/101',
          gender: 'Male',
          phoneNumber: '08031234567',
          email: '',
          staffType: 'head-master',
        },
      ],
    });
    expect(await screen.findByText(`1 staff imported. ${TEXTS.importedNoDetails}`)).toBeTruthy();
  });
});
