// The screen over a fake network: the grid is always the chosen class's week (a late answer for
// the class chosen before is dropped, another week's offline copy is never shown, a failed load is
// never saved over), periods that end before they start or overlap are refused in the dialog, a
// save that cannot reach the server waits and shows so, and the week prints on its own.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nativeFetch } from '../../core/native/http';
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
import { authStore } from '../../core/authStore';
import { mutationQueue } from '../../core/mutationQueue';
import { offlineCache } from '../../core/offlineCache';
import { schoolStore } from '../../core/schoolStore';
import { PrintHost } from '../../workspace/kit';
import { TimetableScreen } from './TimetableScreen';
import type { TimeSlot } from './rules';
import { loadWeek, saveWeek, shownWeek } from './timetable';

vi.mock('../../core/native/http', () => ({ nativeFetch: vi.fn() }));

const section = { _id: 'sec1', name: 'Junior Secondary School' };
const classes = [
  { _id: 'cA', code: 'JSS1', subclass: 'A', section },
  { _id: 'cB', code: 'JSS1', subclass: 'B', section },
  // Its section is only an identifier: never listed under the section.
  { _id: 'cX', code: 'JSS9', subclass: 'Z', section: 'sec1' },
];
const weeks: Record<string, { version: string; timeSlots: unknown[] }> = {
  cA: {
    version: 'vA',
    timeSlots: [
      {
        _id: 'a1',
        dayOfWeek: 'Monday',
        startTime: '08:00',
        endTime: '08:40',
        subject: { _id: 'm', subjectName: 'Mathematics' },
      },
    ],
  },
  cB: {
    version: 'vB',
    timeSlots: [
      {
        _id: 'b1',
        dayOfWeek: 'Tuesday',
        startTime: '09:00',
        endTime: '09:40',
        subject: { _id: 'e', subjectName: 'English' },
      },
    ],
  },
};

let down = false;
let failWeek = false;
let holdA: HeldAnswer | null = null;
let sent: SentRequest[];
const answer = async (r: SentRequest): Promise<FakeAnswer> => {
  if (down) return unreachable();
  const url = new URL(r.url);
  if (r.path.startsWith('/session'))
    return { status: 200, body: { sessions: [{ _id: 's1', session: '2025/2026', status: 'active' }] } };
  if (r.path.startsWith('/term'))
    return {
      status: 200,
      body: {
        terms: [
          { _id: 't1', term: '1st', session: '2025/2026', status: 'active' },
          { _id: 't2', term: '2nd', session: '2025/2026' },
        ],
      },
    };
  if (r.path.startsWith('/section')) return { status: 200, body: { sections: [section] } };
  if (r.path.startsWith('/class')) return { status: 200, body: { data: [{ ...section, classes }] } };
  if (r.path.startsWith('/subject'))
    return {
      status: 200,
      body: {
        data: [
          { _id: 'm', subjectName: 'Mathematics' },
          { _id: 'e', subjectName: 'English' },
        ],
      },
    };
  if (r.path.startsWith('/timetable/get')) {
    const cls = url.searchParams.get('class')!;
    if (cls === 'cA') await holdA?.hold();
    if (failWeek) return { status: 500, body: { message: 'The timetable store is being repaired.' } };
    const week = weeks[cls];
    return {
      status: 200,
      body: week
        ? {
            data: [
              { class: { _id: cls }, session: { _id: 's1' }, term: { _id: url.searchParams.get('term') }, ...week },
            ],
          }
        : { data: [], version: '0' },
    };
  }
  if (r.path === '/timetable/manage') return { status: 200, body: { message: 'Timetable saved', data: {} } };
  return { status: 404, body: {} };
};

const director = { _id: 'd1', name: 'D', staffType: 'director', permissions: [], isUniversalDirector: false };

beforeEach(async () => {
  down = false;
  failWeek = false;
  holdA = null;
  sent = installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, answer);
  authStore.setState({ accessToken: 'a', refreshToken: 'r', isAuthenticated: true, user: director as never });
  schoolStore.setState({ isOfflineMode: false, currentSession: '2025/2026', currentTerm: 'First Term' });
  mutationQueue.getState().clearQueue();
  await offlineCache.clearAll();
});
afterEach(() => {
  cleanup();
  removeFakeHost();
});

