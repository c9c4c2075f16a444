// The audit trail over a fake network: one page read at a time, late pages dropped, filters back to
// page 1, the search over the page by whole names, and a saved copy marked as such.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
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
import { nativeFetch } from '../../core/native/http';
import { offlineCache } from '../../core/offlineCache';
import { schoolStore } from '../../core/schoolStore';
import { fixClock, realClock } from '../../test/clock';
import { ActivityLogScreen } from './ActivityLogScreen';
import type { ActivityLogEntry } from './rules';

vi.mock('../../core/native/http', () => ({ nativeFetch: vi.fn() }));

const people = [
  { firstName: 'Ngozi', otherName: 'Adaeze', surname: 'Okafor', staffType: 'principal' },
  { firstName: 'Tunde', otherName: '', surname: 'Bello', staffType: 'teacher' },
];
// 35 entries, newest first, one an hour, the newest made now (the clock is fixed at NOW).
const NOW = '2025-11-05T15:00:00Z';
const entries: ActivityLogEntry[] = Array.from({ length: 35 }, (_, i) => ({
  _id: `e${i + 1}`,
  module: i % 3 === 0 ? 'fees' : 'student',
  action: i % 3 === 0 ? 'Payment recorded' : 'Student updated',
  details: `entry ${i + 1}`,
  status: 'success',
  createdAt: new Date(Date.parse(NOW) - i * 3_600_000).toISOString(),
  userId: people[i % 2],
}));

let sent: SentRequest[];
let down = false;
let heldPage: Record<string, HeldAnswer> = {};

beforeEach(async () => {
  fixClock(NOW);
  down = false;
  heldPage = {};
  sent = installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, async (r) => {
    if (down) return unreachable();
    const url = new URL(r.path, 'http://x');
    const page = Number(url.searchParams.get('page'));
    const limit = Number(url.searchParams.get('limit'));
    const module = url.searchParams.get('module');
    await heldPage[page]?.hold();
    const hits = entries.filter((e) => !module || e.module === module);
    return {
      status: 200,
      body: { data: { activities: hits.slice((page - 1) * limit, page * limit), totalActivities: hits.length } },
    };
  });
  authStore.setState({
    accessToken: 'a',
    refreshToken: 'r',
    isAuthenticated: true,
    user: { _id: 'd', staffType: 'director' } as never,
  });
  schoolStore.setState({ isOfflineMode: false });
  await offlineCache.clearAll();
});
afterEach(() => {
  cleanup();
  removeFakeHost();
  vi.restoreAllMocks();
  realClock();
});

const details = () => screen.queryAllByTestId('activity-entry').map((e) => e.querySelector('p + p')?.textContent);
const reads = () => sent.filter((r) => r.method === 'GET').map((r) => r.path);

async function openScreen() {
  render(<ActivityLogScreen />);
  await waitFor(() => expect(details()).toHaveLength(10));
}

describe('the activity log', () => {
  it('reads one page at a time as the user pages, and drops a page that answers late', async () => {
    await openScreen();
    expect(screen.getByText('35 Recorded Activities')).toBeTruthy();
    expect(screen.getByText('Today')).toBeTruthy();
    const page2 = heldAnswer();
    heldPage = { 2: page2 };
    fireEvent.click(screen.getByRole('button', { name: 'Page 2' }));
    await page2.reached;
    fireEvent.click(await screen.findByRole('button', { name: 'Page 3' }));
    await waitFor(() => expect(details()[0]).toBe('entry 21'));
    // Page 2 answers only now, after page 3 is shown.
    await act(() => page2.release());
    expect(details()[0]).toBe('entry 21');
    // Each page asked for as the user came to it (a quiet re-read may repeat one, never another page).
    expect([...new Set(reads())]).toEqual([
      '/activity-logs/school?page=1&limit=10',
      '/activity-logs/school?page=2&limit=10',
      '/activity-logs/school?page=3&limit=10',
    ]);
  });

  it('returns to page 1 when a module is chosen on page 3, and asks the server for it', async () => {
    await openScreen();
    fireEvent.click(screen.getByRole('button', { name: 'Page 3' }));
    await waitFor(() => expect(details()[0]).toBe('entry 21'));
    fireEvent.change(screen.getByRole('combobox', { name: 'Module' }), { target: { value: 'fees' } });
    await waitFor(() => expect(screen.getByText('12 Recorded Activities')).toBeTruthy());
    expect(reads().at(-1)).toBe('/activity-logs/school?page=1&limit=10&module=fees');
    expect(screen.getByRole('button', { name: 'Page 1' }).getAttribute('aria-current')).toBe('page');
  });

  it('finds entries by the staff member’s whole name on the page, the count keeping the server’s total', async () => {
    await openScreen();
    const box = screen.getByRole('searchbox');
    fireEvent.change(box, { target: { value: 'ngozi adaeze okafor' } });
    expect(details()).toEqual(['entry 1', 'entry 3', 'entry 5', 'entry 7', 'entry 9']);
    fireEvent.change(box, { target: { value: 'Tunde Bello' } });
    expect(details()).toHaveLength(5);
    expect(screen.getByText('35 Recorded Activities')).toBeTruthy();
    fireEvent.change(box, { target: { value: 'nobody at all' } });
    expect(screen.getByText('No activities match your criteria')).toBeTruthy();
    // The search sends nothing.
    expect(reads()).toHaveLength(1);
  });

  it('shows a page kept from before with the offline banner, and a page never read as not saved', async () => {
    await openScreen();
    down = true;
    fireEvent.click(screen.getByRole('button', { name: 'Refresh Audit' }));
    expect(await screen.findByText(/You're offline\. Showing data saved at /)).toBeTruthy();
    expect(details()).toHaveLength(10);
    fireEvent.click(screen.getByRole('button', { name: 'Page 2' }));
    await waitFor(() => expect(details()).toHaveLength(0));
    expect(screen.queryByText(/entry 11/)).toBeNull();
  });
});
