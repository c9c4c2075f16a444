import { Bell, Building2, RefreshCw, Wifi, WifiOff } from 'lucide-react';
import { useState } from 'react';
import { authStore } from '../../core/authStore';
import { mutationQueue } from '../../core/mutationQueue';
import { schoolStore } from '../../core/schoolStore';
import { Logo } from '../Logo';
import { desktopStore, mayOpenTab } from '../desktopStore';
import { AccountMenu } from './AccountMenu';
import { periodText, useMayDo } from '../kit';
import { askScreen } from './screenActions';
import { headerSchoolName } from './status';
import { manualSync } from './sync';

const iconButton =
  'relative flex h-9 w-9 items-center justify-center rounded-xl text-ink transition-colors hover:bg-page disabled:cursor-wait disabled:opacity-60';

export function WorkspaceHeader() {
  const userSchool = authStore((s) => s.user?.school);
  const school = schoolStore((s) => s.school);
  const session = periodText(schoolStore((s) => s.currentSession));
  const term = periodText(schoolStore((s) => s.currentTerm));
  const offline = schoolStore((s) => s.isOfflineMode);
  const lastSync = schoolStore((s) => s.lastSyncTime);
  const queued = mutationQueue((s) => s.mutations.length);
  const openTab = desktopStore((s) => s.openTab);
  const togglePalette = desktopStore((s) => s.toggleCommandPalette);
  const [syncing, setSyncing] = useState(false);
  const user = authStore((s) => s.user);
  const may = useMayDo();

  const sync = async () => {
    if (syncing) return;
    setSyncing(true);
    try {
      await manualSync();
    } catch (err) {
      console.error('Manual sync error:', err);
    } finally {
      setSyncing(false);
    }
  };

  const schoolName = headerSchoolName(userSchool, school);
  return (
    <header className="relative z-30 flex h-14 shrink-0 items-center gap-4 border-b border-line bg-white px-4">
      <button
        type="button"
        aria-label="Open the dashboard"
        className="shrink-0 rounded-lg"
        onClick={() => openTab('dashboard')}
      >
        <Logo alt="" className="h-7 w-auto" />
      </button>
      <div className="flex min-w-[120px] max-w-[230px] shrink items-center gap-2 border-l border-line pl-4">
        <Building2 className="h-5 w-5 shrink-0 text-secondary" aria-hidden="true" />
        <div className="min-w-0 leading-tight">
          <p data-testid="header-school" className="truncate text-sm font-semibold text-ink-dark">
            {schoolName}
          </p>
          {(session || term) && (
            <p className="truncate text-xs text-ink-muted">{[session, term].filter(Boolean).join(' • ')}</p>
          )}
        </div>
      </div>

      <button
        type="button"
        aria-keyshortcuts="Control+K"
        className="mx-auto hidden min-w-[120px] max-w-sm flex-1 items-center justify-between rounded-xl border border-line bg-page px-3 py-1.5 text-sm text-ink-muted hover:border-secondary/40 md:flex"
        onClick={togglePalette}
      >
        <span className="truncate">Search students, classes, records...</span>
        <kbd
          aria-hidden="true"
          className="ml-2 rounded-md border border-line bg-white px-1.5 py-0.5 font-sans text-[11px] text-ink"
        >
          Ctrl K
        </kbd>
      </button>

      <div className="ml-auto flex shrink-0 items-center gap-2">
        {/* From 1280 pixels: below that the search field keeps room for its text. */}
        <div className="hidden items-center gap-2 xl:flex">
          {may('students.create') && (
            <button
              type="button"
              className="rounded-xl bg-primary px-3 py-1.5 text-xs font-semibold text-white hover:bg-primary-hover"
              onClick={() => askScreen('students', 'enroll')}
            >
              + Student
            </button>
          )}
          {mayOpenTab(user, 'schoolfees') && (
            <button
              type="button"
              className="rounded-xl border border-line px-3 py-1.5 text-xs font-semibold text-ink hover:bg-page"
              onClick={() => openTab('schoolfees')}
            >
              + Fee Payment
            </button>
          )}
        </div>

        {offline ? (
          <span
            data-testid="connection-badge"
            title="Working offline — changes queued"
            className="flex items-center gap-1.5 rounded-full border border-amber-200 bg-amber-50 px-2.5 py-1 text-xs font-semibold text-amber-700"
          >
            <WifiOff className="h-3.5 w-3.5" aria-hidden="true" />
            <span className="hidden sm:inline">Offline Mode</span>
            {queued > 0 && <span className="rounded-full bg-amber-700 px-1.5 text-[10px] text-white">{queued}</span>}
          </span>
        ) : (
          <span
            data-testid="connection-badge"
            title="Connected to the school server"
            className="flex items-center gap-1.5 rounded-full border border-emerald-200 bg-emerald-50 px-2.5 py-1 text-xs font-semibold text-emerald-700"
          >
            <span className="h-2 w-2 animate-pulse rounded-full bg-emerald-500" aria-hidden="true" />
            <Wifi className="h-3.5 w-3.5" aria-hidden="true" />
            <span className="hidden sm:inline">Connected</span>
          </span>
        )}

        <button
          type="button"
          className={iconButton}
          title={`Sync with the school server (Last: ${lastSync ?? 'Pending'})`}
          aria-label={`Sync with the school server (Last: ${lastSync ?? 'Pending'})`}
          disabled={syncing}
          onClick={() => void sync()}
        >
          <RefreshCw className={`h-4 w-4 ${syncing ? 'animate-spin' : ''}`} aria-hidden="true" />
          {queued > 0 && (
            <span className="absolute right-1.5 top-1.5 h-2 w-2 rounded-full bg-amber-500" aria-hidden="true" />
          )}
        </button>
        <button
          type="button"
          className={iconButton}
          title="Campus Notifications"
          aria-label="Campus Notifications"
          onClick={() => openTab('notifications', { title: 'Notifications' })}
        >
          <Bell className="h-4 w-4" aria-hidden="true" />
        </button>
        <AccountMenu />
      </div>
    </header>
  );
}