const day = (name: string) => screen.getByRole('region', { name });
const saveButton = () => screen.getByRole('button', { name: 'Save Timetable' });
const posts = () => sent.filter((r) => r.path === '/timetable/manage');

describe('the week on screen', () => {
  it('opens on the current term and the section first class; classes of other sections are not offered', async () => {
    render(<TimetableScreen />);
    await within(await screen.findByRole('region', { name: 'Monday' })).findByText('Mathematics');
    expect(sent.some((r) => /timetable\/get\?.*term=t1.*class=cA/.test(r.path))).toBe(true);
    const arms = within(screen.getByLabelText('Class Arm:')).getAllByRole('option');
    expect(arms.map((o) => o.textContent)).toEqual(['JSS1 A', 'JSS1 B']);
    expect(within(day('Monday')).getByText('1 Periods')).toBeTruthy();
    expect(within(day('Friday')).getByText('No periods allocated for Friday')).toBeTruthy();
  });

  it("a late answer for the class chosen before is dropped: the grid and the save are the new class's", async () => {
    const a = (holdA = heldAnswer());
    render(<TimetableScreen />);
    await a.reached;
    fireEvent.change(await screen.findByLabelText('Class Arm:'), { target: { value: 'cB' } });
    await screen.findByText('English');
    // Class A's week answers only now, under class B.
    await act(() => a.release());
    expect(screen.queryByText('Mathematics')).toBeNull();

    fireEvent.click(saveButton());
    await screen.findByRole('button', { name: 'Saved!' });
    const body = JSON.parse(posts()[0].body!);
    expect(body).toMatchObject({ class: 'cB', session: 's1', term: 't1', section: 'sec1' });
    expect(body.timeSlots.map((s: { _id: string }) => s._id)).toEqual(['b1']);
    expect(posts()[0].headers['if-match']).toBe('"vB"');
  });

  it("offline, another class's copy is never shown for this one and cannot be saved onto it", async () => {
    render(<TimetableScreen />);
    await screen.findByText('Mathematics');
    down = true;
    fireEvent.change(screen.getByLabelText('Class Arm:'), { target: { value: 'cB' } });
    expect(await screen.findByText(/timetable for this term was not saved on this computer/)).toBeTruthy();
    expect(screen.queryByText('Mathematics')).toBeNull();
    expect(screen.queryByRole('region', { name: 'Monday' })).toBeNull();
    expect((saveButton() as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByRole<HTMLButtonElement>('button', { name: 'Add Period Slot' }).disabled).toBe(true);
  });

  it('a week that failed to load shows the reason and cannot be saved (an empty week would wipe it)', async () => {
    failWeek = true;
    render(<TimetableScreen />);
    expect(await screen.findByText('The timetable store is being repaired.')).toBeTruthy();
    expect((saveButton() as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('periods', () => {
  const openDialog = async () => {
    fireEvent.click(await screen.findByRole('button', { name: 'Add Period Slot' }));
    return screen.getByRole('dialog', { name: 'Add Period Slot' });
  };

  it('refuses a period that ends before it starts or overlaps another of its day; adds one that only touches', async () => {
    render(<TimetableScreen />);
    await screen.findByText('Mathematics');
    const dialog = await openDialog();
    fireEvent.change(within(dialog).getByLabelText('Subject *'), { target: { value: 'English' } });
    const add = () => fireEvent.click(within(dialog).getByRole('button', { name: 'Add to Grid' }));
    const times = (start: string, end: string) => {
      fireEvent.change(within(dialog).getByLabelText('Start Time'), { target: { value: start } });
      fireEvent.change(within(dialog).getByLabelText('End Time'), { target: { value: end } });
    };

    times('09:00', '08:30');
    add();
    expect(await within(dialog).findByText(/must end after it starts/)).toBeTruthy();
    times('08:20', '09:00');
    add();
    expect(
      await within(dialog).findByText(
        'This period overlaps Mathematics (08:00 - 08:40) on Monday. Periods of a day cannot overlap.',
      ),
    ).toBeTruthy();
    expect(within(day('Monday')).getAllByRole('listitem')).toHaveLength(1);

    times('08:40', '09:20');
    add();
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(within(day('Monday')).getByText('2 Periods')).toBeTruthy();
    expect(
      within(day('Monday'))
        .getAllByRole('listitem')
        .map((li) => li.textContent),
    ).toEqual([expect.stringContaining('Mathematics08:00 - 08:40'), expect.stringContaining('English08:40 - 09:20')]);

    // The dialog keeps day and times for the next period and forgets the subject.
    const again = await openDialog();
    expect(within(again).getByLabelText<HTMLInputElement>('Start Time').value).toBe('08:40');
    expect(within(again).getByLabelText<HTMLSelectElement>('Subject *').value).toBe('');
    fireEvent.click(within(again).getByRole('button', { name: 'Cancel' }));

    fireEvent.click(saveButton());
    await waitFor(() => expect(posts()).toHaveLength(1));
    const slots = JSON.parse(posts()[0].body!).timeSlots;
    expect(slots[0]).toEqual(weeks.cA.timeSlots[0]);
    expect(slots[1]).toEqual({
      _id: expect.stringMatching(/^[0-9a-f]{24}$/),
      dayOfWeek: 'Monday',
      startTime: '08:40',
      endTime: '09:20',
      subject: { subjectName: 'English' },
    });
  });

  it('a save that cannot reach the server waits with the notice, conflict-safe, and the week shows it waiting', async () => {
    render(<TimetableScreen />);
    await screen.findByText('Mathematics');
    down = true;
    // Each remove button says which period it removes, for a screen reader as for the eye.
    fireEvent.click(
      within(day('Monday')).getByRole('button', { name: 'Remove slot: Monday 08:00 - 08:40 Mathematics' }),
    );
    fireEvent.click(saveButton());
    expect(
      await screen.findByText('Saved on this computer. The timetable will be sent when you are back online.'),
    ).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Saved!' })).toBeTruthy();
    const [entry] = mutationQueue.getState().mutations;
    expect(entry).toMatchObject({ feature: 'general', operation: 'UPDATE', method: 'POST', entityId: 'cA:s1:t1' });
    expect(entry.payload).toMatchObject({ class: 'cA', timeSlots: [] });
    expect(entry.base).toMatchObject({
      version: 'vA',
      rows: { key: '_id', whole: true, rows: { a1: expect.anything() } },
    });
    expect(within(day('Monday')).getByText('No periods allocated for Monday')).toBeTruthy();
    // "Saved!" goes back after a while.
    await waitFor(() => expect(saveButton()).toBeTruthy());
  });

  it("a second save while the first waits is based on the week as shown, the first save's period included", async () => {
    const choice = { sectionId: 'sec1', classId: 'cA', sessionId: 's1', termId: 't1' };
    const loaded = await loadWeek(choice);
    down = true;
    const added: TimeSlot = {
      _id: 'n1',
      dayOfWeek: 'Friday',
      startTime: '10:00',
      endTime: '10:40',
      subject: { subjectName: 'English' },
    };
    await saveWeek(choice, [...loaded.slots, added], loaded);
    const shown = shownWeek(choice, loaded);
    expect(shown.map((s) => s._id)).toEqual(['a1', 'n1']);
    // The user removes Monday's period: Friday's, which they saw, is no new period of this save's,
    // so a colleague's removal of it before this save is merged is not undone.
    await saveWeek(
      choice,
      shown.filter((s) => s._id !== 'a1'),
      loaded,
    );
    const [, second] = mutationQueue.getState().mutations;
    expect(Object.keys(second.base?.rows?.rows ?? {}).sort()).toEqual(['a1', 'n1']);
    expect(second.base?.version).toBe('vA');
  });

  it('prints the week on its own, landscape, through the print host', async () => {
    const invoke = vi.fn(async () => undefined);
    render(
      <>
        <TimetableScreen />
        <PrintHost />
      </>,
    );
    window.__ZENLORA_BRIDGE__ = { invoke };
    await screen.findByText('Mathematics');
    fireEvent.click(screen.getByRole('button', { name: 'Print Schedule' }));
    const printed = await waitFor(() => {
      const root = document.getElementById('print-root');
      expect(root).toBeTruthy();
      return root!;
    });
    expect(within(printed).getByText('JSS1 A Timetable')).toBeTruthy();
    expect(printed.querySelector('style')?.textContent).toMatch(/size: A4 landscape/);
    expect(within(printed).getByText('Mathematics')).toBeTruthy();
    // Only the week: none of the screen's buttons or choices.
    expect(within(printed).queryByRole('button')).toBeNull();
    await waitFor(() => expect(invoke).toHaveBeenCalledWith('print_page', { orientation: 'landscape' }));
  });
});
