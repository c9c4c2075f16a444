// The screen over a fake network: a teacher with one class lands on today's register, saving
// checks every student is marked, and a register taken offline waits, shown in place.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nativeFetch } from '../../core/native/http';
import { API_BASE_URL, cacheKey } from '../../core/apiClient';
import {
  heldAnswer,
  installFakeHost,
  removeFakeHost,
  unreachable,
  type FakeAnswer,
  type SentRequest,
} from '../../core/apiClient/fakeHost';
import { authStore } from '../../core/authStore';
import { mutationQueue } from '../../core/mutationQueue';
import { offlineCache } from '../../core/offlineCache';
import { schoolStore } from '../../core/schoolStore';
import { fixClock, realClock } from '../../test/clock';
import { STUDENTS_READ, STUDENTS_SAVED_KEY } from '../../workspace/kit';
import { AttendanceScreen } from './AttendanceScreen';
import { rowsBelow } from './RegisterTable';

vi.mock('../../core/native/http', () => ({ nativeFetch: vi.fn() }));

const jss1a = { _id: 'c1', code: 'JSS1', subclass: 'A' };
const pupils = ['Ada Obi', 'Bola Ade', 'Chika Eze'].map((n, i) => ({
  _id: `s${i}`,
  firstName: n.split(' ')[0],
  lastName: n.split(' ')[1],
  registrationNumber: `REG/${i}`,
  class: jss1a,
  status: 'active',
}));
const teacher = { _id: 't1', name: 'T', staffType: 'teacher', permissions: [], isUniversalDirector: false };

let down = false;
let sent: SentRequest[];
const answer = (r: SentRequest): FakeAnswer => {
  if (down) return unreachable();
  if (r.path.startsWith('/attendance/my-classes')) return { status: 200, body: { data: [jss1a] } };
  if (r.path.startsWith('/attendance/register') && r.method === 'GET')
    return {
      status: 200,
      body: {
        data: {
          class: jss1a,
          date: new URL(r.url).searchParams.get('date'),
          taken: false,
          version: '0',
          students: pupils.map((p) => ({
            studentId: p._id,
            name: `${p.firstName} ${p.lastName}`,
            registrationNumber: p.registrationNumber,
          })),
        },
      },
    };
  if (r.method === 'PUT') return { status: 200, body: { message: 'Attendance saved', data: {} } };
  return { status: 404, body: {} };
};

// The register opens on today: the clock is fixed so the test names the day it means.
const NOW = '2025-11-05T10:00:00Z';

beforeEach(async () => {
  fixClock(NOW);
  down = false;
  sent = installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, answer);
  authStore.setState({ accessToken: 'a', refreshToken: 'r', isAuthenticated: true, user: teacher as never });
  schoolStore.setState({ isOfflineMode: false });
  mutationQueue.getState().clearQueue();
  await offlineCache.clearAll();
});
afterEach(() => {
  cleanup();
  removeFakeHost();
  realClock();
});

const rowOf = (name: string) => screen.getByText(name).closest<HTMLElement>('[role="row"]')!;

