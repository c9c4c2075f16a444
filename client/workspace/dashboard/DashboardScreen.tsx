import { Award, CreditCard, GraduationCap, RefreshCw, Users, Wallet, WifiOff, type LucideIcon } from 'lucide-react';
import { useEffect, useState } from 'react';
import { apiClient } from '../../core/apiClient';
import { authStore } from '../../core/authStore';
import { mutationQueue } from '../../core/mutationQueue';
import { schoolStore } from '../../core/schoolStore';
import { syncDown } from '../../core/sync';

import { desktopStore, mayOpenTab } from '../desktopStore';
import { Card, ErrorBanner, formatCount, formatNaira, PageFrame, pendingActionsBadge, periodText } from '../kit';
import { classShares, summaryOf } from './overview';

interface SummaryCardProps {
  title: string;
  figure: string;
  badge?: string;
  caption: string;
  icon: LucideIcon;
  tone: string;
  onOpen: () => void;
}

function SummaryCard({ title, figure, badge, caption, icon: Icon, tone, onOpen }: SummaryCardProps) {
  return (
    <button
      type="button"
      className="flex flex-col gap-3 rounded-2xl border border-line bg-white p-5 text-left shadow-sm transition hover:-translate-y-0.5 hover:shadow-md"
      onClick={onOpen}
    >
      <div className="flex items-center justify-between">
        <span className="text-sm font-semibold text-ink">{title}</span>
        <span className={`flex h-10 w-10 items-center justify-center rounded-xl ${tone}`}>
          <Icon className="h-5 w-5" aria-hidden="true" />
        </span>
      </div>
      <div className="flex items-end gap-2">
        <span className="text-2xl font-bold text-ink-dark">{figure}</span>
        {badge && (
          <span className="mb-1 rounded-full bg-emerald-50 px-2 py-0.5 text-[11px] font-semibold text-emerald-700">
            {badge}
          </span>
        )}
      </div>
      <span className="text-xs text-ink-muted">{caption}</span>
    </button>
  );
}

function QuickButton({
  title,
  caption,
  icon: Icon,
  onOpen,
}: {
  title: string;
  caption: string;
  icon: LucideIcon;
  onOpen: () => void;
}) {
  return (
    <button
      type="button"
      className="flex w-full items-center gap-3 rounded-xl border border-line px-4 py-3 text-left hover:border-secondary/40 hover:bg-page"
      onClick={onOpen}
    >
      <span className="flex h-9 w-9 items-center justify-center rounded-lg bg-primary/10 text-primary">
        <Icon className="h-4 w-4" aria-hidden="true" />
      </span>
      <span className="min-w-0">
        <span className="block text-sm font-semibold text-ink-dark">{title}</span>
        <span className="block text-xs text-ink-muted">{caption}</span>
      </span>
    </button>
  );
}

// Promises only what the program does offline: the saved records are shown, and the students
// directory's changes wait on this computer until the server can be reached.
export const OFFLINE_BANNER_TEXT =
  'The application is currently operating offline. You can keep reviewing the records saved on this computer and keep admitting and editing students. Those changes wait on this computer and are sent to the school server when the connection returns.';

