import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nativeFetch } from '../native/http';
import { API_BASE_URL, UNREACHABLE_TEXT } from '../apiClient';
import { installFakeHost, removeFakeHost, unreachable, type Route, type SentRequest } from '../apiClient/fakeHost';
import { offlineCache } from '../offlineCache';
import { createSchoolStore, initialDashboardOverview, initialSchoolData, schoolStore } from './index';

vi.mock('../native/http', () => ({ nativeFetch: vi.fn() }));

let route: Route;
let sent: SentRequest[];

beforeEach(async () => {
  localStorage.clear();
  route = () => unreachable();
  sent = installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, (r) => route(r));
  schoolStore.setState(initialSchoolData());
  await offlineCache.clearAll();
});
afterEach(() => removeFakeHost());

const state = () => schoolStore.getState();

describe('setters', () => {
  it.each([
    [3, 3],
    ['3', 3],
    [2, 2],
    [4, 2],
    [null, 2],
    [undefined, 2],
    ['three', 2],
    [[3], 2],
  ])('setNoOfCa(%j) gives %i', (value, expected) => {
    state().setNoOfCa(value);
    expect(state().noOfCa).toBe(expected);
  });

  it('setAcademicPeriod sets both together', () => {
    state().setAcademicPeriod('2025/2026', 'First Term');
    expect(state()).toMatchObject({ currentSession: '2025/2026', currentTerm: 'First Term' });
  });

  it("isOfflineMode starts from the web view's network flag", () => {
    localStorage.clear();
    const onLine = vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false);
    expect(createSchoolStore().getState().isOfflineMode).toBe(true);
    localStorage.clear();
    onLine.mockReturnValue(true);
    expect(createSchoolStore().getState().isOfflineMode).toBe(false);
  });
});

describe('refreshAcademicPeriod', () => {
  it("takes the server's period, and keeps the one it has when only an older offline copy answers", async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    state().setAcademicPeriod('2025/2026', 'First Term');
    route = () => ({ status: 200, body: { data: { session: '2026/2027', term: 'Second Term', termId: 't2' } } });
    await expect(state().refreshAcademicPeriod()).resolves.toBe(true);
    expect(state()).toMatchObject({ currentSession: '2026/2027', currentTerm: 'Second Term' });

    // The answer above is now the offline copy; a later read that cannot reach the server gets it.
    state().setAcademicPeriod('2027/2028', 'Third Term');
    route = () => unreachable();
    await expect(state().refreshAcademicPeriod()).resolves.toBe(false);
    expect(state()).toMatchObject({ currentSession: '2027/2028', currentTerm: 'Third Term' });

    route = () => ({ status: 404, body: { message: 'No academic session has been set up yet.' } });
    await expect(state().refreshAcademicPeriod()).resolves.toBe(false);
    expect(state().currentSession).toBe('2027/2028');
    expect(warn).toHaveBeenCalled();
  });
});

describe('fetchSettings', () => {
  it('takes noOfCa from /school-settings (data.data first) and stops there', async () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => undefined);
    route = (r) => ({ status: 200, body: r.path === '/school-settings' ? { data: { noOfCa: '3', grading: [] } } : {} });
    await expect(state().fetchSettings()).resolves.toBe(3);
    expect(state()).toMatchObject({ noOfCa: 3, schoolSettings: { noOfCa: '3', grading: [] } });
    expect(log).toHaveBeenCalledWith('[schoolStore] Loaded school settings: noOfCa = 3');
    expect(sent.map((r) => r.path)).toEqual(['/school-settings']);
  });

  it('a settings payload without noOfCa sets 2, even when it was 3', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    state().setNoOfCa(3);
    route = () => ({ status: 200, body: { data: { schoolName: 'x' } } });
    await expect(state().fetchSettings()).resolves.toBe(2);
    expect(state().noOfCa).toBe(2);
  });

  it.each([
    ['a list', { data: [{ noOfCa: 3 }, { term: '2nd' }] }, [{ noOfCa: 3 }, { term: '2nd' }]],
    ['a single record', { data: { noOfCa: 3 } }, [{ noOfCa: 3 }]],
  ])(
    '/school-settings refused: warning, then /exam-settings as %s, noOfCa unchanged',
    async (_name, body, expected) => {
      const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
      state().setNoOfCa(3);
      route = (r) =>
        r.path === '/school-settings' ? { status: 404, body: { message: 'none' } } : { status: 200, body };
      await expect(state().fetchSettings()).resolves.toBe(3);
      expect(state()).toMatchObject({ noOfCa: 3, examSettings: expected, schoolSettings: null });
      expect(warn).toHaveBeenCalledTimes(1);
      expect(warn.mock.calls[0][0]).toBe('[schoolStore] Could not load /school-settings, trying /exam-settings:');
    },
  );

  it('both unreachable and not cached: two warnings, nothing changes', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await expect(state().fetchSettings()).resolves.toBe(2);
    expect(warn.mock.calls.map((c) => c[0])).toEqual([
      '[schoolStore] Could not load /school-settings, trying /exam-settings:',
      '[schoolStore] Could not load /exam-settings:',
    ]);
    expect(state()).toMatchObject({ noOfCa: 2, schoolSettings: null, examSettings: null });
  });

  it('offline, the cached settings answer', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    offlineCache.put('/school-settings:{}', { data: { noOfCa: 3 } }, '/school-settings');
    await expect(state().fetchSettings()).resolves.toBe(3);
  });
});

