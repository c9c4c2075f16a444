// The admissions reads and writes against a fake network behind the real API client, offline
// cache and write queue.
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
import { clashValueText, mutationQueue } from '../../core/mutationQueue';
import { offlineCache } from '../../core/offlineCache';
import { schoolStore } from '../../core/schoolStore';
import { NotSavedOfflineError } from '../../workspace/kit';
import { approveApplicant, declineApplicant, openCycle, readApplicants, toggleCycle } from './intake';
import { emptyCycleForm, type Applicant } from './rules';

vi.mock('../../core/native/http', () => ({ nativeFetch: vi.fn() }));

const applicantsOfCycle = (cycle: string, n: number): Applicant[] =>
  Array.from({ length: n }, (_, i) => ({
    _id: `${cycle}-a${i + 1}`,
    applicationId: cycle,
    childFullName: `Child ${i + 1}`,
    applicationStatus: 'submitted',
    updatedAt: 'v1',
  }));

/** GET /admission paged as the school API pages it, with its count. */
function intakeServer(byCycle: Record<string, Applicant[]>) {
  return (r: SentRequest): FakeAnswer => {
    const q = new URL(r.url).searchParams;
    const all = byCycle[q.get('applicationId') ?? ''] ?? [];
    const page = Number(q.get('page') ?? 1);
    const limit = Number(q.get('limit'));
    return {
      status: 200,
      body: {
        data: all.slice((page - 1) * limit, page * limit),
        pagination: { totalItems: all.length, page, limit },
      },
    };
  };
}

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

describe("a cycle's applicants", () => {
  it('are read whole: 240 over two pages of 200, as many as the cycle counts', async () => {
    route = intakeServer({ c1: applicantsOfCycle('c1', 240) });
    const list = await readApplicants('c1');
    expect(list.items).toHaveLength(240);
    expect(new Set(list.items.map((a) => a._id)).size).toBe(240);
    expect(sent.map((r) => new URL(r.url).searchParams.get('page'))).toEqual([null, '2']);
  });

  it("offline, another cycle's saved answer is never given as this cycle's", async () => {
    route = intakeServer({ c1: applicantsOfCycle('c1', 3), c2: applicantsOfCycle('c2', 2) });
    expect((await readApplicants('c1')).items).toHaveLength(3);
    route = () => unreachable();
    // This cycle's own copy answers offline, marked as such.
    expect(await readApplicants('c1')).toMatchObject({ fromOfflineCache: true, items: { length: 3 } });
    await expect(readApplicants('c2')).rejects.toBeInstanceOf(NotSavedOfflineError);
  });
});

