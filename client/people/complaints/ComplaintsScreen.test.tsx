// The desk over a fake network: the open count over the whole list, ticket texts as text, a ticket
// filed offline shown as waiting and filed once, replies and resolution on the thread at once.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { API_BASE_URL, apiClient } from '../../core/apiClient';
import { installFakeHost, removeFakeHost, unreachable, type SentRequest } from '../../core/apiClient/fakeHost';
import { authStore } from '../../core/authStore';
import { mutationQueue } from '../../core/mutationQueue';
import { nativeFetch } from '../../core/native/http';
import { offlineCache } from '../../core/offlineCache';
import { schoolStore } from '../../core/schoolStore';
import { ComplaintsScreen } from './ComplaintsScreen';
import type { Complaint } from './rules';

vi.mock('../../core/native/http', () => ({ nativeFetch: vi.fn() }));

const ada = { _id: 't1', firstName: 'Ada', surname: 'Okafor', staffType: 'teacher' };
const ticket = (i: number, extra: Partial<Complaint> = {}): Complaint => ({
  _id: `c${i}`,
  subject: `Ticket ${i}`,
  message: `Message ${i}`,
  complainType: i % 2 ? 'school-to-admin' : 'staff-to-school',
  senderId: ada,
  status: i % 3 === 0 ? 'resolved' : 'pending',
  createdAt: '2025-11-01T10:00:00.000Z',
  updatedAt: `v${i}`,
  replies: [],
  ...extra,
});

let tickets: Complaint[];
let sent: SentRequest[];
let down = false;
/** The writes the server took (not those that met no server). */
let answered: SentRequest[];

beforeEach(async () => {
  tickets = [
    ticket(1, { subject: '<img src=x onerror="window.hacked=1">', message: '<b>bold</b>' }),
    ticket(2),
    ticket(3),
  ];
  down = false;
  answered = [];
  sent = installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, (r) => {
    if (down) return unreachable();
    const url = new URL(r.path, 'http://x');
    if (r.method !== 'GET') answered.push(r);
    if (r.method === 'GET') {
      const page = Number(url.searchParams.get('page') ?? 1);
      const limit = Number(url.searchParams.get('limit') ?? 1000);
      return {
        status: 200,
        body: { data: tickets.slice((page - 1) * limit, page * limit), pagination: { totalItems: tickets.length } },
      };
    }
    const body = JSON.parse(r.body ?? '{}') as Record<string, string>;
    if (url.pathname.endsWith('/reply')) {
      const t = tickets.find((x) => url.pathname.includes(x._id))!;
      t.replies = [
        ...(t.replies ?? []),
        { message: body.message, senderModel: 'Staff', createdAt: '2025-11-02T10:00:00.000Z' },
      ];
      return { status: 200, body: { message: 'Reply posted', complaint: t } };
    }
    if (url.pathname.endsWith('/resolve')) return { status: 200, body: { message: 'Complaint resolved' } };
    tickets = [
      ticket(99, { subject: body.subject, message: body.message, complainType: body.complainType }),
      ...tickets,
    ];
    return { status: 200, body: { message: 'Complaint submitted successfully' } };
  });
  authStore.setState({
    accessToken: 'a',
    refreshToken: 'r',
    isAuthenticated: true,
    user: { _id: 't1', staffType: 'teacher', firstName: 'Ada', surname: 'Okafor' } as never,
  });
  schoolStore.setState({ isOfflineMode: false });
  mutationQueue.getState().clearQueue();
  await offlineCache.clearAll();
});
afterEach(() => {
  cleanup();
  removeFakeHost();
  vi.restoreAllMocks();
});

const rows = () => screen.queryAllByTestId('complaint-row');
async function openScreen(count: number) {
  render(<ComplaintsScreen />);
  await waitFor(() => expect(rows()).toHaveLength(count));
}

