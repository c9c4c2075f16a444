import { beforeEach, describe, expect, it } from 'vitest';
import { authStore } from '../../core/authStore';
import { createDesktopStore, DESKTOP_STORE_KEY, defaultTabTitle, followSession } from './index';

let store: ReturnType<typeof createDesktopStore>;
const ids = () => store.getState().openTabs.map((t) => t.id);
const active = () => store.getState().activeTabId;

beforeEach(() => {
  localStorage.clear();
  store = createDesktopStore();
});

describe('titles', () => {
  it.each([
    ['classes', 'Classes & Streams'],
    ['activity_log', 'Activity Logs'],
    ['section', 'Section'],
    ['fee-bulk-receipts', 'Fee Bulk-Receipts'],
    ['my_tab-x', 'My_tab X'],
    ['notifications', 'Notifications'],
    ['2nd-term', '2nd Term'],
  ])('%s opened without a title reads %s', (id, title) => {
    expect(defaultTabTitle(id)).toBe(title);
  });

  it('uses a given title, else the default', () => {
    store.getState().openTab('section', { title: 'Sections' });
    store.getState().openTab('classes', { title: '' });
    expect(store.getState().openTabs.slice(1)).toEqual([
      { id: 'section', title: 'Sections', closable: true },
      { id: 'classes', title: 'Classes & Streams', closable: true },
    ]);
  });

  // A score sheet asked for from the subjects screen while another sheet's tab is open must show
  // the sheet asked for, not the old one; a sidebar click (no params) leaves the open sheet alone.
  it.each([
    ['other params', { title: 'Physics Sheet', params: { subjectClassId: 'sc2' } }, 'Physics Sheet', 'sc2'],
    ['other params, no title', { params: { subjectClassId: 'sc2' } }, 'Maths Sheet', 'sc2'],
    ['no params', { title: 'Results' }, 'Maths Sheet', 'sc1'],
    ['the same params', { title: 'Other', params: { subjectClassId: 'sc1' } }, 'Maths Sheet', 'sc1'],
  ])('reopening an open tab with %s', (_, options, title, sheet) => {
    store.getState().openTab('results', { title: 'Maths Sheet', params: { subjectClassId: 'sc1' } });
    store.getState().openTab('subjects');
    store.getState().openTab('results', options);
    const s = store.getState();
    expect(s.activeTabId).toBe('results');
    expect(s.openTabs.map((t) => t.id)).toEqual(['dashboard', 'results', 'subjects']);
    expect(s.openTabs[1]).toEqual({ id: 'results', title, closable: true, params: { subjectClassId: sheet } });
  });
});

describe('opening and closing', () => {
  it('starts with one dashboard tab that cannot be closed, sidebar expanded, palette closed', () => {
    expect(store.getState()).toMatchObject({
      openTabs: [{ id: 'dashboard', title: 'School Dashboard', closable: false }],
      activeTabId: 'dashboard',
      isSidebarExpanded: true,
      isCommandPaletteOpen: false,
    });
    store.getState().closeTab('dashboard');
    store.getState().closeTab('students');
    expect(ids()).toEqual(['dashboard']);
  });

  it('opening an open tab only activates it', () => {
    store.getState().openTab('students');
    store.getState().openTab('classes');
    store.getState().openTab('students');
    expect(ids()).toEqual(['dashboard', 'students', 'classes']);
    expect(active()).toBe('students');
  });

  it.each([
    // open, active before closing, close, tabs after, active after
    [['students', 'classes'], 'classes', 'classes', ['dashboard', 'students'], 'students'],
    [['students', 'classes'], 'classes', 'students', ['dashboard', 'classes'], 'classes'],
    [['students', 'classes'], 'students', 'students', ['dashboard', 'classes'], 'dashboard'],
    [['students', 'classes'], 'students', 'dashboard', ['dashboard', 'students', 'classes'], 'students'],
    [['students'], 'students', 'payments', ['dashboard', 'students'], 'students'],
  ])('open %j, active %s, close %s', (open, before, closed, after, activeAfter) => {
    for (const id of open) store.getState().openTab(id);
    store.getState().setActiveTab(before);
    store.getState().closeTab(closed);
    expect(ids()).toEqual(after);
    expect(active()).toBe(activeAfter);
  });

  it('a first tab other than the dashboard hands over to the new first tab', () => {
    // Only reachable through a saved workspace that listed the dashboard later.
    localStorage.setItem(
      DESKTOP_STORE_KEY,
      JSON.stringify({
        state: {
          openTabs: [
            { id: 'students', title: 'S' },
            { id: 'dashboard', title: 'D' },
          ],
          activeTabId: 'students',
        },
        version: 0,
      }),
    );
    store = createDesktopStore();
    store.getState().closeTab('students');
    expect(ids()).toEqual(['dashboard']);
    expect(active()).toBe('dashboard');
  });
});

