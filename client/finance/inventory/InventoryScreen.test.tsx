// The inventory screen over a fake network: no issue from an empty shelf, an offline restock waits
// and leaves the list as it was.
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nativeFetch } from '../../core/native/http';
import { API_BASE_URL } from '../../core/apiClient';
import { installFakeHost, removeFakeHost, unreachable, type SentRequest } from '../../core/apiClient/fakeHost';
import { authStore, type StaffMember } from '../../core/authStore';
import { mutationQueue } from '../../core/mutationQueue';
import { offlineCache } from '../../core/offlineCache';
import { schoolStore } from '../../core/schoolStore';
import { InventoryScreen } from './InventoryScreen';

vi.mock('../../core/native/http', () => ({ nativeFetch: vi.fn() }));

const items = [
  { _id: 'i1', itemName: 'Footballs', quantity: 0, unit: 'units', unitCost: 12000, status: 'out_of_stock' },
  { _id: 'i2', itemName: 'Chalk', quantity: 12, unit: 'boxes', unitCost: 500, status: 'in_stock' },
];
let offline = false;
let sent: SentRequest[];
beforeEach(async () => {
  offline = false;
  sent = installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, (r) => {
    if (r.method !== 'GET' && offline) unreachable();
    return { status: 200, body: { data: { items } } };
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
});

describe('InventoryScreen', () => {
  it('cannot issue from an empty shelf, and restocks offline without reloading the list', async () => {
    render(<InventoryScreen />);
    const row = (await screen.findByText('Footballs')).closest('tr')!;
    expect(within(row).getByRole('button', { name: 'Issue' })).toHaveProperty('disabled', true);
    expect(screen.getByTestId('inventory-value').textContent).toBe(`₦${(6000).toLocaleString()}`);

    offline = true;
    fireEvent.click(within(row).getByRole('button', { name: 'Restock' }));
    const dialog = screen.getByRole('dialog', { name: 'Restock Footballs' });
    fireEvent.change(within(dialog).getByLabelText('Quantity *'), { target: { value: '2.5' } });
    const reads = sent.filter((r) => r.method === 'GET').length;
    fireEvent.click(within(dialog).getByRole('button', { name: 'Save' }));
    await screen.findByText('Restock recorded on this computer. It will sync when you are back online.');
    expect(mutationQueue.getState().mutations).toMatchObject([
      { method: 'PATCH', path: '/inventory/i1/restock', payload: { addedQuantity: 2.5, notes: '' } },
    ]);
    expect(sent.filter((r) => r.method === 'GET').length).toBe(reads);
  });
});
