// The register's flows against a fake network behind the real API client, offline cache and
// write queue: a register opens offline from its own copy, else from the whole kept student list,
// and a save that cannot reach the server waits with what it was based on.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nativeFetch } from '../../core/native/http';
import { apiClient, API_BASE_URL, cacheKey } from '../../core/apiClient';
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
import { schoolStore } from '../../core/schoolStore';
import { pendingWritesOf, STUDENTS_READ, STUDENTS_SAVED_KEY } from '../../workspace/kit';
import { heldRegister, loadRegister, saveRegister } from './register';
import { queuedMarks, staleStudents, TEXTS } from './rules';

vi.mock('../../core/native/http', () => ({ nativeFetch: vi.fn() }));

// 1,200 pupils; every 20th is in the big class (60 of them).
const school = Array.from({ length: 1200 }, (_, i) => ({
  _id: `s${i}`,
  firstName: 'Pupil',
  lastName: `${i}`,
  registrationNumber: `REG/${i}`,
  class: { _id: i % 20 === 0 ? 'big' : 'other' },
  status: 'active',
}));
const bigClass = { _id: 'big', code: 'JSS1', subclass: 'A', updatedAt: '2026-03-01T09:00:00.000Z' };

const registerAnswer = (date: string, marks: Record<string, string>) => ({
  status: 200,
  body: {
    message: 'Register fetched',
    data: {
      class: { _id: 'big', code: 'JSS1', subclass: 'A' },
      date,
      taken: true,
      version: 'v1',
      students: school
        .filter((s) => s.class._id === 'big')
        .map((s) => ({
          studentId: s._id,
          name: `Pupil ${s.lastName}`,
          registrationNumber: s.registrationNumber,
          status: marks[s._id],
        })),
    },
  },
});

let route: (r: SentRequest) => FakeAnswer;
let sent: SentRequest[];
beforeEach(async () => {
  sent = installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, (r) => route(r));
  authStore.setState({ accessToken: 'a', refreshToken: 'r', isAuthenticated: true });
  schoolStore.setState({ isOfflineMode: false });
  mutationQueue.getState().clearQueue();
  await offlineCache.clearAll();
});
afterEach(() => removeFakeHost());

describe('opening a register offline', () => {
  it('a class and day never opened: every active student of the class from the whole kept list, unmarked', async () => {
    offlineCache.put(STUDENTS_SAVED_KEY, school, '/student');
    route = () => unreachable();
    const reg = await loadRegister('big', '2026-03-02');
    expect(reg.lines).toHaveLength(60);
    expect(reg.lines[1]).toEqual({ studentId: 's20', name: 'Pupil 20', registrationNumber: 'REG/20' });
    expect(reg).toMatchObject({ marks: {}, taken: false, fromOfflineCopy: true, cachedAt: null });
    expect(reg.version).toBeUndefined();
  });

  it('says how old the kept list is when the class changed after it was kept', async () => {
    offlineCache.put(STUDENTS_SAVED_KEY, school, '/student');
    const keptAt = offlineCache.get(STUDENTS_SAVED_KEY)!.cachedAt;
    route = () => unreachable();
    const changedLater = { ...bigClass, updatedAt: new Date(Date.parse(keptAt) + 60_000).toISOString() };
    const reg = await loadRegister('big', '2026-03-02');
    expect(reg.keptAt).toBe(keptAt);
    expect(staleStudents(reg.keptAt, changedLater)).toEqual({ keptAt, changedAt: changedLater.updatedAt });
    expect(staleStudents(reg.keptAt, bigClass)).toBeNull();
    expect(staleStudents(null, changedLater)).toBeNull();
  });

  it('a register opened before shows its saved marks; another day of the class is never shown as this one', async () => {
    offlineCache.put(STUDENTS_SAVED_KEY, school, '/student');
    route = (r) =>
      r.path.includes('date=2026-03-02') ? registerAnswer('2026-03-02', { s0: 'late', s20: 'absent' }) : unreachable();
    await loadRegister('big', '2026-03-02');
    route = () => unreachable();

    const same = await loadRegister('big', '2026-03-02');
    expect(same).toMatchObject({
      taken: true,
      version: 'v1',
      fromOfflineCopy: true,
      marks: { s0: 'late', s20: 'absent' },
    });
    expect(same.cachedAt).toEqual(expect.any(String));

    const other = await loadRegister('big', '2026-03-03');
    expect(other).toMatchObject({ taken: false, marks: {}, fromOfflineCopy: true });
    expect(other.lines).toHaveLength(60);
  });

  it('with nothing kept at all the failure stands (no empty register passed off as the class)', async () => {
    route = () => unreachable();
    await expect(loadRegister('big', '2026-03-02')).rejects.toThrow();
  });
});

