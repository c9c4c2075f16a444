// Activations against a fake network behind the real API client, offline cache and write queue:
// the school context's period changes only once the server has taken the activation.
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
import { activateSession, activateTerm, createSession, listError } from './periods';
import { TEXTS } from './rules';

vi.mock('../../core/native/http', () => ({ nativeFetch: vi.fn() }));

let route: (r: SentRequest) => FakeAnswer;
let sent: SentRequest[];
beforeEach(async () => {
  sent = installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, (r) => route(r));
  authStore.setState({ accessToken: 'a', refreshToken: 'r', isAuthenticated: true });
  schoolStore.setState({ isOfflineMode: false, currentSession: '2025/2026', currentTerm: 'First Term' });
  mutationQueue.getState().clearQueue();
  await offlineCache.clearAll();
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => removeFakeHost());

const period = () => {
  const { currentSession, currentTerm } = schoolStore.getState();
  return { currentSession, currentTerm };
};
const lastTerm = { _id: 't2', term: '2nd', session: '2024/2025', status: 'inactive', updatedAt: 'v1' };

/** A school API that takes activations and answers the current period it then holds. */
function server(current: { session: string; term: string }) {
  return (r: SentRequest): FakeAnswer => {
    if (r.method === 'PATCH') {
      if (r.path.startsWith('/term/')) Object.assign(current, { session: '2024/2025', term: 'Second Term' });
      else Object.assign(current, { session: '2026/2027' });
      return { status: 200, body: { message: 'ok' } };
    }
    if (r.path === '/staff/last-term-session') return { status: 200, body: { data: current } };
    return { status: 404, body: { message: 'Not found' } };
  };
}

describe('activations', () => {
  it("taken by the server: the context takes the server's period, re-read after the write", async () => {
    route = server({ session: '2025/2026', term: 'First Term' });
    const r = await activateTerm(lastTerm);
    expect(r.outcome).toBe('sent');
    expect(period()).toEqual({ currentSession: '2024/2025', currentTerm: 'Second Term' });
    const order = sent.map((s) => `${s.method} ${s.path}`);
    expect(order.indexOf('GET /staff/last-term-session')).toBeGreaterThan(order.indexOf('PATCH /term/t2'));
    // Sent as a precondition on the version the row showed.
    expect(sent.find((s) => s.method === 'PATCH')?.headers['if-match']).toBe('"v1"');
  });

  it('taken, but the period cannot be re-read: the chosen period in the same form', async () => {
    route = (r) => (r.method === 'PATCH' ? { status: 200, body: {} } : { status: 500, body: { message: 'busy' } });
    await activateSession({ _id: 's3', session: '2026/2027', status: 'inactive' });
    expect(period()).toEqual({ currentSession: '2026/2027', currentTerm: 'First Term' });
    await activateTerm({ _id: 't9', term: '3rd', session: '2026/2027' });
    expect(period()).toEqual({ currentSession: '2026/2027', currentTerm: 'Third Term' });
  });

  it('queued: the header and every screen keep the period they had, and the user is told it waits', async () => {
    route = () => unreachable();
    const r = await activateSession({ _id: 's3', session: '2026/2027', status: 'inactive' });
    expect(r).toMatchObject({ outcome: 'queued', notice: TEXTS.queuedActivation('2026/2027') });
    expect(period()).toEqual({ currentSession: '2025/2026', currentTerm: 'First Term' });
    expect(mutationQueue.getState().mutations).toMatchObject([
      { method: 'PATCH', path: '/session/deactivate/s3?status=active', entityId: 's3', status: 'PENDING' },
    ]);
  });

  it("refused: the server's reason, and nothing changes", async () => {
    route = () => ({ status: 403, body: { message: 'You do not have permission to perform this action.' } });
    const r = await activateTerm(lastTerm);
    expect(r).toMatchObject({ outcome: 'refused', message: 'You do not have permission to perform this action.' });
    expect(period()).toEqual({ currentSession: '2025/2026', currentTerm: 'First Term' });
    expect(mutationQueue.getState().mutations).toEqual([]);
  });
});

describe('creations and list errors', () => {
  it('a refused session shows the fallback when the server gives no reason', async () => {
    route = () => ({ status: 500, body: {} });
    expect(await createSession({ session: '2026/2027', openDate: 'x', closeDate: 'y' })).toMatchObject({
      outcome: 'refused',
      message: TEXTS.failedCreateSession,
    });
  });

  it('a term list answered 404 is an empty list, other failures go to the banner', () => {
    const failure = (status: number, message?: string) =>
      Object.assign(new Error('Request failed'), {
        isAxiosError: true,
        response: { status, data: message ? { message } : {} },
      });
    expect(listError(failure(404), TEXTS.failedTerms, true)).toBeNull();
    expect(listError(failure(404), TEXTS.failedSessions)).toBe(TEXTS.failedSessions);
    expect(listError(failure(500, 'Database down'), TEXTS.failedTerms, true)).toBe('Database down');
    expect(listError(null, TEXTS.failedTerms)).toBeNull();
  });
});
