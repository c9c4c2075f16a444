// The calendar screen over a fake network: an event added offline waits, shown in place with the
// kit's notice; a deletion online asks first, is sent, and the list is read again.
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nativeFetch } from '../../core/native/http';
import { API_BASE_URL } from '../../core/apiClient';
import { installFakeHost, removeFakeHost, unreachable, type SentRequest } from '../../core/apiClient/fakeHost';
import { authStore, type StaffMember } from '../../core/authStore';
import { mutationQueue } from '../../core/mutationQueue';
import { offlineCache } from '../../core/offlineCache';
import { schoolStore } from '../../core/schoolStore';
import { CalendarScreen } from './CalendarScreen';

vi.mock('../../core/native/http', () => ({ nativeFetch: vi.fn() }));

let events: Array<Record<string, unknown>>;
let offline = false;
let sent: SentRequest[];
beforeEach(async () => {
  offline = false;
  events = [
    { _id: 'e1', title: 'Mid-term break', category: 'holiday', startDate: '2025-10-23', endDate: '2025-10-27' },
    { _id: 'e2', title: 'Cultural day', description: 'Dress and dance', category: 'other', startDate: '2026-03-06' },
  ];
  sent = installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, (r) => {
    if (offline) unreachable();
    if (r.method === 'DELETE') events = events.filter((e) => `/calendar/${String(e._id)}` !== r.path);
    return { status: 200, body: r.method === 'GET' ? { data: events } : { message: 'ok' } };
  });
  const director = { _id: 'd', staffType: 'director', permissions: [] } as unknown as StaffMember;
  authStore.setState({ accessToken: 'a', refreshToken: 'r', isAuthenticated: true, user: director });
  schoolStore.setState({ isOfflineMode: false });
  mutationQueue.getState().clearQueue();
  await offlineCache.clearAll();
});
afterEach(() => {
  cleanup();
  removeFakeHost();
});

describe('CalendarScreen', () => {
  it('adds an event offline: the notice says it waits and the list shows it marked', async () => {
    render(<CalendarScreen />);
    const row = (await screen.findByText('Mid-term break')).closest('tr')!;
    expect(within(row).getByText('Thu, 23 Oct 2025 – Mon, 27 Oct 2025')).toBeTruthy();
    expect(within(row).getByText('Holiday / break')).toBeTruthy();

    offline = true;
    fireEvent.click(screen.getByRole('button', { name: 'Add event' }));
    const dialog = () => screen.getByRole('dialog', { name: 'Add event' });
    fireEvent.change(within(dialog()).getByLabelText('Title *'), { target: { value: 'Open day' } });
    fireEvent.change(within(dialog()).getByLabelText('Start date *'), { target: { value: '2026-01-24' } });
    fireEvent.change(within(dialog()).getByLabelText('End date'), { target: { value: '2026-01-23' } });
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Save' }));
    expect(await within(dialog()).findByText('The end date must be on or after the start date.')).toBeTruthy();
    fireEvent.change(within(dialog()).getByLabelText('End date'), { target: { value: '' } });
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Save' }));
    expect(await screen.findByText('Saved on this computer. It will sync when you are back online.')).toBeTruthy();
    expect(mutationQueue.getState().mutations).toMatchObject([
      {
        feature: 'general',
        method: 'POST',
        path: '/calendar',
        payload: { title: 'Open day', startDate: '2026-01-24', endDate: null, category: 'event', description: '' },
      },
    ]);
    const added = screen.getByText('Open day').closest('tr')!;
    expect(within(added).getByText('Waiting to sync')).toBeTruthy();
    expect(within(added).getByRole('button', { name: 'Edit' })).toHaveProperty('disabled', true);
  });

  it('deletes an event after asking, and reads the list again', async () => {
    render(<CalendarScreen />);
    await screen.findByText('Cultural day');
    fireEvent.click(screen.getByRole('button', { name: 'Delete Cultural day' }));
    const dialog = screen.getByRole('dialog', { name: 'Delete event?' });
    expect(within(dialog).getByText('“Cultural day” will be removed from the school calendar.')).toBeTruthy();
    const reads = sent.filter((r) => r.method === 'GET').length;
    fireEvent.click(within(dialog).getByRole('button', { name: 'Delete' }));
    expect(await screen.findByText('Event deleted.')).toBeTruthy();
    expect(sent.filter((r) => r.method === 'DELETE').map((r) => r.path)).toEqual(['/calendar/e2']);
    await vi.waitFor(() => expect(screen.queryByText('Cultural day')).toBeNull());
    expect(sent.filter((r) => r.method === 'GET').length).toBeGreaterThan(reads);
  });
});
