// The screen over a fake network: the view follows the tab, the term form needs a session, a
// queued activation is marked in its row while the header keeps its period, and only the roles
// that may write see the writes.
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
import { AcademicPeriodsScreen } from './AcademicPeriodsScreen';

vi.mock('../../core/native/http', () => ({ nativeFetch: vi.fn() }));

const sessions = [
  { _id: 's1', session: '2024/2025', status: 'inactive', openDate: '2024-09-09T00:00:00.000Z' },
  { _id: 's2', session: '2025/2026', status: 'active', openDate: '2025-09-08T00:00:00.000Z' },
];
const terms = [
  { _id: 't1', term: '1st', session: '2025/2026', status: 'active', openDate: '2025-09-08' },
  { _id: 't2', term: '2nd', session: '2025/2026', status: 'inactive', openDate: '2026-01-05', updatedAt: 'v1' },
];
const user = (staffType: string) => ({ _id: `u-${staffType}`, staffType, firstName: 'Test', surname: staffType });

let answer: (r: SentRequest) => FakeAnswer;
let listed = { sessions, terms };
const noop = () => undefined;
const show = (tabId: string) => render(<AcademicPeriodsScreen tabId={tabId} openTab={noop} />);

beforeEach(async () => {
  listed = { sessions, terms };
  answer = (r) => {
    if (r.path.startsWith('/session?')) return { status: 200, body: { sessions: listed.sessions } };
    if (r.path.startsWith('/term?'))
      return listed.terms.length
        ? { status: 200, body: { terms: listed.terms } }
        : { status: 404, body: { message: 'No terms' } };
    if (r.path.startsWith('/section?'))
      return { status: 200, body: { sections: [{ _id: 'x', name: 'Senior Secondary School', status: 'active' }] } };
    return { status: 404, body: {} };
  };
  installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, (r) => answer(r));
  authStore.setState({ accessToken: 'a', refreshToken: 'r', isAuthenticated: true, user: user('director') as never });
  schoolStore.setState({ isOfflineMode: false, currentSession: '2025/2026', currentTerm: 'First Term' });
  mutationQueue.getState().clearQueue();
  await offlineCache.clearAll();
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  cleanup();
  removeFakeHost();
});

describe('AcademicPeriodsScreen', () => {
  it('shows the view of its tab, and follows the tab when it changes', async () => {
    const view = show('section');
    await screen.findByText('SSS');
    expect(screen.getByText('Code: SSS')).toBeTruthy();
    view.rerender(<AcademicPeriodsScreen tabId="term" openTab={noop} />);
    await screen.findByText('Term Title');
    expect(screen.getByText('Active: 2025/2026 • First Term')).toBeTruthy();
  });

  it('a term list answered 404 is empty without an error, and Create Term waits for a session', async () => {
    listed = { sessions: [], terms: [] };
    show('term');
    await screen.findByText('No academic terms yet');
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByRole<HTMLButtonElement>('button', { name: 'Create Term' }).disabled).toBe(true);
  });

  it('offline, an activation is marked waiting in its row and the period stays', async () => {
    show('term');
    await screen.findByText('Second Term');
    answer = () => unreachable();
    const row = screen.getByText('Second Term').closest('tr')!;
    fireEvent.click(within(row).getByRole('button', { name: 'Make Active' }));
    await screen.findByText(/Activation of the Second Term of 2025\/2026 saved on this computer/);
    await waitFor(() =>
      expect(within(screen.getByText('Second Term').closest('tr')!).getByText('Waiting to sync')).toBeTruthy(),
    );
    expect(schoolStore.getState()).toMatchObject({ currentSession: '2025/2026', currentTerm: 'First Term' });
  });

  it('a teacher sees the lists without any write', async () => {
    authStore.setState({ user: user('teacher') as never });
    show('session');
    await screen.findByText('2024/2025');
    expect(screen.queryByRole('button', { name: 'Create Session' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Make Active' })).toBeNull();
  });
});
