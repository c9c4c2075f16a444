import { Construction } from 'lucide-react';
import { Component, Suspense, useEffect, useReducer, type ComponentType, type ErrorInfo, type ReactNode } from 'react';
import { DashboardScreen } from '../dashboard/DashboardScreen';
import { desktopStore } from '../desktopStore';
import { EmptyState, ErrorBanner, LoadingPanel, PageFrame, type ScreenProps } from '../kit';
import { screenNames, screenOf, type ScreenKey } from './screens';

type Screen = ComponentType<ScreenProps>;

// Screens not in this version yet: the sidebar marks their entries as coming.
const coming = new Set<ScreenKey>();

/** Whether the tab's screen is in this version (false: its placeholder panel shows). */
export const isScreenBuilt = (tabId: string): boolean => !coming.has(screenOf(tabId));

function PlainPanel({ title }: { title: string }) {
  return (
    <PageFrame>
      <div className="rounded-2xl border border-line bg-white">
        <EmptyState icon={Construction} title={title} description="This screen is not available in this version yet." />
      </div>
    </PageFrame>
  );
}

/** A screen that has not landed yet: a plain panel naming it. */
function placeholder(key: ScreenKey): Screen {
  coming.add(key);
  const Placeholder = () => <PlainPanel title={screenNames[key]} />;
  return Placeholder;
}

/** Automation builds only: a tab whose screen is a plain panel, the floor a benchmark sets a screen's tab beside. */
export const PLAIN_PANEL_TAB = 'bench_plain_panel';
const BenchPanel = () => <PlainPanel title="Plain panel" />;

/**
 * A screen module loaded on demand, by its path. Until the file exists the glob finds nothing and
 * the placeholder stands in; the screen replaces it in the build that contains the file.
 *
 * Not React.lazy: a lazy screen suspends its first open, and React then holds the arrived screen
 * back until 300 ms after the loading panel appeared (its reveal throttling). This shows the panel
 * itself and the screen in the render after its code arrives.
 */
function onDemand(
  key: ScreenKey,
  modules: Record<string, () => Promise<Record<string, unknown>>>,
  exportName: string,
): Screen {
  const load = Object.values(modules)[0];
  if (!load) return placeholder(key);
  let loaded: ComponentType<ScreenProps> | undefined;
  let failure: { error: unknown } | undefined;
  let arriving: Promise<void> | undefined;
  const fetchCode = () =>
    (arriving ??= load().then(
      (module) => {
        loaded = module[exportName] as ComponentType<ScreenProps>;
      },
      (error: unknown) => {
        failure = { error };
      },
    ));
  function OnDemandScreen(props: ScreenProps) {
    const [, arrived] = useReducer((n: number) => n + 1, 0);
    // Asked for in the first render, as a lazy component would, so the code is on its way at once.
    if (!loaded && !failure) void fetchCode();
    useEffect(() => {
      if (loaded || failure) return;
      let shown = true;
      void fetchCode().then(() => shown && arrived());
      return () => {
        shown = false;
      };
    }, []);
    // The screen's boundary shows a load that failed, as for any other fault of the screen.
    if (failure) throw failure.error;
    if (!loaded) return <LoadingPanel />;
    const Loaded = loaded;
    return <Loaded {...props} />;
  }
  return OnDemandScreen;
}

