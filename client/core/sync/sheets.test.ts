// A teacher's current sheets reach the offline copy, so they open with no signal.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { API_BASE_URL, apiClient } from '../apiClient';
import { installFakeHost, removeFakeHost, unreachable, type SentRequest } from '../apiClient/fakeHost';
import { authStore } from '../authStore';
import { nativeFetch } from '../native/http';
import { offlineCache } from '../offlineCache';
import { schoolStore } from '../schoolStore';
import { currentAllocations, prefetchTeacherSheets } from './sheets';

vi.mock('../native/http', () => ({ nativeFetch: vi.fn() }));

const alloc = (id: string, teacher: string, session: string, term: string) => ({
  _id: id,
  teacher: { _id: teacher },
  session: { _id: 's', session },
  term: { _id: 't', term },
});
const list = [
  alloc('mine-now', 'T1', '2025/2026', '1st'),
  alloc('mine-last-year', 'T1', '2024/2025', '1st'),
  alloc('mine-next-term', 'T1', '2025/2026', '2nd'),
  alloc('colleague', 'T2', '2025/2026', '1st'),
];

let online = true;
let sent: SentRequest[];
beforeEach(async () => {
  online = true;
  sent = installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, (r) => {
    if (!online) unreachable();
    if (r.path.startsWith('/subject-class/get'))
      return { status: 200, body: { data: [{ section: 'JSS', classes: list }] } };
    return { status: 200, body: { data: { students: [], assignments: [], version: r.path } } };
  });
  authStore.setState({ accessToken: 'a', refreshToken: 'r', isAuthenticated: true });
  schoolStore.setState({ isOfflineMode: false });
  await offlineCache.clearAll();
});
afterEach(() => removeFakeHost());

describe("a teacher's sheets offline", () => {
  it('are those of the current session and term only, and of the teacher', () => {
    expect(currentAllocations(list, 'T1', '2025/2026', 'First Term')).toEqual(['mine-now']);
  });

  it('are read by the sync and then answer the score sheet offline', async () => {
    expect(await prefetchTeacherSheets('T1', '2025/2026', 'First Term')).toBe(1);
    expect(sent.map((r) => r.path)).toContain('/result/get-assignment?subjectClass=mine-now');
    online = false;
    const answer = await apiClient.get('/result/get-assignment', { subjectClass: 'mine-now' });
    expect(answer.data).toMatchObject({ _fromOfflineCache: true, _offlineApproximate: false });
  });
});
