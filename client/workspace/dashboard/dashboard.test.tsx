import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { authStore } from '../../core/authStore';
import { mutationQueue, type QueuedMutation } from '../../core/mutationQueue';
import { initialDashboardOverview, schoolStore, type DashboardOverview } from '../../core/schoolStore';
import { desktopStore, initialDesktopState } from '../desktopStore';
import { formatNaira } from '../kit';
import { DashboardScreen } from './DashboardScreen';
import { classShares } from './overview';

vi.mock('../../core/sync', () => ({ syncDown: vi.fn(async () => true) }));

const overview = (totalStudents: number, classes: Array<[string, number]>): DashboardOverview => {
  const o = initialDashboardOverview();
  o.summary.totalStudents = totalStudents;
  o.analytics.classDistribution = classes.map(([classCode, n]) => ({ classCode, totalStudents: n }));
  return o;
};

const pending = (n: number) =>
  Array.from({ length: n }, (_, i): QueuedMutation => ({
    localId: `m${i}`,
    feature: 'students',
    operation: 'CREATE',
    method: 'POST',
    path: '/student/create',
    createdAt: '',
    status: 'PENDING',
  }));

describe('class distribution', () => {
  it('caps a bar at 100 % when the summary counts no students, and lists only the first six in server order', () => {
    expect(classShares(overview(0, [['JSS1', 5]]))).toEqual([{ classCode: 'JSS1', totalStudents: 5, percent: 100 }]);
    const eight = overview(
      80,
      Array.from({ length: 8 }, (_, i): [string, number] => [`C${i}`, 10]),
    );
    expect(classShares(eight).map((s) => [s.classCode, s.percent])).toEqual(
      [0, 1, 2, 3, 4, 5].map((i) => [`C${i}`, 12.5]),
    );
    expect(classShares(null)).toEqual([]);
  });
});

describe('DashboardScreen', () => {
  const fetchDashboardOverview = vi.fn(async () => {});
  beforeEach(() => {
    desktopStore.setState(initialDesktopState());
    authStore.setState({
      user: { _id: 'u', name: 'Ngozi Okafor', staffType: 'principal', passwordUpdateRequired: false },
    });
    schoolStore.setState({
      school: null,
      currentSession: null,
      currentTerm: null,
      isOfflineMode: false,
      lastSyncTime: null,
      dashboardLoadError: null,
      dashboardOverview: { ...overview(1, []), summary: { ...overview(1, []).summary, totalFeesGenerated: 1500000 } },
      fetchDashboardOverview,
    });
    mutationQueue.setState({ mutations: [] });
  });
  afterEach(cleanup);

  it('asks for the figures on creation and shows them with the fallbacks for unknown school and period', () => {
    render(<DashboardScreen />);
    expect(fetchDashboardOverview).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId('dashboard-welcome').textContent).toBe('Welcome back, Ngozi Okafor');
    expect(screen.getByText('Zenlora Institution • Academic Session: 2025/2026 (1st Term)')).toBeTruthy();
    expect(screen.getByText(formatNaira(1500000))).toBeTruthy();
    expect(screen.getByText('No class distribution data available.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: /School Fees Generated/ }));
    expect(desktopStore.getState().openTabs.at(-1)).toMatchObject({ id: 'schoolfees', title: 'School Fees Billing' });
  });

  it("shows a teacher no figure or shortcut of a screen the teacher's role may not open", () => {
    authStore.setState({ user: { _id: 't', name: 'Tunde', staffType: 'teacher', passwordUpdateRequired: false } });
    render(<DashboardScreen />);
    const cards = screen.getByTestId('summary-cards').textContent ?? '';
    expect(cards).toContain('Total Students');
    expect(cards).not.toMatch(/Fees|Expenses|Staff/);
    expect(screen.queryByText(formatNaira(1500000))).toBeNull();
    expect(screen.queryByRole('button', { name: /School Fees/ })).toBeNull();
    expect(screen.getByRole('button', { name: /Exams & Assessment/ })).toBeTruthy();
  });

  it.each([
    [1, '1 Pending Action Queued'],
    [2, '2 Pending Actions Queued'],
  ])('offline with %i queued writes shows the badge %s', (n, badge) => {
    schoolStore.setState({ isOfflineMode: true });
    mutationQueue.setState({ mutations: pending(n) });
    render(<DashboardScreen />);
    expect(screen.getByTestId('offline-banner').textContent).toContain(badge);
    expect(screen.getByTestId('offline-banner').textContent).toContain('Last synced: N/A');
    expect(screen.getByTestId('pending-sync').textContent).toBe(`${n} Pending Sync`);
  });
});