describe('persistence', () => {
  it('saves tabs, active tab and sidebar only, and a new store restores them with the palette closed', () => {
    store.getState().openTab('results', { params: { subjectClassId: 'sc1' } });
    store.getState().openTab('section', { title: 'Sections' });
    store.getState().setActiveTab('results');
    store.getState().toggleSidebar();
    store.getState().setCommandPaletteOpen(true);

    const item = JSON.parse(localStorage.getItem(DESKTOP_STORE_KEY)!);
    expect(item.version).toBe(0);
    expect(Object.keys(item.state).sort()).toEqual(['activeTabId', 'isSidebarExpanded', 'openTabs']);

    const again = createDesktopStore();
    expect(again.getState()).toMatchObject({
      openTabs: store.getState().openTabs,
      activeTabId: 'results',
      isSidebarExpanded: false,
      isCommandPaletteOpen: false,
    });
  });

  it.each([
    ['tabs not a list', { openTabs: 'x', activeTabId: 'students' }, ['dashboard'], 'dashboard'],
    [
      'no dashboard, duplicates, junk',
      {
        openTabs: [{ id: 'students', title: 'S' }, { id: 'students', title: 'T' }, 7, { title: 'no id' }],
        activeTabId: 'gone',
      },
      ['dashboard', 'students'],
      'dashboard',
    ],
  ])('a damaged item (%s) still gives a usable workspace', (_, state, tabs, activeId) => {
    localStorage.setItem(DESKTOP_STORE_KEY, JSON.stringify({ state, version: 0 }));
    store = createDesktopStore();
    expect(ids()).toEqual(tabs);
    expect(active()).toBe(activeId);
    expect(store.getState().openTabs[0].closable).toBe(false);
  });
});

describe('the workspace follows the session', () => {
  const teacher = { _id: 't1', name: 'Tunde', staffType: 'teacher', passwordUpdateRequired: false };
  const director = { _id: 'd1', name: 'Esther', staffType: 'director', passwordUpdateRequired: false };

  it("closes the tabs the next user's role may not open, and forgets the palette at sign-out", () => {
    authStore.setState({ user: null, isAuthenticated: false });
    const store = createDesktopStore(() => localStorage);
    const stop = followSession(store);
    authStore.setState({ user: director, isAuthenticated: true });
    for (const id of ['students', 'schoolfees', 'assessment', 'branches']) store.getState().openTab(id);
    store.getState().setPaletteSearch('fees');
    store.getState().setCommandPaletteOpen(true);
    expect(store.getState().openTabs).toHaveLength(5);

    authStore.setState({ user: null, isAuthenticated: false });
    expect(store.getState()).toMatchObject({ paletteSearch: '', isCommandPaletteOpen: false });

    authStore.setState({ user: teacher, isAuthenticated: true });
    expect(store.getState().openTabs.map((t) => t.id)).toEqual(['dashboard', 'students', 'assessment']);
    expect(store.getState().activeTabId).toBe('dashboard');

    // A teacher delegated the finance officer's role keeps the fees tab.
    stop();
    localStorage.clear();
    const again = createDesktopStore(() => localStorage);
    for (const id of ['schoolfees', 'staffs']) again.getState().openTab(id);
    authStore.setState({ user: { ...teacher, permissions: ['finance-officer'] } });
    const stopAgain = followSession(again);
    expect(again.getState().openTabs.map((t) => t.id)).toEqual(['dashboard', 'schoolfees']);
    stopAgain();
  });
});