describe('fetchDashboardOverview', () => {
  const overview = { summary: { totalStudents: 120 }, analytics: { classDistribution: [{ c: 1 }] } };

  it('sets the figures from data.data and clears the loading flag', async () => {
    route = () => ({ status: 200, body: { data: overview } });
    const loading = state().fetchDashboardOverview();
    expect(state()).toMatchObject({ isDashboardLoading: true, dashboardLoadError: null });
    await loading;
    expect(state()).toMatchObject({ dashboardOverview: overview, isDashboardLoading: false, dashboardLoadError: null });
  });

  it('figures read again unchanged keep the record shown, so its readers do not render again', async () => {
    route = () => ({ status: 200, body: { data: overview } });
    await state().fetchDashboardOverview();
    const shown = state().dashboardOverview;
    const readers = vi.fn();
    const stop = schoolStore.subscribe((s, before) => {
      if (s.dashboardOverview !== before.dashboardOverview) readers();
    });
    try {
      await state().fetchDashboardOverview();
      expect(state().dashboardOverview).toBe(shown);
      expect(readers).not.toHaveBeenCalled();

      const changed = { ...overview, summary: { totalStudents: 121 } };
      route = () => ({ status: 200, body: { data: changed } });
      await state().fetchDashboardOverview();
      expect(state().dashboardOverview).toEqual(changed);
      // The unchanged part is still the record shown before.
      expect(state().dashboardOverview!.analytics).toBe(shown!.analytics);
      expect(readers).toHaveBeenCalledTimes(1);
    } finally {
      stop();
    }
  });

  it('an answer without the inner data leaves the figures unchanged', async () => {
    route = () => ({ status: 200, body: { summary: { totalStudents: 9 } } });
    await state().fetchDashboardOverview();
    expect(state().dashboardOverview).toEqual(initialDashboardOverview());
  });

  it.each([
    ["the server's message", () => ({ status: 403, body: { message: 'Not allowed' } }), 'Not allowed'],
    [
      'the fallback for an answer without a reason',
      () => ({ status: 500, body: 'oops' }),
      'Failed to load dashboard overview.',
    ],
    [
      'plain words for the network failure',
      () => unreachable('Could not connect to 127.0.0.1: Connection refused'),
      UNREACHABLE_TEXT,
    ],
  ])('a failure keeps %s in dashboardLoadError', async (_name, answer, expected) => {
    route = answer;
    await state().fetchDashboardOverview();
    expect(state()).toMatchObject({ dashboardLoadError: expected, isDashboardLoading: false });
    expect(state().dashboardOverview).toEqual(initialDashboardOverview());
  });
});

describe('incrementStudentCount', () => {
  it.each([
    [true, 11, 8],
    [false, 11, 7],
  ])('active=%s: total %i, active %i, other figures unchanged', (active, total, activeCount) => {
    const base = initialDashboardOverview();
    state().setDashboardOverview({
      ...base,
      summary: { ...base.summary, totalStudents: 10, activeStudents: 7, totalStaffs: 4 },
    });
    state().incrementStudentCount(active);
    expect(state().dashboardOverview!.summary).toEqual({
      ...base.summary,
      totalStudents: total,
      activeStudents: activeCount,
      totalStaffs: 4,
    });
  });

  it('defaults to an active student', () => {
    state().incrementStudentCount();
    expect(state().dashboardOverview!.summary).toMatchObject({ totalStudents: 1, activeStudents: 1 });
  });

  it('with the overview missing nothing changes', () => {
    state().setDashboardOverview(null);
    state().incrementStudentCount();
    expect(state().dashboardOverview).toBeNull();
  });
});
