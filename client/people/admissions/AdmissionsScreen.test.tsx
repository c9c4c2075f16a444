// The screen over a fake network: cycles and applicants as shown, a late answer for a cycle left
// never shown under the next, an offline decision shown at once and marked as waiting, the letter
// handed whole to the print host, and the role gates.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nativeFetch } from '../../core/native/http';
import { API_BASE_URL } from '../../core/apiClient';
import {
  heldAnswer,
  installFakeHost,
  removeFakeHost,
  unreachable,
  type FakeAnswer,
  type HeldAnswer,
  type SentRequest,
} from '../../core/apiClient/fakeHost';
import { authStore } from '../../core/authStore';
import { mutationQueue } from '../../core/mutationQueue';
import { offlineCache } from '../../core/offlineCache';
import { schoolStore } from '../../core/schoolStore';
import { PrintHost } from '../../workspace/kit';
import { AdmissionsScreen } from './AdmissionsScreen';
import type { Applicant } from './rules';

vi.mock('../../core/native/http', () => ({ nativeFetch: vi.fn() }));

const CREST = 'data:image/png;base64,iVBORw0KGgo=';
const cycles = [
  {
    _id: 'c1',
    title: '2025/2026 Second-Term Admissions',
    sessionId: { _id: 'ss1', session: '2025/2026' },
    applicationFee: 10000,
    startDate: '2026-01-05T00:00:00.000Z',
    endDate: '2026-03-01T00:00:00.000Z',
    currentApplications: 23,
    maxApplications: 300,
    status: 'open',
    updatedAt: 'v1',
  },
  {
    _id: 'c2',
    title: '2024/2025 General Admissions',
    sessionId: 'ss0',
    applicationFee: 5000,
    startDate: '2025-01-05T00:00:00.000Z',
    endDate: '2025-03-01T00:00:00.000Z',
    currentApplications: 2,
    status: 'closed',
    updatedAt: 'v1',
  },
];
const applicants = (cycle: string, n: number): Applicant[] =>
  Array.from({ length: n }, (_, i) => ({
    _id: `${cycle}-a${i + 1}`,
    applicationId: cycle,
    trackingId: `${cycle.toUpperCase()}-${String(i + 1).padStart(4, '0')}`,
    childFullName: i === 0 ? '<b>Chidinma</b> Okafor' : `${cycle} child ${i + 1}`,
    child: { gender: 'female', classToBeEnrolled: 'JSS1', dateOfBirth: '2014-05-01T00:00:00.000Z' },
    parentFullName: i === 0 ? '<img src=x onerror=alert(1)> Mrs Okafor' : 'Parent',
    parentFullPhoneNumber: '08030000000',
    paymentStatus: 'paid',
    applicationStatus: i === 1 ? 'approved' : 'submitted',
    updatedAt: 'v1',
  }));
const intake: Record<string, Applicant[]> = { c1: applicants('c1', 23), c2: applicants('c2', 2) };

const staff = (staffType: string) => ({
  _id: `staff-${staffType}`,
  name: staffType,
  firstName: 'Test',
  surname: staffType,
  email: `${staffType}@crestwood.sch.ng`,
  staffType,
  school: { _id: 'school-1', schoolName: 'Crestwood Heritage Academy', logo: CREST },
  permissions: [],
  isUniversalDirector: false,
  passwordUpdateRequired: false,
});

let down = false;
let heldFor: Record<string, HeldAnswer> = {};
let writeAnswer: (r: SentRequest) => FakeAnswer = () => ({ status: 200, body: {} });
async function route(r: SentRequest): Promise<FakeAnswer> {
  if (down) return unreachable();
  if (r.method !== 'GET') return writeAnswer(r);
  const q = new URL(r.url).searchParams;
  if (r.path.startsWith('/application?')) return { status: 200, body: { data: cycles } };
  if (r.path.startsWith('/session?'))
    return { status: 200, body: { sessions: [{ _id: 'ss1', session: '2025/2026' }] } };
  if (r.path.startsWith('/admission?')) {
    const cycle = q.get('applicationId') ?? '';
    await heldFor[cycle]?.hold();
    return { status: 200, body: { data: intake[cycle] ?? [] } };
  }
  return { status: 404, body: {} };
}

beforeEach(async () => {
  down = false;
  heldFor = {};
  installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, route);
  authStore.setState({ accessToken: 'a', refreshToken: 'r', isAuthenticated: true, user: staff('director') });
  schoolStore.setState({ isOfflineMode: false, school: null });
  mutationQueue.getState().clearQueue();
  await offlineCache.clearAll();
});
afterEach(() => {
  cleanup();
  removeFakeHost();
  vi.restoreAllMocks();
});