describe('the register', () => {
  it('a teacher with one class lands on today; saving with students unmarked sends nothing; all present then saves', async () => {
    render(<AttendanceScreen />);
    await screen.findByText('Ada Obi');
    expect(sent.some((r) => r.path.includes('classId=c1&date=2025-11-05'))).toBe(true);

    fireEvent.click(within(rowOf('Bola Ade')).getByRole('button', { name: 'Late' }));
    fireEvent.click(screen.getByRole('button', { name: 'Save register' }));
    expect(await screen.findByText('Mark every student first (2 left).')).toBeTruthy();
    expect(sent.some((r) => r.method === 'PUT')).toBe(false);

    fireEvent.click(screen.getByRole('button', { name: 'Mark all present' }));
    expect(within(rowOf('Bola Ade')).getByRole('button', { name: 'Present' }).getAttribute('aria-pressed')).toBe(
      'true',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Save register' }));
    expect(await screen.findByText('Attendance saved.')).toBeTruthy();
    const put = sent.find((r) => r.method === 'PUT')!;
    // Read again after the save, so an update is based on the saved register.
    await waitFor(() =>
      expect(sent.slice(sent.indexOf(put)).some((r) => r.path.startsWith('/attendance/register?'))).toBe(true),
    );
    expect(JSON.parse(put.body!).records).toEqual(pupils.map((p) => ({ studentId: p._id, status: 'present' })));
    expect(screen.getByRole('button', { name: 'Update register' })).toBeTruthy();
  });

  it("a late answer for the day chosen before is dropped: the register and the save are the new day's", async () => {
    const first = heldAnswer();
    removeFakeHost();
    sent = installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, async (r) => {
      const a = answer(r);
      if (!r.path.includes('date=2025-11-03')) return a;
      // The first day's register, every student late, arrives only after the second day is shown.
      await first.hold();
      const body = a.body as { data: { students: Array<Record<string, unknown>> } };
      return {
        ...a,
        body: {
          data: { ...body.data, taken: true, students: body.data.students.map((l) => ({ ...l, status: 'late' })) },
        },
      };
    });
    render(<AttendanceScreen />);
    await screen.findByText('Ada Obi');
    fireEvent.change(screen.getByLabelText('Date'), { target: { value: '2025-11-03' } });
    await first.reached;
    fireEvent.change(screen.getByLabelText('Date'), { target: { value: '2025-11-04' } });
    await screen.findByText(/^Register not taken yet for this day\. · 0 present/);
    await act(() => first.release());
    expect(screen.getByTestId('register-status').textContent).toMatch(
      /^Register not taken yet for this day\. · 0 present · 0 late/,
    );

    fireEvent.click(screen.getByRole('button', { name: 'Mark all present' }));
    fireEvent.click(screen.getByRole('button', { name: 'Save register' }));
    expect(await screen.findByText('Attendance saved.')).toBeTruthy();
    expect(JSON.parse(sent.find((r) => r.method === 'PUT')!.body!)).toMatchObject({ date: '2025-11-04' });
  });

  it('offline with nothing saved for the day: drawn up from the kept list; the save waits and shows so', async () => {
    offlineCache.put(STUDENTS_SAVED_KEY, pupils, '/student');
    render(<AttendanceScreen />);
    await screen.findByText('Ada Obi');
    down = true;
    fireEvent.change(screen.getByLabelText('Date'), { target: { value: '2025-11-03' } });
    await screen.findByText(/Showing data saved earlier/);
    expect(screen.getByText('Chika Eze')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Mark all present' }));
    fireEvent.click(screen.getByRole('button', { name: 'Save register' }));
    expect(await screen.findByText('Saved on this computer. It will sync when you are back online.')).toBeTruthy();
    await waitFor(() => expect(mutationQueue.getState().mutations).toHaveLength(1));
    expect(screen.getByText('Waiting to sync')).toBeTruthy();
    expect(screen.getByTestId('register-status').textContent).toMatch(
      /^Register already taken for this day\. · 3 present/,
    );
  });

  it('offline and opened again, a long class is drawn in the first render: a window of rows, then every row', async () => {
    const many = Array.from({ length: 45 }, (_, i) => ({ ...pupils[0], _id: `m${i}`, lastName: `N${i}` }));
    offlineCache.put(cacheKey(STUDENTS_READ.url, STUDENTS_READ.params), { students: many }, '/student');
    offlineCache.put(cacheKey('/attendance/my-classes'), { data: [jss1a] }, '/attendance/my-classes');
    down = true;
    schoolStore.setState({ isOfflineMode: true });
    const params = { classId: 'c1', date: '2025-11-03' };
    const first = render(<AttendanceScreen params={params} />);
    await screen.findByText('Ada N0');
    first.unmount();

    // The rows begin near the window's lower edge: the next open draws only the few that reach
    // past it; where they begin higher up than last time, rows are added before the frame.
    const bodyTop = { value: innerHeight - 100 };
    const place = vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (
      this: HTMLElement,
    ) {
      const top = this.matches('[role="table"] > [role="rowgroup"]:last-child') ? bodyTop.value : 0;
      return { top, bottom: top, left: 0, right: 0, width: 0, height: 0, x: 0, y: top, toJSON: () => ({}) };
    });
    const rows = () => screen.getByTestId('attendance-register').querySelectorAll('[role="row"][data-student]');
    const again = (date: string) => {
      cleanup();
      render(<AttendanceScreen params={{ ...params, date }} />);
      return rows().length;
    };
    expect(rowsBelow(innerHeight - 100)).toBe(4);
    again('2025-11-05');
    expect(again('2025-11-06')).toBe(4);
    bodyTop.value = 0;
    expect(again('2025-11-07')).toBe(rowsBelow(0));
    place.mockRestore();
    await waitFor(() => expect(rows()).toHaveLength(45));
    fireEvent.click(within(rowOf('Ada N44')).getByRole('button', { name: 'Late' }));
    expect(screen.getByTestId('register-status').textContent).toMatch(/· 0 present · 1 late/);
    fireEvent.click(screen.getByRole('button', { name: 'Mark all present' }));
    expect(screen.getByTestId('register-status').textContent).toMatch(/· 45 present · 0 late/);
  });
});
