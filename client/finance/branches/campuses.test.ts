// A main-campus choice made on an old copy: merged when a colleague changed something else, held
// as a clash when a colleague chose another main campus meanwhile.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { API_BASE_URL } from '../../core/apiClient';
import { installFakeHost, removeFakeHost, type SentRequest } from '../../core/apiClient/fakeHost';
import { authStore } from '../../core/authStore';
import { mutationQueue } from '../../core/mutationQueue';
import { nativeFetch } from '../../core/native/http';
import { setMainBranch } from './campuses';
import type { BranchCampus } from './rules';

vi.mock('../../core/native/http', () => ({ nativeFetch: vi.fn() }));

const ikeja: BranchCampus = { _id: 'b1', branchName: 'Ikeja', isMainBranch: true, updatedAt: 'v1' };
const lekki: BranchCampus = { _id: 'b2', branchName: 'Lekki', updatedAt: 'v2' };
const abeokuta: BranchCampus = { _id: 'b3', branchName: 'Abeokuta', updatedAt: 'v3' };

let sent: SentRequest[];
/** The main campus on the server now, and the version of Abeokuta there. */
let serverMain: BranchCampus;

beforeEach(() => {
  sent = installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, (r) => {
    if (r.method === 'PATCH' && r.headers['if-match'] === '"v3"')
      return {
        status: 412,
        body: {
          message: 'Changed by someone else.',
          version: 'v3-new',
          data: { ...abeokuta, updatedAt: 'v3-new', mainBranch: { _id: serverMain._id, name: serverMain.branchName } },
        },
      };
    return { status: 200, body: { message: 'Main campus updated' } };
  });
  authStore.setState({
    accessToken: 'a',
    refreshToken: 'r',
    isAuthenticated: true,
    user: { _id: 'd1', staffType: 'director' } as never,
  });
  mutationQueue.getState().clearQueue();
});
afterEach(() => {
  removeFakeHost();
  vi.restoreAllMocks();
});

describe('choosing the main campus on an old copy', () => {
  it('goes through on the new version when the main campus is still the one shown', async () => {
    serverMain = ikeja;
    const result = await setMainBranch(abeokuta, ikeja);
    expect(result.outcome).toBe('sent');
    expect(sent.filter((r) => r.method === 'PATCH').map((r) => r.headers['if-match'])).toEqual(['"v3"', '"v3-new"']);
  });

  it('is held as a clash when a colleague made another campus the main one', async () => {
    serverMain = lekki;
    const result = await setMainBranch(abeokuta, ikeja);
    expect(result).toMatchObject({ outcome: 'queued' });
    const [entry] = mutationQueue.getState().mutations;
    expect(entry.status).toBe('FAILED');
    expect(entry.clash?.clashes).toEqual([
      expect.objectContaining({ field: 'mainBranch', label: 'Main campus', server: { _id: 'b2', name: 'Lekki' } }),
    ]);
    expect(sent.filter((r) => r.method === 'PATCH')).toHaveLength(1);
  });
});