describe('the complaints desk', () => {
  it('counts open tickets over the whole list, not the first page read', async () => {
    tickets = Array.from({ length: 130 }, (_, i) => ticket(i + 1));
    render(<ComplaintsScreen />);
    // 130 tickets, every third resolved: 87 pending, 40 of them behind the first page of 100.
    expect(await screen.findByText('87 Open Tickets')).toBeTruthy();
    expect(sent.filter((r) => r.method === 'GET').map((r) => r.path)).toEqual([
      '/complain/school?limit=100',
      '/complain/school?limit=100&page=2',
    ]);
  });

  it('shows ticket texts as text only', async () => {
    await openScreen(3);
    expect(screen.getByText('<img src=x onerror="window.hacked=1">')).toBeTruthy();
    expect(screen.getByText('<b>bold</b>')).toBeTruthy();
    expect(screen.getByTestId('complaints-table').querySelector('img, b')).toBeNull();
  });

  it('a ticket filed offline says it is saved on this computer, shows as waiting, and reaches the server once', async () => {
    await openScreen(3);
    down = true;
    fireEvent.click(screen.getByRole('button', { name: 'File Support Ticket' }));
    const dialog = screen.getByRole('dialog', { name: 'File Support Ticket' });
    fireEvent.change(within(dialog).getByLabelText('Channel / Direction *'), { target: { value: 'staff-to-school' } });
    fireEvent.change(within(dialog).getByLabelText('Subject / Query Title *'), { target: { value: ' Leaking roof ' } });
    fireEvent.change(within(dialog).getByLabelText('Detailed Explanation *'), { target: { value: 'In JSS2 B.' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Submit Ticket' }));
    expect(
      await screen.findByText(/^Saved on this computer\. The ticket is filed when you are back online/),
    ).toBeTruthy();
    const waiting = within(screen.getByTestId('complaints-table')).getByText('Leaking roof').closest('tr')!;
    expect(within(waiting).getByText('Waiting to sync')).toBeTruthy();
    expect(screen.getByText('3 Open Tickets')).toBeTruthy();

    // The form keeps the channel and is empty otherwise.
    fireEvent.click(screen.getByRole('button', { name: 'File Support Ticket' }));
    const again = screen.getByRole('dialog', { name: 'File Support Ticket' });
    expect(within(again).getByLabelText<HTMLSelectElement>('Channel / Direction *').value).toBe('staff-to-school');
    expect(within(again).getByLabelText<HTMLInputElement>('Subject / Query Title *').value).toBe('');
    fireEvent.click(within(again).getByRole('button', { name: 'Cancel' }));

    down = false;
    await act(async () => {
      await mutationQueue.getState().processQueue(apiClient);
    });
    await waitFor(() => expect(screen.queryByText('Waiting to sync')).toBeNull());
    expect(within(screen.getByTestId('complaints-table')).getAllByText('Leaking roof')).toHaveLength(1);
    const filed = answered.filter((r) => r.path === '/complain/staff-to-school');
    expect(filed.map((r) => JSON.parse(r.body!) as unknown)).toEqual([
      { subject: 'Leaking roof', message: 'In JSS2 B.', complainType: 'staff-to-school' },
    ]);
  });

  it('finds by sender surname but not by a word of the message alone', async () => {
    await openScreen(3);
    const box = screen.getByRole('searchbox');
    fireEvent.change(box, { target: { value: 'OKAFOR' } });
    expect(rows()).toHaveLength(3);
    fireEvent.change(box, { target: { value: 'message 2' } });
    expect(screen.getByText('No complaints found')).toBeTruthy();
  });

  it('a reply offline shows in the thread at once as Staff; marking resolved hides the button at once', async () => {
    await openScreen(3);
    fireEvent.click(within(rows()[1]).getByRole('button', { name: 'Thread (0)' }));
    let thread = screen.getByRole('dialog', { name: 'Ticket 2' });
    expect(within(thread).getByText('From Ada Okafor (teacher)')).toBeTruthy();
    expect(within(thread).getByText('No administrative replies posted yet.')).toBeTruthy();

    down = true;
    fireEvent.click(within(thread).getByRole('button', { name: 'Reply' }));
    const reply = screen.getByRole('dialog', { name: 'Post Reply to Ticket' });
    fireEvent.change(within(reply).getByLabelText('Your Resolution / Reply *'), { target: { value: 'On it.' } });
    fireEvent.click(within(reply).getByRole('button', { name: 'Submit Reply' }));
    thread = await screen.findByRole('dialog', { name: 'Ticket 2' });
    const [posted] = within(thread).getAllByTestId('ticket-reply');
    expect(within(posted).getByText('Staff')).toBeTruthy();
    expect(within(posted).getByText('On it.')).toBeTruthy();
    expect(within(posted).getByText('Waiting to sync')).toBeTruthy();

    down = false;
    fireEvent.click(within(thread).getByRole('button', { name: 'Mark Resolved' }));
    await waitFor(() => expect(within(thread).queryByRole('button', { name: 'Mark Resolved' })).toBeNull());
    expect(within(rows()[1]).getByText('resolved')).toBeTruthy();
    // The resolution waits behind the reply queued for the same ticket: the server gets both, in order.
    await waitFor(() => expect(answered.map((r) => r.method)).toEqual(['POST', 'PATCH']));
    expect(answered[1].headers['if-match']).toMatch(/^"v2/);
  });
});
