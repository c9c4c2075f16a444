import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { authStore, type StaffMember } from '../../core/authStore';
import { mutationQueue, type QueuedMutation } from '../../core/mutationQueue';
import { schoolStore } from '../../core/schoolStore';
import { desktopStore, initialDesktopState } from '../desktopStore';
import { matchCommands, paletteCommands, paletteCommandsFor, visibleSidebarItems } from './navigation';
import { studentCommands } from './paletteRecords';
import { offlineCache } from '../../core/offlineCache';
import { APP_VERSION } from '../kit';
import { queueSummary } from './status';
import { WorkspaceLayout } from './WorkspaceLayout';

vi.mock('../../core/sync', () => ({ syncDown: vi.fn(async () => true) }));

const user = (fields: Partial<StaffMember>): StaffMember => ({
  _id: 'u',
  name: 'Ada Obi',
  passwordUpdateRequired: false,
  ...fields,
});
const labels = (u: StaffMember) => visibleSidebarItems(u).map((i) => i.label);

describe('sidebar visibility', () => {
  const teacher = [
    'Dashboard',
    'Students',
    'Attendance',
    'Timetable',
    'Results & Exams',
    'Notifications',
    'Complaints Desk',
    'Settings',
  ];

  it.each([
    ['a teacher', user({ staffType: 'teacher' }), teacher],
    ['a Teacher (role compared in lower case)', user({ staffType: 'Teacher' }), teacher],
    [
      'a teacher with finance-officer delegated',
      user({ staffType: 'teacher', permissions: ['FINANCE-OFFICER'] }),
      [
        'Dashboard',
        'Students',
        'Attendance',
        'School Fees',
        'Payments',
        'Timetable',
        'Results & Exams',
        'Expenses',
        'Inventory',
        'Notifications',
        'Complaints Desk',
        'Settings',
      ],
    ],
    [
      'a non-academic staff member',
      user({ staffType: 'non-academic' }),
      ['Dashboard', 'Notifications', 'Complaints Desk', 'Settings'],
    ],
    ['no role at all', user({}), ['Dashboard', 'Notifications', 'Settings']],
  ])('%s', (_, u, expected) => {
    expect(labels(u)).toEqual(expected);
  });

  it('a universal director sees every item, Branches included; an admin officer sees no Branches or fees', () => {
    expect(labels(user({ staffType: 'teacher', isUniversalDirector: true }))).toHaveLength(22);
    const admin = labels(user({ staffType: 'admin-officer' }));
    expect(admin).not.toContain('Branches');
    expect(admin).not.toContain('School Fees');
    expect(admin).toContain('Activity Log');
    expect(labels(user({ staffType: 'principal' }))).toContain('Expenses');
  });
});

describe('footer queue summary', () => {
  const entries = (...statuses: QueuedMutation['status'][]) => statuses.map((status) => ({ status }));
  it.each([
    [entries('FAILED', 'FAILED', 'PENDING', 'PENDING', 'PENDING'), false, '2 changes need attention'],
    [entries('FAILED'), false, '1 change needs attention'],
    [entries('PENDING'), false, 'Waiting to sync: 1 change'],
    [entries('PENDING', 'SYNCING'), true, 'Syncing: 2 changes'],
    [[], false, 'All changes synced'],
  ])('%j (syncing %s) reads %s', (list, syncing, text) => {
    expect(queueSummary(list, syncing)).toBe(text);
  });
});

describe('palette matching', () => {
  it.each([
    ['fees', ['School Fees']],
    ['FEES', ['School Fees']],
    ['xyz', []],
    ['student', ['Students', 'Quick Enroll New Student']],
  ])('%s', (text, titles) => {
    expect(matchCommands(paletteCommands, text).map((c) => c.title)).toEqual(titles);
  });

  it("names every page the sidebar shows by the sidebar's own name, and only the actions the role may take", () => {
    for (const staffType of ['director', 'teacher', 'finance-officer']) {
      const who = user({ staffType });
      const pages = paletteCommandsFor(who).filter((c) => c.category === 'Navigation');
      expect(pages.map((c) => c.title)).toEqual(visibleSidebarItems(who).map((i) => i.label));
    }
    const teacher = paletteCommandsFor(user({ staffType: 'teacher' })).map((c) => c.title);
    expect(teacher).not.toContain('Quick Enroll New Student');
    expect(teacher).not.toContain('School Fees');
    expect(teacher).toContain('Sync All School Data Now');
  });
});

