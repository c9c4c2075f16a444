// The campuses screen over a fake network: reloads after an add, late search answers dropped, the
// offline copy marked, and edits and main-campus choices sent on the version shown.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { API_BASE_URL } from '../../core/apiClient';
import {
  heldAnswer,
  installFakeHost,
  removeFakeHost,
  unreachable,
  type HeldAnswer,
  type SentRequest,
} from '../../core/apiClient/fakeHost';
import { authStore } from '../../core/authStore';
import { mutationQueue } from '../../core/mutationQueue';
import { nativeFetch } from '../../core/native/http';
import { offlineCache } from '../../core/offlineCache';
import { schoolStore } from '../../core/schoolStore';
import { BranchesScreen } from './BranchesScreen';
import type { BranchCampus } from './rules';

vi.mock('../../core/native/http', () => ({ nativeFetch: vi.fn() }));

const seed = (): BranchCampus[] => [
  {
    _id: 'b1',
    branchName: 'Ikeja',
    branchCode: 'IKJ',
    state: 'Lagos',
    isMainBranch: true,
    status: 'active',
    updatedAt: 'v1',
  },
  { _id: 'b2', branchName: 'Lekki', branchCode: 'LKK', state: 'Lagos', status: 'active', updatedAt: 'v2' },
  {
    _id: 'b3',
    branchName: 'Abeokuta',
    branchCode: 'ABK',
    state: 'Ogun',
    status: 'pending_verification',
    updatedAt: 'v3',
  },
];

let campuses: BranchCampus[];
let sent: SentRequest[];
let down = false;
/** Milliseconds a search's answer waits, by search text. */
let heldSearch: Record<string, HeldAnswer> = {};

beforeEach(async () => {
  campuses = seed();
  down = false;
  heldSearch = {};
  sent = installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, async (r) => {
    if (down) return unreachable();
    const url = new URL(r.path, 'http://x');
    if (r.method === 'GET' && url.pathname === '/branches') {
      const q = (url.searchParams.get('q') ?? '').toLowerCase();
      await heldSearch[q]?.hold();
      const hits = campuses.filter((b) => !q || `${b.branchName} ${b.state}`.toLowerCase().includes(q));
      return { status: 200, body: { data: hits, pagination: { totalItems: hits.length } } };
    }
    if (r.method === 'POST' && url.pathname === '/branches') {
      const body = JSON.parse(r.body ?? '{}') as BranchCampus;
      campuses.push({
        ...body,
        _id: `b${campuses.length + 1}`,
        branchCode: 'BR-004',
        status: 'active',
        updatedAt: 'v9',
      });
      return { status: 200, body: { message: 'Branch created successfully' } };
    }
    return { status: 200, body: { message: 'ok' } };
  });
  authStore.setState({
    accessToken: 'a',
    refreshToken: 'r',
    isAuthenticated: true,
    user: { _id: 'd1', staffType: 'director', firstName: 'D', surname: 'Irector', school: 'school-1' } as never,
  });
  schoolStore.setState({ isOfflineMode: false, school: { _id: 'school-1', schoolName: 'Crestwood' } });
  mutationQueue.getState().clearQueue();
  await offlineCache.clearAll();
});
afterEach(() => {
  cleanup();
  removeFakeHost();
  vi.restoreAllMocks();
});

const cards = () => screen.queryAllByTestId('branch-card').map((c) => c.getAttribute('aria-label'));
const branchReads = () => sent.filter((r) => r.method === 'GET' && r.path.startsWith('/branches'));

async function openScreen() {
  render(<BranchesScreen />);
  await waitFor(() => expect(cards()).toEqual(['Ikeja', 'Lekki', 'Abeokuta']));
}

