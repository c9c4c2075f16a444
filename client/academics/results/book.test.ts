// The assessment book's flows against a fake network behind the real API client, offline cache and
// write queue; the drafts against a real (in-memory) IndexedDB.
import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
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
import { loadResults, loadSheet, resultsLoadError, saveComments, saveSheet, SaveRefused, sheetLoadError } from './book';
import { createDraftStore, type SheetDraft } from './drafts';
import { TEXTS, type ScoreRow } from './rules';

vi.mock('../../core/native/http', () => ({ nativeFetch: vi.fn() }));

let route: (r: SentRequest) => FakeAnswer;
let sent: SentRequest[];
beforeEach(async () => {
  sent = installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, (r) => route(r));
  authStore.setState({ accessToken: 'a', refreshToken: 'r', isAuthenticated: true });
  // The school is in its first term; the sheets below belong to last session's third.
  schoolStore.setState({ isOfflineMode: false, currentSession: '2025/2026', currentTerm: 'First Term' });
  mutationQueue.getState().clearQueue();
  await offlineCache.clearAll();
});
afterEach(() => removeFakeHost());

const bodyOf = (r: SentRequest) => JSON.parse(r.body ?? 'null');
const row = (reg: string, ca1: number): ScoreRow => ({
  studentId: `id-${reg}`,
  name: reg,
  regNumber: reg,
  ca1,
  ca2: 0,
  ca3: 0,
  exam: 0,
});
const lastTerm = { session: '2024/2025', term: 'Third Term' };
const serverSheet = (r1: number, r2: number, version: string) => ({
  students: [
    { _id: 'id-R1', registrationNumber: 'R1' },
    { _id: 'id-R2', registrationNumber: 'R2' },
  ],
  assignments: [
    { registrationNumber: 'R1', studentId: { _id: 'id-R1' }, firstCA: r1, secondCA: 0, exam: 0 },
    { registrationNumber: 'R2', studentId: { _id: 'id-R2' }, firstCA: r2, secondCA: 0, exam: 0 },
  ],
  subjectClass: { session: { session: '2024/2025' }, term: { term: '3rd' } },
  version,
});
const toSave = (rows: ScoreRow[], loaded = [row('R1', 5), row('R2', 6)]) => ({
  subjectClassId: 'alloc1',
  rows,
  loaded,
  version: 'v1',
  period: lastTerm,
  noOfCa: 2 as const,
});

describe('saving a score sheet', () => {
  it("sends last term's sheet under last term with the version it was based on", async () => {
    route = () => ({ status: 200, body: { message: 'ok', data: { version: 'v2' } } });
    const saved = await saveSheet(toSave([row('R1', 15), row('R2', 6)]));
    expect(saved).toEqual({ queued: false, conflict: false, version: 'v2' });
    expect(sent[0].path).toBe('/result/add-assignment/alloc1');
    expect(sent[0].headers['if-match']).toBe('"v1"');
    expect(bodyOf(sent[0]).assignments[0]).toEqual({
      registrationNumber: 'R1',
      term: 'Third Term',
      session: '2024/2025',
      firstCA: 15,
      secondCA: 0,
      exam: 0,
    });
  });

  it.each([
    ['without a period', { period: null }, TEXTS.noPeriod],
    ['with a score out of range', { rows: [row('R1', 20.5)] }, TEXTS.fixWrong(1)],
  ])('refuses %s and sends nothing', async (_, change, message) => {
    route = () => ({ status: 200, body: {} });
    await expect(saveSheet({ ...toSave([row('R1', 1)]), ...change })).rejects.toEqual(new SaveRefused(message));
    expect(sent).toHaveLength(0);
  });

  it("words the server's refusal, and queues the save when the server is away", async () => {
    route = () => ({ status: 400, body: { message: 'Row 1: no such student.' } });
    await expect(saveSheet(toSave([row('R1', 1)]))).rejects.toThrow('Row 1: no such student.');
    route = () => unreachable();
    expect(await saveSheet(toSave([row('R1', 1)]))).toMatchObject({ queued: true, conflict: false });
    const [entry] = mutationQueue.getState().mutations;
    expect(entry).toMatchObject({
      feature: 'results',
      operation: 'UPDATE',
      entityId: 'alloc1',
      base: { version: 'v1' },
    });
  });

  it("merges a colleague's newer sheet cell by cell: other students silently, the same cell held", async () => {
    let version = 'v2';
    let server = serverSheet(5, 18, version);
    route = (r) => {
      if (r.headers['if-match'] !== `"${version}"`)
        return { status: 412, body: { message: 'stale', version, data: server } };
      return { status: 200, body: { message: 'ok', data: { version: 'v3' } } };
    };
    const quiet = await saveSheet(toSave([row('R1', 15), row('R2', 6)]));
    expect(quiet.queued).toBe(false);
    expect(bodyOf(sent[1]).assignments.map((a: { firstCA: number }) => a.firstCA)).toEqual([15, 18]);

    version = 'v4';
    server = serverSheet(9, 6, version);
    const clash = await saveSheet(toSave([row('R1', 15), row('R2', 6)]));
    expect(clash).toMatchObject({ queued: true, conflict: true });
    const held = mutationQueue.getState().mutations.at(-1)!;
    expect(held.clash?.clashes).toEqual([{ field: 'firstCA', label: 'CA 1', row: 'R1', yours: 15, server: 9 }]);
  });
});