export function DashboardScreen() {
  const name = authStore((s) => s.user?.name);
  const staffType = authStore((s) => s.user?.staffType);
  const user = authStore((s) => s.user);
  // A figure or shortcut shows only to a role that may open its screen: a teacher is not shown
  // the school's fee and expense totals.
  const mayOpen = (tab: string) => mayOpenTab(user, tab);
  const school = schoolStore((s) => s.school);
  const overview = schoolStore((s) => s.dashboardOverview);
  const session = periodText(schoolStore((s) => s.currentSession));
  const term = periodText(schoolStore((s) => s.currentTerm));
  const lastSync = schoolStore((s) => s.lastSyncTime);
  const offline = schoolStore((s) => s.isOfflineMode);
  const loadError = schoolStore((s) => s.dashboardLoadError);
  const queued = mutationQueue((s) => s.mutations.length);
  const openTab = desktopStore((s) => s.openTab);
  const [syncing, setSyncing] = useState(false);

  // Each time the dashboard tab becomes active the figures are asked for afresh.
  useEffect(() => {
    void schoolStore.getState().fetchDashboardOverview();
  }, []);

  const syncNow = async () => {
    setSyncing(true);
    try {
      await mutationQueue.getState().processQueue(apiClient);
      await syncDown();
      await schoolStore.getState().fetchDashboardOverview();
    } catch (err) {
      console.error('[Dashboard] Sync failed:', err);
    } finally {
      setSyncing(false);
    }
  };

  const summary = summaryOf(overview);
  const shares = classShares(overview);
  const schoolName =
    typeof school?.schoolName === 'string' && school.schoolName ? school.schoolName : 'Zenlora Institution';

  return (
    <PageFrame>
      <section className="flex flex-wrap items-center justify-between gap-4 rounded-2xl bg-primary p-6 text-white shadow-sm">
        <div className="min-w-0">
          <div className="flex flex-wrap items-center gap-3">
            <h1
              data-testid="dashboard-welcome"
              className="text-2xl font-bold"
            >{`Welcome back, ${name || 'School Administrator'}`}</h1>
            <span className="rounded-full bg-white/20 px-3 py-0.5 text-xs font-semibold capitalize">
              {staffType || 'Director'}
            </span>
          </div>
          <p className="mt-1 text-sm text-white/85">
            {`${schoolName} • Academic Session: ${session || '2025/2026'} (${term || '1st Term'})`}
          </p>
        </div>
        <button
          type="button"
          className="flex items-center gap-2 rounded-xl bg-white px-4 py-2 text-sm font-semibold text-primary shadow-sm hover:bg-white/90 disabled:cursor-wait disabled:opacity-80"
          disabled={syncing}
          onClick={() => void syncNow()}
        >
          <RefreshCw className={`h-4 w-4 ${syncing ? 'animate-spin' : ''}`} aria-hidden="true" />
          {syncing ? 'Syncing...' : 'Sync Now'}
        </button>
      </section>

      {offline ? (
        <div
          data-testid="offline-banner"
          role="status"
          className="flex flex-wrap items-start justify-between gap-3 rounded-2xl border border-amber-200 bg-amber-50 px-5 py-4 text-amber-800"
        >
          <div className="flex min-w-0 gap-3">
            <WifiOff className="mt-0.5 h-5 w-5 shrink-0" aria-hidden="true" />
            <div className="min-w-0">
              <p className="font-semibold">Offline Mode Active (Local Cache Fallback)</p>
              <p className="mt-1 text-sm">{OFFLINE_BANNER_TEXT}</p>
            </div>
          </div>
          <div className="flex shrink-0 flex-col items-end gap-1 text-xs">
            {queued > 0 && (
              <span className="rounded-full bg-amber-700 px-2.5 py-0.5 font-semibold text-white">
                {pendingActionsBadge(queued)}
              </span>
            )}
            <span>{`Last synced: ${lastSync ?? 'N/A'}`}</span>
          </div>
        </div>
      ) : (
        <div
          data-testid="online-banner"
          className="flex flex-wrap items-center justify-between gap-3 rounded-2xl border border-emerald-200 bg-emerald-50 px-5 py-3 text-sm text-emerald-800"
        >
          <span className="flex min-w-0 items-center gap-2">
            <span className="h-2 w-2 shrink-0 animate-pulse rounded-full bg-emerald-500" aria-hidden="true" />
            <span className="truncate font-medium">Live Sync Active: Connected to the school server</span>
          </span>
          <span className="text-xs">{`Last updated: ${lastSync ?? 'Recently'}`}</span>
        </div>
      )}

      <ErrorBanner message={loadError} />

      <div data-testid="summary-cards" className="grid grid-cols-2 gap-4 xl:grid-cols-4">
        <SummaryCard
          title="Total Students"
          figure={formatCount(summary.totalStudents)}
          badge={`${formatCount(summary.activeStudents)} Active`}
          caption="Enrolled across all classes"
          icon={GraduationCap}
          tone="bg-primary/10 text-primary"
          onOpen={() => openTab('students')}
        />
        {mayOpen('staffs') && (
          <SummaryCard
            title="Teaching & Admin Staff"
            figure={formatCount(summary.totalStaffs)}
            badge={`${formatCount(summary.activeStaffs)} Active`}
            caption="Faculty and staff members"
            icon={Users}
            tone="bg-secondary/10 text-secondary"
            onOpen={() => openTab('staffs')}
          />
        )}
        {mayOpen('schoolfees') && (
          <SummaryCard
            title="School Fees Generated"
            figure={formatNaira(summary.totalFeesGenerated)}
            caption="Current session collections"
            icon={CreditCard}
            tone="bg-emerald-50 text-emerald-700"
            onOpen={() => openTab('schoolfees')}
          />
        )}
        {mayOpen('expenses') && (
          <SummaryCard
            title="Total School Expenses"
            figure={formatNaira(summary.totalExpenses)}
            caption="Operational disbursements"
            icon={Wallet}
            tone="bg-amber-50 text-amber-700"
            onOpen={() => openTab('expenses')}
          />
        )}
      </div>

      <div className="grid grid-cols-1 gap-4 lg:grid-cols-3">
        <Card className="p-5 lg:col-span-2">
          <div className="flex items-start justify-between gap-3">
            <div>
              <h2 className="text-base font-bold text-ink-dark">Student Distribution By Class</h2>
              <p className="text-xs text-ink-muted">Enrollment counts per class &amp; stream</p>
            </div>
            <button
              type="button"
              className="flex items-center gap-1 text-xs font-semibold text-primary hover:underline"
              onClick={() => openTab('classes')}
            >
              View Classes →
            </button>
          </div>
          {shares.length === 0 ? (
            <div className="py-10 text-center">
              <p className="text-sm font-semibold text-ink">No class distribution data available.</p>
              <p className="mt-1 text-xs text-ink-muted">Data will appear after initial synchronization with server.</p>
            </div>
          ) : (
            <ul data-testid="class-distribution" className="mt-4 space-y-3">
              {shares.map((share, i) => (
                <li key={`${share.classCode}-${i}`}>
                  <div className="flex justify-between text-sm">
                    <span className="font-semibold text-ink-dark">{share.classCode}</span>
                    <span className="text-ink-muted">{`${formatCount(share.totalStudents)} students`}</span>
                  </div>
                  <div
                    className="mt-1 h-2 overflow-hidden rounded-full bg-page"
                    role="meter"
                    aria-label={`${share.classCode} share of students`}
                    aria-valuemin={0}
                    aria-valuemax={100}
                    aria-valuenow={Math.round(share.percent)}
                  >
                    <div className="h-full rounded-full bg-secondary" style={{ width: `${share.percent}%` }} />
                  </div>
                </li>
              ))}
            </ul>
          )}
        </Card>

        <Card className="flex flex-col p-5">
          <div className="flex items-center justify-between">
            <h2 className="text-base font-bold text-ink-dark">Quick Operations</h2>
            <span className="rounded-full bg-secondary/10 px-2 py-0.5 text-[11px] font-semibold text-secondary">
              Desktop Tools
            </span>
          </div>
          <div className="mt-4 space-y-2">
            <QuickButton
              title="Student Directory"
              caption="Search, enroll & view profiles"
              icon={GraduationCap}
              onOpen={() => openTab('students')}
            />
            {mayOpen('schoolfees') && (
              <QuickButton
                title="School Fees"
                caption="Record cash / bank payments"
                icon={CreditCard}
                onOpen={() => openTab('schoolfees')}
              />
            )}
            {mayOpen('results') && (
              <QuickButton
                title="Exams & Assessment"
                caption="Record marks & compute results"
                icon={Award}
                onOpen={() => openTab('results')}
              />
            )}
          </div>
          <div className="mt-auto flex items-center justify-between border-t border-line pt-3 text-xs">
            <span className="text-ink-muted">Offline Actions:</span>
            <span
              data-testid="pending-sync"
              className={`font-semibold ${queued > 0 ? 'text-amber-700' : 'text-emerald-700'}`}
            >
              {`${queued} Pending Sync`}
            </span>
          </div>
        </Card>
      </div>
    </PageFrame>
  );
}