describe('palette records', () => {
  const kept = [
    {
      _id: 'a',
      firstName: 'Fatima',
      lastName: 'Okoro',
      registrationNumber: 'CHA/2025/0002',
      class: { code: 'NUR1', subclass: 'A' },
    },
    { _id: 'b', firstName: 'Emeka', middleName: 'Eze', lastName: 'Oyelaran', registrationNumber: 'CHA/2025/0003' },
    { _id: 'c', firstName: 'Okoro', lastName: 'Bello', registrationNumber: 'CHA/2025/0104' },
  ];
  beforeEach(() => offlineCache.put('students_list', kept, '/student'));

  it.each([
    ['Okoro Fatima', ['a']],
    ['okoro, fatima', ['a']],
    ['  Fatima   Okoro ', ['a']],
    ['okoro', ['a', 'c']],
    ['eze oyel', ['b']],
    ['CHA/2025/010', ['c']],
    ['fatima bello', []],
    ['o', []],
  ])('%j finds %j', (search, ids) => {
    expect(studentCommands(search).map((c) => c.action.kind === 'ask' && c.action.args?.id)).toEqual(ids);
  });

  it('a found student opens their profile, named surname first with reg number and class', () => {
    const [row] = studentCommands('fatima');
    expect(row).toMatchObject({
      title: 'Okoro, Fatima',
      category: 'Student',
      detail: 'CHA/2025/0002 · NUR1 A',
      action: { kind: 'ask', tab: 'students', action: 'profile', args: { id: 'a' } },
    });
  });
});