const cyclesTable = () => screen.findByTestId('cycles-table');
const viewApplicants = async (title: string) => {
  fireEvent.click(screen.getByRole('button', { name: /^Admission Cycles/ }));
  const row = within(await cyclesTable())
    .getByText(title)
    .closest('tr')!;
  fireEvent.click(within(row).getByRole('button', { name: 'View Applicants' }));
};

describe('AdmissionsScreen', () => {
  it('lists the cycles, then a cycle’s applicants with their count, names shown as text', async () => {
    render(<AdmissionsScreen />);
    const table = await cyclesTable();
    const open = within(table).getByText('2025/2026 Second-Term Admissions').closest('tr')!;
    expect(
      within(open)
        .getAllByRole('cell')
        .map((c) => c.textContent),
    ).toEqual([
      '2025/2026 Second-Term Admissions',
      '2025/2026',
      `₦${(10000).toLocaleString()}`,
      '2026-01-05 to 2026-03-01',
      '23 / 300',
      'open',
      'View ApplicantsClose',
    ]);
    const closed = within(table).getByText('2024/2025 General Admissions').closest('tr')!;
    expect(within(closed).getByRole('button', { name: 'Reopen' })).toBeTruthy();
    expect(within(closed).getAllByRole('cell')[1].textContent).toBe('—');
    expect(screen.getByRole('button', { name: 'Candidates & Applicants (0)' })).toHaveProperty('disabled', true);

    await viewApplicants('2025/2026 Second-Term Admissions');
    const list = await screen.findByTestId('applicants-table');
    expect(screen.getByRole('button', { name: 'Candidates & Applicants (23)' })).toBeTruthy();
    expect(screen.getByText('Showing 1 to 10 of 23 entries')).toBeTruthy();
    // Markup from the public form is shown as its text; nothing of it becomes an element.
    expect(within(list).getByText('<b>Chidinma</b> Okafor')).toBeTruthy();
    expect(within(list).getByText('<img src=x onerror=alert(1)> Mrs Okafor')).toBeTruthy();
    expect(list.querySelector('b, img')).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Accepted' }));
    expect(within(list).getAllByRole('row')).toHaveLength(2);
    expect(within(list).getByRole('button', { name: 'Letter' })).toBeTruthy();
  });

  it('never shows a late answer for the cycle left under the cycle chosen next', async () => {
    const c1 = heldAnswer();
    heldFor = { c1 };
    render(<AdmissionsScreen />);
    await cyclesTable();
    await viewApplicants('2025/2026 Second-Term Admissions');
    await c1.reached;
    await viewApplicants('2024/2025 General Admissions');
    const list = await screen.findByTestId('applicants-table');
    expect(within(list).getAllByRole('row')).toHaveLength(3);
    // The first cycle's applicants answer only now, under the second cycle.
    await act(() => c1.release());
    expect(within(screen.getByTestId('applicants-table')).getAllByRole('row')).toHaveLength(3);
    expect(screen.getByRole('button', { name: 'Candidates & Applicants (2)' })).toBeTruthy();
    expect(screen.queryByText('c1 child 3')).toBeNull();
  });

  it('an approval made offline shows at once in the dossier and the list, marked as waiting', async () => {
    render(<AdmissionsScreen />);
    await cyclesTable();
    await viewApplicants('2025/2026 Second-Term Admissions');
    const list = await screen.findByTestId('applicants-table');
    down = true;
    const row = within(list).getByText('<b>Chidinma</b> Okafor').closest('tr')!;
    fireEvent.click(within(row).getByRole('button', { name: 'View Dossier' }));
    const dossier = screen.getByRole('dialog');
    fireEvent.click(within(dossier).getByRole('button', { name: 'Approve Admission' }));
    await screen.findByText('Decision saved on this computer. It will be sent when you are back online.');
    expect(within(screen.getByTestId('applicant-dossier')).getByText('Accepted')).toBeTruthy();
    expect(within(screen.getByTestId('applicant-dossier')).getByText('Waiting to sync')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Approve Admission' })).toBeNull();
    expect(screen.getByText('Application approved after review')).toBeTruthy();
    expect(mutationQueue.getState().mutations).toMatchObject([
      { method: 'PATCH', path: '/admission/c1-a1/status', base: { version: 'v1' } },
    ]);
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    const shown = within(screen.getByTestId('applicants-table')).getByText('<b>Chidinma</b> Okafor').closest('tr')!;
    expect(within(shown).getByText('Accepted')).toBeTruthy();
    expect(within(shown).getByText('Waiting to sync')).toBeTruthy();
  });

  it('declines with the trimmed reason and refuses an empty one', async () => {
    const sent: SentRequest[] = [];
    writeAnswer = (r) => {
      sent.push(r);
      return { status: 200, body: { data: {} } };
    };
    render(<AdmissionsScreen />);
    await cyclesTable();
    await viewApplicants('2025/2026 Second-Term Admissions');
    const list = await screen.findByTestId('applicants-table');
    fireEvent.click(within(list).getAllByRole('button', { name: 'View Dossier' })[0]);
    fireEvent.click(screen.getByRole('button', { name: 'Decline' }));
    const decline = screen.getByRole('dialog', { name: 'Decline Application' });
    const confirm = within(decline).getByRole('button', { name: 'Confirm Rejection' });
    expect(confirm).toHaveProperty('disabled', true);
    fireEvent.change(within(decline).getByLabelText('Reason for rejection *'), {
      target: { value: '  Class is full  ' },
    });
    fireEvent.click(confirm);
    await waitFor(() => expect(within(screen.getByTestId('applicant-dossier')).getByText('Rejected')).toBeTruthy());
    expect(sent.map((r) => [r.path, JSON.parse(r.body!)])).toEqual([
      ['/admission/c1-a1/status', { applicationStatus: 'rejected', reviewNotes: 'Class is full' }],
    ]);
    expect(screen.queryByRole('button', { name: 'Decline' })).toBeNull();
  });

  it('prints the offer letter whole through the print host, with the school’s logo', async () => {
    render(
      <>
        <AdmissionsScreen />
        <PrintHost />
      </>,
    );
    await cyclesTable();
    await viewApplicants('2025/2026 Second-Term Admissions');
    const list = await screen.findByTestId('applicants-table');
    fireEvent.click(within(list).getByRole('button', { name: 'Letter' }));
    const letter = within(screen.getByRole('dialog')).getByTestId('offer-letter');
    expect(letter.textContent).toContain('Crestwood Heritage Academy');
    expect(letter.textContent).toContain('Ref: C1-0002/OFFER');
    expect(letter.textContent).toContain(
      'We are pleased to inform you that your child/ward, c1 child 2, has been offered provisional admission into JSS1 for the upcoming academic cycle.',
    );
    act(() => {
      fireEvent.click(screen.getByRole('button', { name: 'Print Offer Slip' }));
    });
    const printed = document.getElementById('print-root')!;
    expect(printed.querySelector('[data-testid="offer-letter"]')?.textContent).toBe(letter.textContent);
    expect(printed.querySelector('img')?.getAttribute('src')).toBe(CREST);
  });

  it('opens a cycle, refusing a close before the open in the form', async () => {
    const sent: SentRequest[] = [];
    writeAnswer = (r) => {
      sent.push(r);
      return { status: 200, body: { data: {} } };
    };
    render(<AdmissionsScreen />);
    await cyclesTable();
    fireEvent.click(screen.getByRole('button', { name: 'New Admission Cycle' }));
    const dialog = screen.getByRole('dialog', { name: 'New Admission Cycle Portal' });
    const type = (label: string, value: string) =>
      fireEvent.change(within(dialog).getByLabelText(label), { target: { value } });
    type('Cycle Title *', '2026/2027 First-Term');
    type('Description *', 'September intake');
    type('Application Fee (₦)', '7,500');
    type('Portal Open Date *', '2026-06-01');
    type('Portal Close Date *', '2026-05-01');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Open Portal Cycle' }));
    await within(dialog).findByText('The closing date cannot be before the opening date.');
    type('Portal Close Date *', '2026-08-01');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Open Portal Cycle' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(sent.map((r) => JSON.parse(r.body!))).toEqual([
      {
        title: '2026/2027 First-Term',
        description: 'September intake',
        sessionId: 'ss1',
        applicationFee: 7500,
        startDate: '2026-06-01',
        endDate: '2026-08-01',
        status: 'open',
      },
    ]);
  });

  it('offers no write to a role the server refuses them to', async () => {
    authStore.setState({ user: staff('finance-officer') });
    render(<AdmissionsScreen />);
    const table = await cyclesTable();
    expect(screen.queryByRole('button', { name: 'New Admission Cycle' })).toBeNull();
    expect(within(table).queryByRole('button', { name: /^(Close|Reopen)$/ })).toBeNull();
    await viewApplicants('2025/2026 Second-Term Admissions');
    fireEvent.click(
      within(await screen.findByTestId('applicants-table')).getAllByRole('button', { name: 'View Dossier' })[0],
    );
    expect(screen.queryByRole('button', { name: 'Approve Admission' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Decline' })).toBeNull();
  });
});