const screens: Record<ScreenKey, Screen> = {
  dashboard: DashboardScreen,
  students: onDemand(
    'students',
    import.meta.glob<Record<string, unknown>>('../../people/students/StudentsScreen.tsx'),
    'StudentsScreen',
  ),
  fees: onDemand('fees', import.meta.glob<Record<string, unknown>>('../../finance/fees/FeesScreen.tsx'), 'FeesScreen'),
  results: onDemand(
    'results',
    import.meta.glob<Record<string, unknown>>('../../academics/results/ResultsScreen.tsx'),
    'ResultsScreen',
  ),
  staffs: onDemand(
    'staffs',
    import.meta.glob<Record<string, unknown>>('../../people/staff/StaffScreen.tsx'),
    'StaffScreen',
  ),
  classes: onDemand(
    'classes',
    import.meta.glob<Record<string, unknown>>('../../academics/classes/ClassesScreen.tsx'),
    'ClassesScreen',
  ),
  subjects: onDemand(
    'subjects',
    import.meta.glob<Record<string, unknown>>('../../academics/subjects/SubjectsScreen.tsx'),
    'SubjectsScreen',
  ),
  timetable: onDemand(
    'timetable',
    import.meta.glob<Record<string, unknown>>('../../academics/timetable/TimetableScreen.tsx'),
    'TimetableScreen',
  ),
  expenses: onDemand(
    'expenses',
    import.meta.glob<Record<string, unknown>>('../../finance/expenses/ExpensesScreen.tsx'),
    'ExpensesScreen',
  ),
  branches: onDemand(
    'branches',
    import.meta.glob<Record<string, unknown>>('../../finance/branches/BranchesScreen.tsx'),
    'BranchesScreen',
  ),
  periods: onDemand(
    'periods',
    import.meta.glob<Record<string, unknown>>('../../academics/periods/AcademicPeriodsScreen.tsx'),
    'AcademicPeriodsScreen',
  ),
  admission: onDemand(
    'admission',
    import.meta.glob<Record<string, unknown>>('../../people/admissions/AdmissionsScreen.tsx'),
    'AdmissionsScreen',
  ),
  complain: onDemand(
    'complain',
    import.meta.glob<Record<string, unknown>>('../../people/complaints/ComplaintsScreen.tsx'),
    'ComplaintsScreen',
  ),
  activity_log: onDemand(
    'activity_log',
    import.meta.glob<Record<string, unknown>>('../../finance/activity/ActivityLogScreen.tsx'),
    'ActivityLogScreen',
  ),
  notifications: onDemand(
    'notifications',
    import.meta.glob<Record<string, unknown>>('../../finance/notifications/NotificationsScreen.tsx'),
    'NotificationsScreen',
  ),
  settings: onDemand(
    'settings',
    import.meta.glob<Record<string, unknown>>('../../finance/settings/SettingsScreen.tsx'),
    'SettingsScreen',
  ),
  attendance: onDemand(
    'attendance',
    import.meta.glob<Record<string, unknown>>('../../academics/attendance/AttendanceScreen.tsx'),
    'AttendanceScreen',
  ),
  inventory: onDemand(
    'inventory',
    import.meta.glob<Record<string, unknown>>('../../finance/inventory/InventoryScreen.tsx'),
    'InventoryScreen',
  ),
  calendar: onDemand(
    'calendar',
    import.meta.glob<Record<string, unknown>>('../../academics/calendar/CalendarScreen.tsx'),
    'CalendarScreen',
  ),
};

/** A screen that throws shows a message in its own area; the chrome and other tabs keep working. */
class ScreenBoundary extends Component<{ children: ReactNode; reopened: number }, { failed: boolean }> {
  state = { failed: false };
  static getDerivedStateFromError() {
    return { failed: true };
  }
  // Its sidebar entry chosen again: the screen is made afresh, as the message promises.
  componentDidUpdate(previous: { reopened: number }) {
    if (this.state.failed && previous.reopened !== this.props.reopened) this.setState({ failed: false });
  }
  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error('[ScreenRouter] A screen failed:', error, info.componentStack);
  }
  render() {
    if (this.state.failed) {
      return (
        <PageFrame>
          <ErrorBanner message="This screen stopped because of an error. Open it again from the sidebar; your other tabs are unaffected." />
        </PageFrame>
      );
    }
    return this.props.children;
  }
}

/** The active tab's screen; created when its tab becomes active, discarded when another screen's does. */
export function ScreenRouter() {
  const activeTabId = desktopStore((s) => s.activeTabId);
  const params = desktopStore((s) => s.openTabs.find((t) => t.id === s.activeTabId)?.params);
  const openTab = desktopStore((s) => s.openTab);
  const reopened = desktopStore((s) => s.reopened);
  const key = screenOf(activeTabId);
  const Screen = __ZENLORA_AUTOMATION__ && activeTabId === PLAIN_PANEL_TAB ? BenchPanel : screens[key];
  return (
    <ScreenBoundary key={key} reopened={reopened}>
      <Suspense fallback={<LoadingPanel />}>
        <Screen tabId={activeTabId} params={params} openTab={openTab} />
      </Suspense>
    </ScreenBoundary>
  );
}