describe('what a register opened offline draws at once, before any read', () => {
  it('is what the read gives, only while offline, and never a kept list replaced since it was read', async () => {
    // The whole list as the sync keeps it: its pages' copies.
    for (let page = 1; page <= 3; page++)
      offlineCache.put(
        cacheKey(STUDENTS_READ.url, page === 1 ? STUDENTS_READ.params : { ...STUDENTS_READ.params, page }),
        { students: school.slice((page - 1) * 500, page * 500) },
        '/student',
      );
    route = (r) => (r.path.includes('date=2026-03-02') ? registerAnswer('2026-03-02', { s0: 'late' }) : unreachable());
    await loadRegister('big', '2026-03-02');
    expect(heldRegister('big', '2026-03-02')).toBeUndefined();

    schoolStore.setState({ isOfflineMode: true });
    route = () => unreachable();
    // The day's own copy.
    expect(heldRegister('big', '2026-03-02')).toEqual(await loadRegister('big', '2026-03-02'));
    // A day never opened: drawn up from the kept list as the last read gave it.
    const drawn = await loadRegister('big', '2026-03-03');
    expect(drawn.lines).toHaveLength(60);
    expect(heldRegister('big', '2026-03-04')).toEqual(drawn);

    offlineCache.put(STUDENTS_SAVED_KEY, school.slice(0, 100), '/student');
    expect(heldRegister('big', '2026-03-04')).toBeUndefined();
  });
});

describe('saving', () => {
  it('unreachable: queued once with the notice, based on a register never taken', async () => {
    offlineCache.put(STUDENTS_SAVED_KEY, school, '/student');
    route = () => unreachable();
    const reg = await loadRegister('big', '2026-03-02');
    const marks = Object.fromEntries(reg.lines.map((l) => [l.studentId, 'present' as const]));
    const result = await saveRegister('big', '2026-03-02', reg.lines, marks, reg);
    expect(result).toMatchObject({ outcome: 'queued', notice: TEXTS.queued });
    const [entry] = mutationQueue.getState().mutations;
    expect(entry).toMatchObject({
      feature: 'attendance',
      operation: 'RECORD',
      method: 'PUT',
      path: '/attendance/register',
    });
    expect((entry.payload as { records: unknown[] }).records).toHaveLength(60);
    expect(entry.base).toMatchObject({ version: '0', rows: { list: 'records', key: 'studentId', at: 'students' } });
    expect(entry.base!.rows!.rows.s20).toEqual({ status: '' });
  });

  it('online: sent with the register version as If-Match; a refusal gives the server reason', async () => {
    route = () => registerAnswer('2026-03-02', {});
    const reg = await loadRegister('big', '2026-03-02');
    const marks = Object.fromEntries(reg.lines.map((l) => [l.studentId, 'absent' as const]));
    route = () => ({ status: 200, body: { message: 'Attendance saved', data: {} } });
    expect((await saveRegister('big', '2026-03-02', reg.lines, marks, reg)).outcome).toBe('sent');
    expect(sent.at(-1)!.headers['if-match']).toBe('"v1"');

    route = () => ({ status: 400, body: { message: 'A register cannot be taken for a day after today.' } });
    expect(await saveRegister('big', '2026-03-02', reg.lines, marks, reg)).toMatchObject({
      outcome: 'refused',
      message: 'A register cannot be taken for a day after today.',
    });
    expect(mutationQueue.getState().mutations).toHaveLength(0);
  });

  it("a save made on an earlier queued one's marks is rebased when that one goes: a colleague's later mark stands", async () => {
    const day = '2026-03-02';
    const allPresent = Object.fromEntries(school.filter((p) => p.class._id === 'big').map((p) => [p._id, 'present']));
    route = () => registerAnswer(day, allPresent);
    const reg = await loadRegister('big', day);
    route = () => unreachable();
    // Offline: s20 marked absent, then s0 late on the register as shown, the first save laid over.
    expect((await saveRegister('big', day, reg.lines, { ...reg.marks, s20: 'absent' }, reg)).outcome).toBe('queued');
    const shown = {
      ...reg.marks,
      ...queuedMarks(pendingWritesOf(mutationQueue.getState().mutations, 'attendance'), 'big', day)?.marks,
    };
    expect(shown.s20).toBe('absent');
    expect((await saveRegister('big', day, reg.lines, { ...shown, s0: 'late' }, reg)).outcome).toBe('queued');

    // Back online: the first is applied, then a colleague marks s20 present before the second arrives.
    const colleague = registerAnswer(day, allPresent).body.data;
    const puts: Array<Record<string, string>> = [];
    route = (r) => {
      if (r.method !== 'PUT') return unreachable();
      const records = (JSON.parse(r.body ?? '{}') as { records: Array<{ studentId: string; status: string }> }).records;
      puts.push(Object.fromEntries(records.map((x) => [x.studentId, x.status])));
      if (puts.length === 2)
        return {
          status: 412,
          body: { message: 'Changed meanwhile', version: 'v3', data: { ...colleague, version: 'v3' } },
        };
      return { status: 200, body: { message: 'Attendance saved', data: {} } };
    };
    await mutationQueue.getState().processQueue(apiClient);
    expect(puts).toHaveLength(3);
    expect([puts[2].s0, puts[2].s20]).toEqual(['late', 'present']);
    expect(mutationQueue.getState().mutations).toEqual([]);
  });
});
