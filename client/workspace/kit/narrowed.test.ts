// A narrowed list offline: the whole list's own copy, narrowed, or not saved; never another
// narrow query's copy.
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
import { nativeFetch } from '../../core/native/http';
import { offlineCache } from '../../core/offlineCache';
import { schoolStore } from '../../core/schoolStore';
import { loadNarrowedList } from './narrowed';
import { NotSavedOfflineError } from './offlineCopy';

vi.mock('../../core/native/http', () => ({ nativeFetch: vi.fn() }));

type Staff = { _id: string; staffType: string };
const pick = (body: unknown) => (body as { staffMembers?: Staff[] } | null)?.staffMembers;
const school: Staff[] = [
  { _id: 'd', staffType: 'director' },
  { _id: 't1', staffType: 'teacher' },
  { _id: 'b', staffType: 'finance-officer' },
  { _id: 't2', staffType: 'teacher' },
];
const staffServer = (r: SentRequest): FakeAnswer => {
  const role = new URL(r.url).searchParams.get('staffType');
  return { status: 200, body: { staffMembers: school.filter((s) => !role || s.staffType === role) } };
};
const teachers = { whole: { limit: 300 }, keep: (s: Staff) => s.staffType === 'teacher' };
const ask = () => loadNarrowedList('/staff', { staffType: 'teacher', limit: 200 }, pick, teachers);

let route: (r: SentRequest) => FakeAnswer;
beforeEach(async () => {
  installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, (r) => route(r));
  authStore.setState({ accessToken: 'a', refreshToken: 'r', isAuthenticated: true });
  schoolStore.setState({ isOfflineMode: false });
  await offlineCache.clearAll();
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
});
afterEach(() => removeFakeHost());

describe('loadNarrowedList', () => {
  it('offline, narrows the saved whole list rather than pass it off as the teachers', async () => {
    route = staffServer;
    await loadNarrowedList('/staff', { limit: 300 }, pick, { ...teachers, keep: () => true });
    route = () => unreachable();
    const offline = await ask();
    expect(offline.fromOfflineCache).toBe(true);
    expect(offline.items.map((s) => s._id)).toEqual(['t1', 't2']);
  });

  it('offline without the whole list saved, says it was not saved rather than show another query', async () => {
    route = staffServer;
    // Only a copy of another narrow query (the directors) is saved.
    await loadNarrowedList('/staff', { staffType: 'director', limit: 200 }, pick, teachers);
    route = () => unreachable();
    await expect(ask()).rejects.toBeInstanceOf(NotSavedOfflineError);
  });

  it('online, keeps what the server answered for the narrow query', async () => {
    route = staffServer;
    expect((await ask()).items.map((s) => s._id)).toEqual(['t1', 't2']);
    // A server that ignores the filter still gives teachers only.
    route = () => ({ status: 200, body: { staffMembers: school } });
    expect((await ask()).items.map((s) => s._id)).toEqual(['t1', 't2']);
  });
});