describe('the writes', () => {
  it('sends nothing for a fee that is no amount or a close before the open', async () => {
    route = () => ({ status: 200, body: {} });
    const base = { ...emptyCycleForm, title: 'T', description: 'D', sessionId: 'ss1' };
    const refused = [
      await openCycle({ ...base, fee: 'abc', startDate: '2026-01-05', endDate: '2026-02-01' }),
      await openCycle({ ...base, fee: '5000', startDate: '2026-01-05', endDate: '2026-01-01' }),
    ];
    expect(refused.map((r) => r.outcome === 'refused' && r.message)).toEqual([
      'Application fee must be a number.',
      'The closing date cannot be before the opening date.',
    ]);
    expect(sent).toEqual([]);
    expect(mutationQueue.getState().mutations).toEqual([]);
  });

  it('a cycle opened offline waits with its notice; a refusal says why', async () => {
    route = () => unreachable();
    const form = {
      ...emptyCycleForm,
      title: 'T',
      description: 'D',
      sessionId: 'ss1',
      startDate: '2026-01-05',
      endDate: '2026-02-01',
    };
    expect(await openCycle(form)).toMatchObject({
      outcome: 'queued',
      notice: 'Admission cycle saved on this computer. It will open when you are back online.',
    });
    expect(mutationQueue.getState().mutations).toMatchObject([
      { method: 'POST', path: '/application', feature: 'general' },
    ]);
    route = () => ({ status: 403, body: {} });
    expect(await toggleCycle({ _id: 'c1', status: 'open', updatedAt: 'v1' })).toMatchObject({
      outcome: 'refused',
      message: 'Could not update cycle status.',
    });
  });

  it('an approval made offline is held, not applied, when a colleague declined meanwhile', async () => {
    const shown: Applicant = { _id: 'a1', applicationId: 'c1', applicationStatus: 'submitted', updatedAt: 'v1' };
    route = () => unreachable();
    expect(await approveApplicant(shown)).toMatchObject({
      outcome: 'queued',
      notice: 'Decision saved on this computer. It will be sent when you are back online.',
    });

    // Back online: the colleague's decline is on the server, at a newer version.
    const now = { ...shown, applicationStatus: 'rejected', reviewNotes: 'Class full', updatedAt: 'v2' };
    const writes: SentRequest[] = [];
    route = (r) => {
      writes.push(r);
      return r.headers['if-match'] === '"v2"'
        ? { status: 200, body: { data: now } }
        : { status: 412, body: { message: 'Changed', data: now } };
    };
    await mutationQueue.getState().processQueue(apiClient);
    expect(writes.map((r) => [r.method, r.path, r.headers['if-match']])).toEqual([
      ['PATCH', '/admission/a1/status', '"v1"'],
    ]);
    const [held] = mutationQueue.getState().mutations;
    expect(held.clash?.clashes).toEqual([
      expect.objectContaining({ field: 'applicationStatus', yours: 'approved', server: 'rejected' }),
      expect.objectContaining({
        field: 'reviewNotes',
        yours: 'Application approved after review',
        server: 'Class full',
      }),
    ]);
    // The footer's panel words the decisions as the lists do.
    const decision = held.clash!.clashes[0];
    expect([clashValueText(decision, decision.yours), clashValueText(decision, decision.server)]).toEqual([
      'Accepted',
      'Rejected',
    ]);
  });

  it("a close replayed after a colleague's close goes through on the new version, held by no clash", async () => {
    route = () => unreachable();
    expect((await toggleCycle({ _id: 'c1', status: 'open', updatedAt: 'v1' })).outcome).toBe('queued');
    const now = { _id: 'c1', status: 'closed', updatedAt: 'v2' };
    const writes: SentRequest[] = [];
    route = (r) => {
      writes.push(r);
      return r.headers['if-match'] === '"v2"'
        ? { status: 200, body: { data: now } }
        : { status: 412, body: { message: 'Changed', data: now } };
    };
    await mutationQueue.getState().processQueue(apiClient);
    expect(writes.map((r) => [r.method, r.path, r.headers['if-match'], JSON.parse(r.body!)])).toEqual([
      ['PATCH', '/application/c1/close', '"v1"', { status: 'closed' }],
      ['PATCH', '/application/c1/close', '"v2"', { status: 'closed' }],
    ]);
    expect(mutationQueue.getState().mutations).toEqual([]);
  });

  it('the same decision a colleague already made goes through on the new version', async () => {
    const shown: Applicant = { _id: 'a1', applicationStatus: 'submitted', updatedAt: 'v1' };
    const now = { ...shown, applicationStatus: 'rejected', reviewNotes: 'Class full', updatedAt: 'v2' };
    route = (r) =>
      r.headers['if-match'] === '"v2"'
        ? { status: 200, body: { data: now } }
        : { status: 412, body: { message: 'Changed', data: now } };
    expect((await declineApplicant(shown, '  Class full ')).outcome).toBe('sent');
    expect(sent.map((r) => r.headers['if-match'])).toEqual(['"v1"', '"v2"']);
    expect(JSON.parse(sent[1].body!)).toEqual({ applicationStatus: 'rejected', reviewNotes: 'Class full' });
    expect(mutationQueue.getState().mutations).toEqual([]);
    expect((await declineApplicant(shown, '   ')).outcome).toBe('refused');
    expect(sent).toHaveLength(2);
  });
});
