// The fees screen over a fake network: figures over every page of payments, receipts only where paid.
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nativeFetch } from '../../core/native/http';
import { API_BASE_URL } from '../../core/apiClient';
import { installFakeHost, removeFakeHost, type SentRequest } from '../../core/apiClient/fakeHost';
import { authStore } from '../../core/authStore';
import { mutationQueue } from '../../core/mutationQueue';
import { offlineCache } from '../../core/offlineCache';
import { schoolStore } from '../../core/schoolStore';
import { formatNaira } from '../../workspace/kit';
import { FeesScreen } from './FeesScreen';

vi.mock('../../core/native/http', () => ({ nativeFetch: vi.fn() }));

// 250 payments: more than the list request's page of 200. Every tenth is pending, every 25th cancelled.
const payments = Array.from({ length: 250 }, (_, i) => ({
  _id: `t${i}`,
  reference: `REF-${i}`,
  amount: 1000 + i,
  status: i % 25 === 0 ? 'cancelled' : i % 10 === 0 ? 'pending' : 'successful',
  createdAt: '2025-09-14T10:00:00.000Z',
  studentId: { firstName: 'Pupil', lastName: String(i) },
}));
const revenue = payments.filter((p) => p.status === 'successful').reduce((n, p) => n + p.amount, 0);

let sent: SentRequest[];
beforeEach(async () => {
  sent = installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, (r) => {
    const q = new URL(r.url).searchParams;
    if (r.path.startsWith('/payment/get-all-school-fees-transaction')) {
      const page = Number(q.get('page') ?? 1);
      const limit = Number(q.get('limit'));
      return { status: 200, body: { data: payments.slice((page - 1) * limit, page * limit) } };
    }
    if (r.path.startsWith('/schoolfees?'))
      return { status: 200, body: { schoolFeess: [{ _id: 'f1', amount: 150000 }] } };
    return { status: 200, body: { sessions: [], terms: [], sections: [] } };
  });
  authStore.setState({ accessToken: 'a', refreshToken: 'r', isAuthenticated: true, user: null });
  schoolStore.setState({ isOfflineMode: false, currentSession: '2025/2026', currentTerm: null });
  mutationQueue.getState().clearQueue();
  await offlineCache.clearAll();
});
afterEach(() => {
  cleanup();
  removeFakeHost();
});

describe('FeesScreen', () => {
  it('counts and sums every payment of every page, and offers receipts only for successful ones', async () => {
    render(<FeesScreen />);
    await screen.findByText('250 Payments');
    expect(screen.getByTestId('fees-total-revenue').textContent).toBe(formatNaira(revenue));
    expect(sent.filter((r) => r.path.startsWith('/payment/get-all')).length).toBe(2);
    expect(screen.getByText('2025/2026 • —')).toBeTruthy();

    fireEvent.change(screen.getByRole('combobox', { name: 'Status:' }), { target: { value: 'pending' } });
    const table = screen.getByTestId('transactions-table');
    expect(within(table).queryByRole('button', { name: 'Receipt' })).toBeNull();
    // The figures stay those of the whole ledger.
    expect(screen.getByText('250 Payments')).toBeTruthy();
    fireEvent.change(screen.getByRole('combobox', { name: 'Status:' }), { target: { value: 'successful' } });
    expect(within(table).getAllByRole('button', { name: 'Receipt' })).toHaveLength(10);
  });
});
