// The notification centre over a fake network: the unread count over the whole list, attachments
// opened only when they are web addresses, texts as text, writes queued with their notices and
// shown in place, the attachment checked before anything is uploaded, and late answers dropped.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { API_BASE_URL } from '../../core/apiClient';
import {
  heldAnswer,
  installFakeHost,
  removeFakeHost,
  unreachable,
  type FakeAnswer,
  type HeldAnswer,
  type SentRequest,
} from '../../core/apiClient/fakeHost';
import { authStore, type StaffMember } from '../../core/authStore';
import { mutationQueue } from '../../core/mutationQueue';
import { nativeFetch } from '../../core/native/http';
import { offlineCache } from '../../core/offlineCache';
import { schoolStore } from '../../core/schoolStore';
import { NotificationsScreen } from './NotificationsScreen';
import type { Notice } from './rules';

vi.mock('../../core/native/http', () => ({ nativeFetch: vi.fn() }));

const notice = (i: number, over: Partial<Notice> = {}): Notice => ({
  _id: `n${i}`,
  header: `Notice ${i}`,
  message: `Text of notice ${i}`,
  notificationType: 'school-to-both',
  status: 'active',
  from: 'Mrs Adeyemi',
  createdAt: '2025-11-10T09:00:00.000Z',
  updatedAt: `2025-11-10T09:00:00.00${i % 10}Z`,
  ...over,
});

let server: Notice[];
let sent: SentRequest[];
let down: boolean;
let heldFirstRead: HeldAnswer | null;
let reads: number;
let invoke: ReturnType<typeof vi.fn>;

const route = async (r: SentRequest): Promise<FakeAnswer> => {
  if (down) unreachable();
  if (r.method === 'GET' && r.path.startsWith('/notification?')) {
    const query = new URLSearchParams(r.path.split('?')[1]);
    const page = Number(query.get('page') ?? 1);
    const limit = Number(query.get('limit'));
    const list = server.slice((page - 1) * limit, page * limit);
    if (++reads === 1 && heldFirstRead) {
      const old = list.map((n) => ({ ...n, header: `${n.header} (old)` }));
      await heldFirstRead.hold();
      return { status: 200, body: { data: { notifications: old } } };
    }
    return { status: 200, body: { data: { notifications: list } } };
  }
  if (r.path === '/upload/single')
    return { status: 200, body: { message: 'ok', fileUrl: 'http://127.0.0.1:8787/api/v1/uploads/abc.pdf' } };
  if (r.method === 'POST' && r.path === '/notification') {
    const body = JSON.parse(r.body ?? '{}') as Notice;
    server = [notice(99, { header: body.header, message: body.message }), ...server];
    return { status: 200, body: { data: server[0] } };
  }
  return { status: 200, body: { data: {} } };
};

const signIn = (staffType: string, id = `staff-${staffType}`) =>
  authStore.setState({
    accessToken: 'a',
    refreshToken: 'r',
    isAuthenticated: true,
    user: { _id: id, staffType, permissions: [], firstName: 'T', surname: staffType } as unknown as StaffMember,
  });

beforeEach(async () => {
  server = [
    notice(1),
    notice(2, { header: '<img src=x onerror="window.__pwned=1">Sports day', fileUrl: 'javascript:window.__pwned=1' }),
    notice(3, { notificationType: 'teacher-to-students', fileUrl: 'https://files.example.org/homework.pdf' }),
    notice(4, { notificationType: 'admin-to-schools', from: '' }),
  ];
  down = false;
  heldFirstRead = null;
  reads = 0;
  sent = installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, route);
  invoke = vi.fn().mockResolvedValue(null);
  window.__ZENLORA_BRIDGE__ = { invoke };
  signIn('principal');
  schoolStore.setState({ isOfflineMode: false, classes: [{ _id: 'c1', code: 'JSS1', subclass: 'A' }] });
  mutationQueue.getState().clearQueue();
  await offlineCache.clearAll();
  localStorage.clear();
});
afterEach(() => {
  cleanup();
  removeFakeHost();
  vi.restoreAllMocks();
});

