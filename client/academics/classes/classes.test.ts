// The arms' reads and the bulk write against a fake network behind the real API client and queue.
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
import { addArms, loadArms } from './classes';
import { bulkBody } from './rules';

vi.mock('../../core/native/http', () => ({ nativeFetch: vi.fn() }));

const arms = [
  {
    _id: 'g',
    code: 'JSS 1',
    subclass: 'Gold',
    section: { _id: 'j', name: 'Junior Secondary School' },
    formMaster: { firstName: 'Old', surname: 'Record' },
  },
  { _id: 'd', code: 'JSS 1', subclass: 'Diamond', section: { _id: 'j', name: 'Junior Secondary School' } },
];
const history = [
  { isCurrent: false, class: { _id: 'g' }, teacher: { firstName: 'Former', surname: 'Master' } },
  { isCurrent: true, class: { _id: 'g' }, teacher: { firstName: 'Ngozi', surname: 'Okafor' } },
];

let route: (r: SentRequest) => FakeAnswer;
let sent: SentRequest[];
beforeEach(async () => {
  sent = installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, (r) => route(r));
  authStore.setState({ accessToken: 'a', refreshToken: 'r', isAuthenticated: true });
  schoolStore.setState({ isOfflineMode: false });
  mutationQueue.getState().clearQueue();
  await offlineCache.clearAll();
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
});
afterEach(() => removeFakeHost());

describe('loading the arms', () => {
  it('names form masters from the assignments in force, else as the server sent them', async () => {
    route = (r) =>
      r.path.split('?')[0] === '/class'
        ? { status: 200, body: { data: [{ name: 'JSS', classes: arms }] } }
        : { status: 200, body: { data: history } };
    expect((await loadArms()).arms.map((a) => a.formMasterName)).toEqual(['Ngozi Okafor', 'Unassigned']);

    route = (r) =>
      r.path.split('?')[0] === '/class'
        ? { status: 200, body: { data: [{ classes: arms }] } }
        : { status: 500, body: { message: 'x' } };
    const fallback = await loadArms();
    expect(fallback.error).toBeNull();
    expect(fallback.arms.map((a) => a.formMasterName)).toEqual(['Old Record', 'Unassigned']);
  });

  it("a failed class list shows the server's reason and no arms", async () => {
    route = () => ({ status: 500, body: { message: 'The database is busy.' } });
    expect(await loadArms()).toMatchObject({ arms: [], error: 'The database is busy.' });
  });
});

describe('bulk arms', () => {
  it('sends each typed name once, and offline keeps that body in the queue with its notice', async () => {
    route = () => ({ status: 200, body: { createdCount: 2 } });
    const body = bulkBody({ level: 'JSS 1', names: 'Gold, gold, Diamond,', section: 'Junior Secondary School' })!;
    expect((await addArms(body)).outcome).toBe('sent');
    expect(JSON.parse(sent.at(-1)!.body ?? '{}')).toEqual({
      classes: [
        { section: 'Junior Secondary School', code: 'JSS 1', subclass: 'Gold' },
        { section: 'Junior Secondary School', code: 'JSS 1', subclass: 'Diamond' },
      ],
    });

    route = () => unreachable();
    const queued = await addArms(body);
    expect(queued).toMatchObject({ outcome: 'queued' });
    expect(mutationQueue.getState().mutations).toMatchObject([
      { feature: 'classes', path: '/class/bulk', payload: body },
    ]);
  });
});