describe('loading', () => {
  it("refuses another allocation's offline copy of a sheet", async () => {
    route = () => ({ status: 200, body: { message: 'ok', data: serverSheet(1, 2, 'v1') } });
    await loadSheet('other');
    route = () => unreachable();
    const err = await loadSheet('alloc1').catch((e: unknown) => e);
    expect(sheetLoadError(err)).toBe(TEXTS.notSavedOffline);
    // Its own copy opens offline, marked as such.
    expect(await loadSheet('other')).toMatchObject({ fromOfflineCache: true, version: 'v1', period: lastTerm });
  });

  it('reads every page of results, and a failure is an error, not an empty list', async () => {
    const result = (i: number) => ({ resultId: `r${i}`, studentInfo: { name: `S${i}` }, academicInfo: {} });
    route = (r) => {
      const page = Number(new URL(r.url).searchParams.get('page') ?? 1);
      const results = page === 1 ? Array.from({ length: 200 }, (_, i) => result(i)) : [result(200)];
      return { status: 200, body: { data: [{ section: 'JSS', classes: [{ results }] }] } };
    };
    expect((await loadResults()).rows).toHaveLength(201);
    route = () => ({ status: 500, body: { message: 'The results are being regenerated.' } });
    const err = await loadResults().catch((e: unknown) => e);
    expect(resultsLoadError(err)).toBe('The results are being regenerated.');
  });
});

describe('comments', () => {
  it("send only what changed, on the result's version", async () => {
    route = () => ({ status: 200, body: { message: 'ok', data: {} } });
    const result = { resultId: 'r1', updatedAt: 'v7', teacherFeedback: 'Good.', headTeacherComment: 'Promoted.' };
    expect(await saveComments(result, { headTeacherComment: 'Well done.' })).toEqual({
      queued: false,
      sent: { headTeacherComment: 'Well done.' },
    });
    expect(sent[0]).toMatchObject({ method: 'PATCH', path: '/result/r1/primary-details' });
    expect(sent[0].headers['if-match']).toBe('"v7"');
    expect(bodyOf(sent[0])).toEqual({ headTeacherComment: 'Well done.' });
  });
});

describe('drafts', () => {
  const draft = (exam: number): SheetDraft => ({
    subjectClassId: 'alloc1',
    version: 'v1',
    base: { s1: { ca1: 0, ca2: 0, ca3: 0, exam: 0 } },
    scores: { s1: { ca1: 0, ca2: 0, ca3: 0, exam } },
    savedAt: '2026-01-01T00:00:00.000Z',
    owner: 'teacher',
  });

  it('keep the last of quick edits across a reopening, and go when dropped', async () => {
    const factory = new IDBFactory();
    const drafts = createDraftStore(factory);
    const writes = [drafts.put(draft(10)), drafts.put(draft(20)), drafts.put(draft(30))];
    await Promise.all(writes);
    expect((await createDraftStore(factory).get('alloc1'))?.scores.s1.exam).toBe(30);
    await drafts.drop('alloc1');
    expect(await createDraftStore(factory).get('alloc1')).toBeNull();
  });
});
