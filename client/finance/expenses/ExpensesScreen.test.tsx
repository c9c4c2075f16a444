// The expenses screen over a fake network: a rejection needs a note, an approval made offline waits.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nativeFetch } from '../../core/native/http';
import { API_BASE_URL } from '../../core/apiClient';
import { installFakeHost, removeFakeHost, unreachable, type SentRequest } from '../../core/apiClient/fakeHost';
import { authStore, type StaffMember } from '../../core/authStore';
import { mutationQueue } from '../../core/mutationQueue';
import { offlineCache } from '../../core/offlineCache';
import { schoolStore } from '../../core/schoolStore';
import { ExpensesScreen } from './ExpensesScreen';

vi.mock('../../core/native/http', () => ({ nativeFetch: vi.fn() }));

const expenses = [
  {
    _id: 'e1',
    reason: 'Diesel',
    amountSpent: 85000,
    status: 'pending',
    updatedAt: 'v1',
    createdAt: '2025-10-01T09:00:00Z',
  },
  {
    _id: 'e2',
    reason: 'Chalk',
    amountSpent: 15000,
    status: 'approved',
    updatedAt: 'v1',
    createdAt: '2025-10-02T09:00:00Z',
  },
];
let offline = false;
let sent: SentRequest[];
beforeEach(async () => {
  offline = false;
  sent = installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, (r) => {
    if (r.method !== 'GET' && offline) unreachable();
    if (r.path.startsWith('/expenses?')) return { status: 200, body: { expenses } };
    return { status: 200, body: { sessions: [], terms: [], sections: [] } };
  });
  const bursar = { _id: 'b', staffType: 'finance-officer', permissions: [] } as unknown as StaffMember;
  authStore.setState({ accessToken: 'a', refreshToken: 'r', isAuthenticated: true, user: bursar });
  schoolStore.setState({ isOfflineMode: false });
  mutationQueue.getState().clearQueue();
  await offlineCache.clearAll();
});
afterEach(() => {
  cleanup();
  removeFakeHost();
  vi.restoreAllMocks();
});

describe('ExpensesScreen', () => {
  it('refuses a rejection without a note, and queues an approval made offline with its base', async () => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    render(<ExpensesScreen />);
    await screen.findByText('Diesel');
    expect(screen.getByTestId('expenses-pending').textContent).toContain('85');

    fireEvent.click(screen.getAllByRole('button', { name: 'Details' })[0]);
    const dialog = screen.getByRole('dialog', { name: 'Expense Details' });
    fireEvent.change(within(dialog).getByLabelText('Note (required to reject, optional to approve)'), {
      target: { value: '   ' },
    });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Reject' }));
    expect(alert).toHaveBeenCalledWith('A rejection note is required.');
    expect(sent.filter((r) => r.method !== 'GET')).toHaveLength(0);

    offline = true;
    fireEvent.click(within(dialog).getByRole('button', { name: 'Approve Outflow' }));
    await screen.findByText('Decision saved on this computer. It will be sent when you are back online.');
    expect(mutationQueue.getState().mutations).toMatchObject([
      {
        method: 'PATCH',
        path: '/expenses/approve/e1',
        payload: { status: 'approved' },
        base: { version: 'v1', fields: { status: { value: 'pending' } } },
      },
    ]);
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    // The approval shows on its row, marked as waiting.
    const row = screen.getByText('Diesel').closest('tr')!;
    expect(within(row).getByText('approved')).toBeTruthy();
    expect(within(row).getByText('Waiting to sync')).toBeTruthy();
  });

  it('offers no decision on a decided expense', async () => {
    render(<ExpensesScreen />);
    await screen.findByText('Chalk');
    fireEvent.click(screen.getAllByRole('button', { name: 'Details' })[1]);
    const dialog = screen.getByRole('dialog', { name: 'Expense Details' });
    expect(within(dialog).queryByRole('button', { name: 'Approve Outflow' })).toBeNull();
    expect(within(dialog).getAllByRole('button', { name: 'Close' }).length).toBeGreaterThan(0);
    expect(within(dialog).getByRole('button', { name: 'Edit' })).toBeTruthy();
  });
});
