// The screen over a fake network: the sheet typed, checked, kept as a draft and saved; the results
// list's failure and its report cards.
import 'fake-indexeddb/auto';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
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
import { nativeFetch } from '../../core/native/http';
import { offlineCache } from '../../core/offlineCache';
import { schoolStore } from '../../core/schoolStore';
import { QUEUED_WRITE_TEXT, unsavedTabs } from '../../workspace/kit';
import { sheetDrafts } from './drafts';
import { ResultsScreen } from './ResultsScreen';

vi.mock('../../core/native/http', () => ({ nativeFetch: vi.fn() }));

const sheet = {
  students: [
    { _id: 's1', firstName: 'Ada', lastName: 'Obi', registrationNumber: 'R1' },
    { _id: 's2', firstName: 'Musa', lastName: 'Bello', registrationNumber: 'R2' },
  ],
  assignments: [{ studentId: { _id: 's1' }, registrationNumber: 'R1', firstCA: 10, secondCA: 8, exam: 40 }],
  subjectClass: {
    subject: { subjectName: 'Mathematics' },
    class: { code: 'JSS1', subclass: 'A' },
    session: { session: '2025/2026' },
    term: { term: '1st' },
  },
  version: 'v1',
};

let write: (r: SentRequest) => FakeAnswer;
let results: () => FakeAnswer;
let sent: SentRequest[];
beforeEach(async () => {
  sent = installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, (r) => {
    if (r.method !== 'GET') return write(r);
    if (r.path.startsWith('/result/get-assignment')) return { status: 200, body: { data: sheet } };
    if (r.path.startsWith('/result/results')) return results();
    if (r.path.startsWith('/school-settings')) return { status: 200, body: { data: { noOfCa: 2 } } };
    return { status: 404, body: { message: 'none' } };
  });
  authStore.setState({ accessToken: 'a', refreshToken: 'r', isAuthenticated: true, user: null });
  schoolStore.setState({ isOfflineMode: false, noOfCa: 2, schoolSettings: null });
  mutationQueue.getState().clearQueue();
  await offlineCache.clearAll();
  await sheetDrafts.drop('a1');
});
afterEach(() => {
  cleanup();
  removeFakeHost();
});

const openSheet = async () => {
  render(<ResultsScreen tabId="results" params={{ subjectClassId: 'a1' }} openTab={() => undefined} />);
  await screen.findByText('Ada Obi');
  fireEvent.click(screen.getByRole('button', { name: 'Table' }));
};
const cell = (label: string) => screen.getByLabelText<HTMLInputElement>(label);
const saveButton = () => screen.getByRole('button', { name: /Save Sheet|Saved!/ });

describe('the score sheet', () => {
  it('keeps typed scores as a draft, marks the tab, and restores them with a notice', async () => {
    await openSheet();
    expect(screen.getByText('Class Average').nextSibling?.textContent).toBe('29.0%');
    fireEvent.change(cell('Exam (60) of Musa Bello'), { target: { value: '55' } });
    expect(screen.getByText('Class Average').nextSibling?.textContent).toBe('56.5%');
    await waitFor(() => expect(unsavedTabs.getState().tabs.has('results')).toBe(true));
    await waitFor(async () => expect((await sheetDrafts.get('a1'))?.scores.s2.exam).toBe(55));

    cleanup();
    await openSheet();
    expect(await screen.findByText(/Your unsaved scores from .* were restored/)).toBeTruthy();
    expect(cell('Exam (60) of Musa Bello').value).toBe('55');
  });

  it('shows a wrong score in its cell and will not save until it is mended', async () => {
    write = () => ({ status: 200, body: { data: { version: 'v2' } } });
    await openSheet();
    fireEvent.change(cell('CA 1 (20) of Ada Obi'), { target: { value: '20.5' } });
    expect(cell('CA 1 (20) of Ada Obi').getAttribute('aria-invalid')).toBe('true');
    fireEvent.click(saveButton());
    expect(await screen.findByText(/1 student has a score outside the allowed range/)).toBeTruthy();
    expect(sent.filter((r) => r.method === 'POST')).toHaveLength(0);

    fireEvent.change(cell('CA 1 (20) of Ada Obi'), { target: { value: '19.5' } });
    fireEvent.click(saveButton());
    await screen.findByRole('button', { name: 'Saved!' });
    expect(JSON.parse(sent.filter((r) => r.method === 'POST').at(-1)!.body!).assignments[0]).toMatchObject({
      firstCA: 19.5,
      term: 'First Term',
    });
    await waitFor(async () => expect(await sheetDrafts.get('a1')).toBeNull());
    await waitFor(() => expect(unsavedTabs.getState().tabs.has('results')).toBe(false));
  });

  it('says a save that waits on this computer is saved there, not "Saved!"', async () => {
    write = () => unreachable();
    await openSheet();
    fireEvent.change(cell('CA 2 (20) of Musa Bello'), { target: { value: '7' } });
    fireEvent.click(saveButton());
    expect(await screen.findByText(QUEUED_WRITE_TEXT)).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Saved!' })).toBeNull();
    expect(screen.getByText('Waiting to sync')).toBeTruthy();
  });
});

describe('the results list', () => {
  it('shows a failed load as an error, not as no results', async () => {
    results = () => ({ status: 500, body: { message: 'Results are being regenerated.' } });
    render(<ResultsScreen tabId="results" openTab={() => undefined} />);
    expect(await screen.findByText('Results are being regenerated.')).toBeTruthy();
    expect(screen.queryByText('No generated results yet')).toBeNull();
  });

  it("opens a class's report cards in position order and offers to print them all", async () => {
    const r = (id: string, name: string, position: number) => ({
      resultId: id,
      studentInfo: { name, registrationNumber: id },
      classInfo: { code: 'JSS1', subclass: 'A', totalStudents: 2 },
      session: { session: '2025/2026' },
      term: { term: '1st' },
      academicInfo: { average: 50, position, rankingMethod: 'position', totalMarks: 300 },
      schoolInfo: { schoolName: 'Crestwood Heritage Academy', schoolMotto: 'Knowledge, Character and Service' },
      subjects: [],
    });
    results = () => ({
      status: 200,
      body: { data: [{ section: 'JSS', classes: [{ results: [r('x', 'Zainab', 2), r('y', 'Bola', 1)] }] }] },
    });
    render(<ResultsScreen tabId="results" openTab={() => undefined} />);
    fireEvent.click((await screen.findAllByRole('button', { name: 'Class' }))[0]);
    const dialog = await screen.findByRole('dialog');
    expect(within(dialog).getByText('JSS1 A · 2025/2026 · 1st · 2 students')).toBeTruthy();
    expect(within(dialog).getByRole('button', { name: 'Print all (2)' })).toBeTruthy();
    // The school's motto as results carry it, between curly quotes.
    expect(within(dialog).getAllByText('“Knowledge, Character and Service”')).toHaveLength(2);
    expect(
      within(dialog)
        .getAllByRole('heading', { level: 3 })
        .map((h) => h.textContent),
    ).toEqual(['Bola', 'Comments', 'Zainab', 'Comments']);
  });
});