const line = async (text: string | RegExp) => (await screen.findByText(text)).closest('li')!;
/** The footer's Close (the title bar's close button carries the same name). */
const closeDialog = () => {
  const buttons = within(screen.getByRole('dialog')).getAllByRole('button', { name: 'Close' });
  fireEvent.click(buttons[buttons.length - 1]);
};
const openNotice = async (text: string | RegExp) => {
  fireEvent.click(within(await line(text)).getByRole('button'));
  return screen.getByRole('dialog');
};

describe('NotificationsScreen', () => {
  it('counts unread over the whole list, beyond the first page read and the page shown', async () => {
    server = Array.from({ length: 130 }, (_, i) => notice(i + 1));
    localStorage.setItem('zenlora-read-notifications-staff-principal', JSON.stringify(['n1', 'n2']));
    render(<NotificationsScreen />);
    expect(await screen.findByText('128 New')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'All (130)' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Unread (128)' })).toBeTruthy();
    expect(sent.filter((r) => r.path.startsWith('/notification?')).map((r) => r.path)).toEqual([
      '/notification?limit=100',
      '/notification?limit=100&page=2',
    ]);

    expect((await openNotice('Notice 5')).textContent).toContain('Text of notice 5');
    closeDialog();
    expect(screen.getByText('127 New')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Mark all read' }));
    expect(screen.queryByText(/ New$/)).toBeNull();
    expect(JSON.parse(localStorage.getItem('zenlora-read-notifications-staff-principal')!)).toHaveLength(130);
    // Another staff member on this computer keeps marks of their own.
    cleanup();
    signIn('teacher');
    render(<NotificationsScreen />);
    expect(await screen.findByText('130 New')).toBeTruthy();
  });

  it('opens an attachment only when it is a web address, through the desktop', async () => {
    render(<NotificationsScreen />);
    let dialog = await openNotice(/Sports day/);
    const unsafe = within(dialog).getByRole('button', { name: 'View File' });
    expect(unsafe).toHaveProperty('disabled', true);
    fireEvent.click(unsafe);
    expect(within(dialog).getByText('This attachment has no web address, so it cannot be opened.')).toBeTruthy();
    closeDialog();

    dialog = await openNotice('Notice 3');
    fireEvent.click(within(dialog).getByRole('button', { name: 'View File' }));
    await waitFor(() =>
      expect(invoke.mock.calls.filter(([c]) => c === 'external_open')).toEqual([
        ['external_open', { url: 'https://files.example.org/homework.pdf' }],
      ]),
    );
    expect((window as { __pwned?: number }).__pwned).toBeUndefined();
  });

  it('shows notice texts as text, never as markup', async () => {
    const { container } = render(<NotificationsScreen />);
    expect(await screen.findByText('<img src=x onerror="window.__pwned=1">Sports day')).toBeTruthy();
    const dialog = await openNotice(/Sports day/);
    expect(within(dialog).getByRole('heading').textContent).toBe('<img src=x onerror="window.__pwned=1">Sports day');
    expect(container.querySelector('img')).toBeNull();
    expect(document.querySelector('img')).toBeNull();
  });

  it('queues an offline edit on the version shown and shows it in place with its notice', async () => {
    render(<NotificationsScreen />);
    await line('Notice 1');
    down = true;
    const dialog = await openNotice('Notice 1');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Edit' }));
    const edit = screen.getByRole('dialog', { name: 'Edit notice' });
    fireEvent.change(within(edit).getByLabelText('Headline *'), { target: { value: '  Notice 1, moved to Monday ' } });
    fireEvent.click(within(edit).getByRole('button', { name: 'Save changes' }));
    expect(
      await screen.findByText(
        'Edit saved on this computer; it will sync when online. Emails already sent are not changed.',
      ),
    ).toBeTruthy();
    // Back on the notice's details, with the text as edited.
    expect(screen.getByRole('dialog', { name: 'Notice 1, moved to Monday' })).toBeTruthy();
    closeDialog();
    expect(within(await line('Notice 1, moved to Monday')).getByText('Waiting to sync')).toBeTruthy();
    expect(mutationQueue.getState().mutations).toMatchObject([
      {
        method: 'PUT',
        path: '/notification/n1',
        payload: { header: 'Notice 1, moved to Monday', message: 'Text of notice 1' },
        base: { version: server[0].updatedAt, fields: { header: { value: 'Notice 1' } } },
      },
    ]);
  });

  it('asks before turning off and deleting, not before turning on; a teacher manages class broadcasts only', async () => {
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    server[0] = notice(1, { status: 'inactive' });
    render(<NotificationsScreen />);
    let dialog = await openNotice('Notice 1');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Turn on' }));
    await waitFor(() => expect(sent.some((r) => r.path === '/notification/n1?status=active')).toBe(true));
    expect(confirm).not.toHaveBeenCalled();
    closeDialog();

    dialog = await openNotice('Notice 3');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Turn off' }));
    expect(confirm).toHaveBeenLastCalledWith('Turn this notice off? Nobody will see it until it is turned back on.');
    await waitFor(() => expect(sent.some((r) => r.path === '/notification/n3?status=inactive')).toBe(true));
    confirm.mockReturnValue(false);
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Delete' }));
    expect(confirm).toHaveBeenLastCalledWith('Delete "Notice 3" permanently?');
    expect(sent.some((r) => r.method === 'DELETE')).toBe(false);
    closeDialog();

    // Nobody manages the administration's notices.
    dialog = await openNotice('Notice 4');
    expect(within(dialog).queryByRole('button', { name: 'Edit' })).toBeNull();
    expect(within(dialog).getByText('School Admin')).toBeTruthy();
    cleanup();

    signIn('teacher');
    render(<NotificationsScreen />);
    expect(within(await openNotice('Notice 1')).queryByRole('button', { name: 'Edit' })).toBeNull();
    closeDialog();
    expect(within(await openNotice('Notice 3')).getByRole('button', { name: 'Edit' })).toBeTruthy();
    closeDialog();
    fireEvent.click(screen.getByRole('button', { name: 'New Announcement' }));
    const publish = screen.getByRole('dialog', { name: 'Publish Campus Announcement' });
    const audiences = within(within(publish).getByLabelText('Target Audience *')).getAllByRole('option');
    expect(audiences.map((o) => o.textContent)).toEqual(['Class Specific Broadcast']);
  });
});

describe('publishing with an attachment', () => {
  const pdf = (bytes: number, name = 'timetable.pdf') => {
    const file = new File(['%PDF-1.7\n'], name, { type: 'application/pdf' });
    Object.defineProperty(file, 'size', { value: bytes });
    return file;
  };
  const fill = async (file: File) => {
    render(<NotificationsScreen />);
    fireEvent.click(await screen.findByRole('button', { name: 'New Announcement' }));
    const dialog = screen.getByRole('dialog', { name: 'Publish Campus Announcement' });
    fireEvent.change(within(dialog).getByLabelText('Headline / Subject *'), { target: { value: ' Exams ' } });
    fireEvent.change(within(dialog).getByLabelText('Detailed Message *'), { target: { value: 'See the file.' } });
    fireEvent.change(within(dialog).getByLabelText(/^Attachment \(Optional\)/), { target: { files: [file] } });
    return dialog;
  };

  it.each<[string, File, RegExp]>([
    ['larger than 10 MB', pdf(10 * 1024 * 1024 + 1), /at most 10 MB/],
    ['not a document or picture', new File(['MZ'], 'setup.exe', { type: 'application/x-msdownload' }), /only PDF/],
    ['named a PDF but not one', new File(['MZ\u0090'], 'report.pdf', { type: 'application/pdf' }), /not a PDF/],
  ])('refuses a file %s before anything is uploaded', async (_, file, message) => {
    const dialog = await fill(file);
    expect(await within(dialog).findByText(message)).toBeTruthy();
    // The refused file is dropped: publishing now sends the notice alone, and nothing is uploaded.
    expect(within(dialog).queryByText(file.name)).toBeNull();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Publish Announcement' }));
    expect(await screen.findByText('Announcement published.')).toBeTruthy();
    expect(sent.filter((r) => r.method !== 'GET').map((r) => r.path)).toEqual(['/notification']);
  });

  it('uploads first and sends its address; offline it sends nothing and keeps the form', async () => {
    let dialog = await fill(pdf(2048));
    await within(dialog).findByText('timetable.pdf');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Publish Announcement' }));
    expect(await screen.findByText('Announcement published.')).toBeTruthy();
    const writes = sent.filter((r) => r.method !== 'GET');
    expect(writes.map((r) => r.path)).toEqual(['/upload/single', '/notification']);
    expect(JSON.parse(writes[1].body!)).toEqual({
      header: 'Exams',
      message: 'See the file.',
      notificationType: 'school-to-both',
      file: 'http://127.0.0.1:8787/api/v1/uploads/abc.pdf',
    });
    cleanup();

    dialog = await fill(pdf(2048));
    await within(dialog).findByText('timetable.pdf');
    down = true;
    schoolStore.setState({ isOfflineMode: true });
    sent.length = 0;
    fireEvent.click(within(dialog).getByRole('button', { name: 'Publish Announcement' }));
    expect(
      await within(dialog).findByText(
        'Attachments need an internet connection. Remove the file or try again when online.',
      ),
    ).toBeTruthy();
    expect(sent.filter((r) => r.method !== 'GET')).toEqual([]);
    expect(within(dialog).getByLabelText<HTMLInputElement>('Headline / Subject *').value).toBe(' Exams ');
  });

  it('queues a notice without a file offline and lists it as waiting', async () => {
    render(<NotificationsScreen />);
    await line('Notice 1');
    down = true;
    fireEvent.click(screen.getByRole('button', { name: 'New Announcement' }));
    const dialog = screen.getByRole('dialog', { name: 'Publish Campus Announcement' });
    fireEvent.change(within(dialog).getByLabelText('Target Audience *'), {
      target: { value: 'teacher-to-students' },
    });
    fireEvent.change(within(dialog).getByLabelText('Headline / Subject *'), { target: { value: 'Homework' } });
    fireEvent.change(within(dialog).getByLabelText('Detailed Message *'), { target: { value: 'Page 12' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Publish Announcement' }));
    expect(await within(dialog).findByText('A target class is required for class-specific broadcasts.')).toBeTruthy();
    fireEvent.change(within(dialog).getByLabelText('Target Class *'), { target: { value: 'c1' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Publish Announcement' }));
    expect(
      await screen.findByText('Announcement saved on this computer. It will be published when you are back online.'),
    ).toBeTruthy();
    const queued = await line('Homework');
    expect(within(queued).getByText('Waiting to sync')).toBeTruthy();
    expect(within(queued).getByText('• Class: JSS1 A')).toBeTruthy();
  });
});

it('drops a late answer: a read begun before a publish never replaces the list read after it', async () => {
  const first = (heldFirstRead = heldAnswer());
  render(<NotificationsScreen />);
  await first.reached;
  fireEvent.click(screen.getByRole('button', { name: 'New Announcement' }));
  const dialog = screen.getByRole('dialog', { name: 'Publish Campus Announcement' });
  fireEvent.change(within(dialog).getByLabelText('Headline / Subject *'), { target: { value: 'Fresh notice' } });
  fireEvent.change(within(dialog).getByLabelText('Detailed Message *'), { target: { value: 'Just sent' } });
  fireEvent.click(within(dialog).getByRole('button', { name: 'Publish Announcement' }));
  expect(await screen.findByText('Fresh notice')).toBeTruthy();
  expect(reads).toBeGreaterThanOrEqual(2);
  // The first read answers only now, after the read made after the publish.
  await act(() => first.release());
  expect(screen.queryByText('Notice 1 (old)')).toBeNull();
  expect(screen.getByText('Fresh notice')).toBeTruthy();
});
