// The period rule: only the chosen session's terms, each labelled with its session; the school's
// current period by default, whichever way the server names a term's session.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { API_BASE_URL } from '../../core/apiClient';
import { installFakeHost, removeFakeHost, type SentRequest } from '../../core/apiClient/fakeHost';
import { authStore } from '../../core/authStore';
import { nativeFetch } from '../../core/native/http';
import { offlineCache } from '../../core/offlineCache';
import { schoolStore } from '../../core/schoolStore';
import { chooseSession, currentPeriodChoice, termLabel, termsOfSession, type TermRecord } from './period';
import { PeriodPicker, usePeriodChoice } from './PeriodPicker';

vi.mock('../../core/native/http', () => ({ nativeFetch: vi.fn() }));

const sessions = [
  { _id: 's24', session: '2024/2025', status: 'inactive' },
  { _id: 's25', session: '2025/2026', status: 'active' },
];
// The owning session as the servers send it: a name, an identifier, a record; and one without.
const terms: TermRecord[] = [
  { _id: 't24-1', term: '1st', session: '2024/2025' },
  { _id: 't24-3', term: '3rd', session: { _id: 's24', session: '2024/2025' } },
  { _id: 't25-1', term: '1st', session: 's25', status: 'active' },
  { _id: 't25-2', term: 'Second Term', session: { _id: 's25' } },
  { _id: 'orphan', term: '2nd' },
];

describe('period rules', () => {
  it('offers the terms of the chosen session only, labelled with it', () => {
    expect(termsOfSession(terms, sessions[0]).map((t) => termLabel(t, sessions[0]))).toEqual([
      'First Term, 2024/2025',
      'Third Term, 2024/2025',
    ]);
    expect(termsOfSession(terms, sessions[1]).map((t) => termLabel(t, sessions[1]))).toEqual([
      'First Term, 2025/2026',
      'Second Term, 2025/2026',
    ]);
    expect(termsOfSession(terms, undefined)).toEqual([]);
  });

  it.each([
    ['names', { session: '2025/2026', term: 'Second Term' }, { sessionId: 's25', termId: 't25-2' }],
    ['a term code', { session: '2024/2025', term: '3rd' }, { sessionId: 's24', termId: 't24-3' }],
    [
      'records',
      { session: { _id: 's24' }, term: { _id: 't24-1', term: '1st' } },
      { sessionId: 's24', termId: 't24-1' },
    ],
    // A current term named after another session's term is not taken from that session.
    ['nothing known: the active ones', { session: null, term: null }, { sessionId: 's25', termId: 't25-1' }],
    ['an unknown session', { session: '1999/2000', term: 'First Term' }, { sessionId: 's25', termId: 't25-1' }],
  ])('defaults to the current period given as %s', (_, current, expected) => {
    expect(currentPeriodChoice(sessions, terms, current)).toEqual(expected);
  });

  it('chooses nothing when the lists are empty, and drops a term foreign to a newly chosen session', () => {
    expect(currentPeriodChoice([], [], { session: '2025/2026', term: 'First Term' })).toEqual({
      sessionId: '',
      termId: '',
    });
    expect(chooseSession({ sessionId: 's25', termId: 't25-1' }, 's24', sessions, terms)).toEqual({
      sessionId: 's24',
      termId: '',
    });
    expect(chooseSession({ sessionId: 's24', termId: 't24-1' }, 's24', sessions, terms).termId).toBe('t24-1');
  });
});

describe('PeriodPicker', () => {
  let requests: SentRequest[] = [];
  beforeEach(async () => {
    requests = [];
    installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, (r) => {
      requests.push(r);
      const path = new URL(r.url).pathname;
      if (path.endsWith('/session')) return { status: 200, body: { sessions } };
      if (path.endsWith('/term')) return { status: 200, body: { terms } };
      return { status: 404, body: { message: 'no' } };
    });
    authStore.setState({ accessToken: 'a', refreshToken: 'r', isAuthenticated: true });
    schoolStore.setState({ isOfflineMode: false, currentSession: '2024/2025', currentTerm: 'Third Term' });
    await offlineCache.clearAll();
  });
  afterEach(() => {
    cleanup();
    removeFakeHost();
  });

  function Harness({ seen }: { seen: (c: { sessionId: string; termId: string }) => void }) {
    const period = usePeriodChoice();
    seen(period.choice);
    return <PeriodPicker {...period.picker} />;
  }

  it("starts on the school's current period and lists the terms of whichever session is chosen", async () => {
    const seen = vi.fn();
    render(<Harness seen={seen} />);
    const sessionBox = screen.getByRole('combobox', { name: 'Session' });
    const termBox = screen.getByRole<HTMLSelectElement>('combobox', { name: 'Term' });
    await waitFor(() => expect(termBox.value).toBe('t24-3'));
    expect((sessionBox as HTMLSelectElement).value).toBe('s24');
    expect(seen).toHaveBeenLastCalledWith({ sessionId: 's24', termId: 't24-3' });
    expect(
      within(termBox)
        .getAllByRole('option')
        .map((o) => o.textContent),
    ).toEqual(['Select term', 'First Term, 2024/2025', 'Third Term, 2024/2025']);

    fireEvent.change(sessionBox, { target: { value: 's25' } });
    expect(termBox.value).toBe('');
    expect(seen).toHaveBeenLastCalledWith({ sessionId: 's25', termId: '' });
    expect(
      within(termBox)
        .getAllByRole('option')
        .map((o) => o.textContent),
    ).toEqual(['Select term', 'First Term, 2025/2026', 'Second Term, 2025/2026']);
    fireEvent.change(termBox, { target: { value: 't25-2' } });
    expect(seen).toHaveBeenLastCalledWith({ sessionId: 's25', termId: 't25-2' });
    // The user's choice holds when the school's current period changes under it.
    schoolStore.setState({ currentSession: '2025/2026', currentTerm: 'First Term' });
    await waitFor(() => expect(termBox.value).toBe('t25-2'));
    expect(requests.map((r) => new URL(r.url).pathname.replace(/.*\/api\/v1/, '')).sort()).toEqual([
      '/session',
      '/term',
    ]);
  });

  it('keeps the term choice closed until a session is chosen', () => {
    render(
      <PeriodPicker sessions={sessions} terms={terms} value={{ sessionId: '', termId: '' }} onChange={() => {}} />,
    );
    expect(screen.getByRole<HTMLSelectElement>('combobox', { name: 'Term' }).disabled).toBe(true);
  });
});