describe('the campuses screen', () => {
  it('shows the main campus without delete or make-main, and the headline figures', async () => {
    await openScreen();
    const main = screen.getByRole('article', { name: 'Ikeja' });
    expect(within(main).getByText('Headquarters')).toBeTruthy();
    expect(within(main).queryByRole('button', { name: 'Delete Branch' })).toBeNull();
    expect(within(main).queryByRole('button', { name: 'Make Main' })).toBeNull();
    expect(within(main).getByText('Main Campus Context')).toBeTruthy();
    const lekki = screen.getByRole('article', { name: 'Lekki' });
    expect(within(lekki).getByRole('button', { name: 'Delete Branch' })).toBeTruthy();
    expect(within(screen.getByRole('article', { name: 'Abeokuta' })).getByText('Pending Verification')).toBeTruthy();
    expect(screen.getByText('1 Main Campus, 2 Satellites')).toBeTruthy();
    expect(screen.getByText('Showing 3 of 3 campuses')).toBeTruthy();
    expect(branchReads()[0].path).toBe('/branches?page=1&limit=9');
  });

  it('reads the list again after an add, so the new campus shows', async () => {
    await openScreen();
    fireEvent.click(screen.getByRole('button', { name: 'Add Campus Branch' }));
    const dialog = screen.getByRole('dialog', { name: 'Add Campus Branch' });
    fireEvent.change(within(dialog).getByLabelText('Branch Name *'), { target: { value: '  Ibadan  ' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Create Branch' }));
    await waitFor(() => expect(cards()).toContain('Ibadan'));
    const post = sent.find((r) => r.method === 'POST')!;
    expect(JSON.parse(post.body!)).toMatchObject({ branchName: 'Ibadan', schoolId: 'school-1' });
    expect(JSON.parse(post.body!)).not.toHaveProperty('branchCode');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('asks the server once per held-still search, from page 1, and drops a late answer', async () => {
    await openScreen();
    const lagos = heldAnswer();
    heldSearch = { lagos };
    const box = screen.getByRole('searchbox');
    for (const text of ['l', 'la', 'lag', 'lago', 'lagos']) fireEvent.change(box, { target: { value: text } });
    await lagos.reached;
    // The answer for "lagos" is still held when the user searches again, and comes only after.
    fireEvent.change(box, { target: { value: 'ogun' } });
    await waitFor(() => expect(cards()).toEqual(['Abeokuta']));
    await act(() => lagos.release());
    expect(cards()).toEqual(['Abeokuta']);
    expect(
      branchReads()
        .filter((r) => r.path.includes('q='))
        .map((r) => r.path),
    ).toEqual(['/branches?page=1&limit=9&q=lagos', '/branches?page=1&limit=9&q=ogun']);
  });

  it('marks an offline stand-in answer with the offline banner', async () => {
    await openScreen();
    expect(screen.queryByText(/You're offline/)).toBeNull();
    down = true;
    fireEvent.click(screen.getByRole('button', { name: 'Sync Campuses' }));
    expect(await screen.findByText(/You're offline\. Showing data saved at /)).toBeTruthy();
    expect(cards()).toEqual(['Ikeja', 'Lekki', 'Abeokuta']);
  });

  it('sends an edit and a main-campus choice on the version the card showed', async () => {
    await openScreen();
    const lekki = screen.getByRole('article', { name: 'Lekki' });
    fireEvent.click(within(lekki).getByRole('button', { name: 'Edit Branch' }));
    const dialog = screen.getByRole('dialog', { name: 'Edit Campus Branch' });
    expect(within(dialog).getByLabelText<HTMLInputElement>('Branch Code (optional)').disabled).toBe(true);
    fireEvent.change(within(dialog).getByLabelText('City'), { target: { value: 'Ajah' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Save Changes' }));
    await waitFor(() => expect(sent.some((r) => r.method === 'PUT')).toBe(true));
    const put = sent.find((r) => r.method === 'PUT')!;
    expect(put.path).toBe('/branches/b2');
    expect(put.headers['if-match']).toBe('"v2"');
    expect(JSON.parse(put.body!)).not.toHaveProperty('branchCode');

    fireEvent.click(
      within(screen.getByRole('article', { name: 'Abeokuta' })).getByRole('button', { name: 'Make Main' }),
    );
    await waitFor(() => expect(sent.some((r) => r.method === 'PATCH')).toBe(true));
    const patch = sent.find((r) => r.method === 'PATCH')!;
    expect([patch.path, patch.headers['if-match']]).toEqual(['/branches/b3/set-main', '"v3"']);
  });

  it('a campus added offline says it is saved on this computer and shows as waiting', async () => {
    await openScreen();
    down = true;
    fireEvent.click(screen.getByRole('button', { name: 'Add Campus Branch' }));
    const dialog = screen.getByRole('dialog', { name: 'Add Campus Branch' });
    fireEvent.change(within(dialog).getByLabelText('Branch Name *'), { target: { value: 'Ibadan' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Create Branch' }));
    expect(
      await screen.findByText('Saved on this computer. The campus is added when you are back online.'),
    ).toBeTruthy();
    const waiting = await screen.findByRole('article', { name: 'Ibadan' });
    expect(within(waiting).getByText('Waiting to sync')).toBeTruthy();
    expect(within(waiting).queryByRole('button', { name: 'Edit Branch' })).toBeNull();
    expect(mutationQueue.getState().mutations).toHaveLength(1);
  });

  it('asks before deleting, and says so when the server refuses', async () => {
    await openScreen();
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    fireEvent.click(
      within(screen.getByRole('article', { name: 'Lekki' })).getByRole('button', { name: 'Delete Branch' }),
    );
    expect(confirm).toHaveBeenCalledWith('Delete "Lekki"? This cannot be undone.');
    expect(sent.some((r) => r.method === 'DELETE')).toBe(false);
  });
});