describe('the workspace', () => {
  beforeEach(() => {
    localStorage.clear();
    desktopStore.setState(initialDesktopState());
    mutationQueue.setState({ mutations: [], isSyncing: false });
    schoolStore.setState({ isOfflineMode: false, dashboardLoadError: null });
    schoolStore.setState({ fetchDashboardOverview: vi.fn(async () => {}) });
    authStore.setState({ user: user({ staffType: 'director' }), isAuthenticated: true });
  });
  afterEach(cleanup);

  it('titles a tab by its first opening: dashboard card "Staff Management", later sidebar click keeps it', () => {
    render(<WorkspaceLayout />);
    fireEvent.click(screen.getByRole('button', { name: /Teaching & Admin Staff/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Staff Directory' }));
    expect(screen.getAllByRole('tab').map((t) => t.textContent)).toEqual(['School Dashboard', 'Staff Management']);
    expect(screen.getByRole('tab', { name: 'Staff Management' }).getAttribute('aria-selected')).toBe('true');
  });

  it('moves between tabs with the arrow keys and closes a closable one with Delete', () => {
    render(<WorkspaceLayout />);
    act(() => {
      desktopStore.getState().openTab('students');
      desktopStore.getState().openTab('classes');
    });
    const classes = screen.getByRole('tab', { name: 'Classes & Streams' });
    fireEvent.keyDown(classes, { key: 'ArrowRight' });
    expect(desktopStore.getState().activeTabId).toBe('dashboard');
    fireEvent.keyDown(screen.getByRole('tab', { name: 'School Dashboard' }), { key: 'ArrowLeft' });
    expect(desktopStore.getState().activeTabId).toBe('classes');
    fireEvent.keyDown(screen.getByRole('tab', { name: 'Classes & Streams' }), { key: 'Delete' });
    expect(desktopStore.getState().openTabs.map((t) => t.id)).toEqual(['dashboard', 'students']);
    fireEvent.keyDown(screen.getByRole('tab', { name: 'School Dashboard' }), { key: 'Delete' });
    expect(desktopStore.getState().openTabs.map((t) => t.id)).toEqual(['dashboard', 'students']);
  });

  it('opens the palette with Ctrl+K, filters, runs a command, keeps the search text; Escape closes', async () => {
    render(<WorkspaceLayout />);
    act(() => void fireEvent.keyDown(window, { key: 'K', ctrlKey: true }));
    const input = await screen.findByRole('combobox', { name: 'Search commands and pages' });
    expect(document.activeElement).toBe(input);
    // While the workspace's own parts are still arriving, React may draw a typed change a moment
    // later rather than within the event: each check waits for the drawing it looks at.
    fireEvent.change(input, { target: { value: 'xyz' } });
    expect(await screen.findByText('No matching pages or commands found.')).toBeTruthy();
    fireEvent.change(input, { target: { value: 'fees' } });
    await waitFor(() => expect(screen.queryByText('No matching pages or commands found.')).toBeNull());
    fireEvent.keyDown(input, { key: 'Enter' });
    await waitFor(() => expect(screen.queryByTestId('command-palette')).toBeNull());
    expect(desktopStore.getState().openTabs.map((t) => t.title)).toEqual(['School Dashboard', 'School Fees']);

    act(() => void fireEvent.keyDown(window, { key: 'k', metaKey: true }));
    expect((await screen.findByRole<HTMLInputElement>('combobox')).value).toBe('fees');
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    await waitFor(() => expect(screen.queryByTestId('command-palette')).toBeNull());
  });

  it('shows the queue panel with rejected writes that can be retried or discarded, and the real version', async () => {
    mutationQueue.setState({
      mutations: [
        {
          localId: 'a',
          feature: 'students',
          operation: 'CREATE',
          method: 'POST',
          path: '/student/create',
          payload: { firstName: 'Ada', lastName: 'Okafor', registrationNumber: 'CHA/2025/0601' },
          createdAt: '2026-12-21T08:00:00Z',
          status: 'FAILED',
          errorMessage: 'Duplicate registration number',
        },
        {
          localId: 'b',
          feature: 'fees',
          operation: 'RECORD',
          method: 'POST',
          path: '/payment',
          createdAt: '2026-12-21T08:01:00Z',
          status: 'PENDING',
        },
      ],
    });
    render(<WorkspaceLayout />);
    expect(screen.getByText(`Zenlora Desktop v${APP_VERSION}`)).toBeTruthy();
    expect(APP_VERSION).toBe('1.1.0');
    fireEvent.click(screen.getByTestId('queue-summary'));
    const panel = within(await screen.findByTestId('queue-panel'));
    // Named for a person, with no verb, path or address on screen.
    expect(panel.getByText('Admission of Ada Okafor')).toBeTruthy();
    expect(panel.getByText('An entry in school fees')).toBeTruthy();
    expect(screen.getByTestId('queue-panel').textContent).not.toMatch(/POST|\/student|\/payment/);
    expect(panel.getByText('Rejected')).toBeTruthy();
    expect(panel.getByText('Duplicate registration number')).toBeTruthy();
    fireEvent.click(panel.getByRole('button', { name: 'Discard' }));
    expect(mutationQueue.getState().mutations.map((m) => m.localId)).toEqual(['b']);
    expect(screen.getByTestId('queue-summary').textContent).toBe('Waiting to sync: 1 change');
  });

  it('discards a screen when another screen becomes active, keeps it between tabs that share it', async () => {
    render(<WorkspaceLayout />);
    const shown = () => screen.getByRole('tabpanel').firstElementChild;
    act(() => desktopStore.getState().openTab('schoolfees'));
    const fees = shown();
    act(() => desktopStore.getState().openTab('payments'));
    expect(shown()).toBe(fees);
    act(() => desktopStore.getState().openTab('classes'));
    act(() => desktopStore.getState().setActiveTab('payments'));
    expect(shown()).not.toBe(fees);
    // The fees screen, loaded on demand, in its new element.
    await waitFor(() => expect(shown()?.textContent).toContain('School Fees & Collections'));
  });
});
