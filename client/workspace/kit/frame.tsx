// Presentational frame of every screen: page column, header card, panels, and the loading,
// empty, error and offline states.
import { AlertTriangle, CloudOff, Inbox, Loader2, RefreshCw, type LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import { formatDateTime } from './dates';

/** The padded, centred column that holds a screen. */
export function PageFrame({ children, className = '' }: { children: ReactNode; className?: string }) {
  return <div className={`mx-auto flex w-full max-w-7xl flex-col gap-5 p-6 ${className}`}>{children}</div>;
}

export interface PageHeaderProps {
  icon: LucideIcon;
  title: string;
  /** Shown beside the title, e.g. "42 Total". */
  badge?: ReactNode;
  subtitle?: string;
  /** A count carried by the icon (unread notices); nothing when 0. The title's badge says it in words. */
  iconCount?: number;
  /** Buttons on the right. */
  actions?: ReactNode;
}

/** A white card with the screen's icon, title, optional badge and subtitle, and its actions. */
export function PageHeader({ icon: Icon, title, badge, subtitle, iconCount, actions }: PageHeaderProps) {
  return (
    <header className="flex flex-wrap items-center justify-between gap-4 rounded-2xl border border-line bg-white px-6 py-5 shadow-sm">
      <div className="flex min-w-0 items-center gap-4">
        <span className="relative flex h-12 w-12 shrink-0 items-center justify-center rounded-xl bg-primary/10 text-primary">
          <Icon className="h-6 w-6" aria-hidden="true" />
          {iconCount !== undefined && iconCount > 0 && (
            <span
              aria-hidden="true"
              className="absolute -right-1.5 -top-1.5 min-w-[1.25rem] rounded-full bg-red-600 px-1 text-center text-[11px] font-bold leading-5 text-white"
            >
              {iconCount > 99 ? '99+' : iconCount}
            </span>
          )}
        </span>
        <div className="min-w-0">
          <div className="flex flex-wrap items-center gap-2">
            <h1 className="truncate text-xl font-bold text-ink-dark">{title}</h1>
            {badge !== undefined && badge !== null && (
              <span className="rounded-full bg-secondary/10 px-2.5 py-0.5 text-xs font-semibold text-secondary">
                {badge}
              </span>
            )}
          </div>
          {subtitle && <p className="mt-0.5 text-sm text-ink-muted">{subtitle}</p>}
        </div>
      </div>
      {actions && <div className="flex flex-wrap items-center gap-2">{actions}</div>}
    </header>
  );
}

/** The look of a small button holding only an icon. */
export const iconButtonClass =
  'rounded-lg p-1.5 text-ink-muted transition-colors hover:bg-page hover:text-primary disabled:cursor-not-allowed disabled:opacity-40';

export interface IconButtonProps {
  /** Its tooltip and accessible name ("Edit Staff Member"). */
  label: string;
  onClick: () => void;
  disabled?: boolean;
  /** The icon. */
  children: ReactNode;
}

/** A small button holding only an icon, named by its tooltip (a row's or card's action). */
export function IconButton({ label, onClick, disabled = false, children }: IconButtonProps) {
  return (
    <button
      type="button"
      className={iconButtonClass}
      title={label}
      aria-label={label}
      disabled={disabled}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

export interface RefreshButtonProps {
  /** Its tooltip and accessible name ("Refresh staff"). */
  label: string;
  onClick: () => void;
  /** The icon turns while a read runs. */
  spinning?: boolean;
  disabled?: boolean;
}

/** The header's refresh icon. */
export function RefreshButton({ label, onClick, spinning = false, disabled = false }: RefreshButtonProps) {
  return (
    <IconButton label={label} onClick={onClick} disabled={disabled}>
      <RefreshCw className={`h-5 w-5 ${spinning ? 'animate-spin' : ''}`} aria-hidden="true" />
    </IconButton>
  );
}

/** A white rounded panel. */
export function Card({ children, className = '' }: { children: ReactNode; className?: string }) {
  return <section className={`rounded-2xl border border-line bg-white shadow-sm ${className}`}>{children}</section>;
}

/** A spinner with a label. */
export function LoadingPanel({ label = 'Loading…' }: { label?: string }) {
  return (
    <div role="status" className="flex flex-col items-center justify-center gap-3 py-16 text-sm text-ink-muted">
      <Loader2 className="h-7 w-7 animate-spin text-primary" aria-hidden="true" />
      <span>{label}</span>
    </div>
  );
}

export interface EmptyStateProps {
  icon?: LucideIcon;
  title: string;
  description?: string;
}

/** Centred icon, title and optional description for a list with nothing to show. */
export function EmptyState({ icon: Icon = Inbox, title, description }: EmptyStateProps) {
  return (
    <div className="flex flex-col items-center justify-center gap-2 px-6 py-14 text-center">
      <Icon className="h-10 w-10 text-ink-muted" aria-hidden="true" />
      <p className="text-base font-semibold text-ink-dark">{title}</p>
      {description && <p className="max-w-md text-sm text-ink-muted">{description}</p>}
    </div>
  );
}

/** A red banner; renders nothing when the text is empty. */
export function ErrorBanner({ message }: { message?: string | null }) {
  if (!message) return null;
  return (
    <div
      role="alert"
      className="flex items-start gap-3 rounded-xl border border-red-200 bg-red-50 px-4 py-3 text-sm text-red-700"
    >
      <AlertTriangle className="mt-0.5 h-4 w-4 shrink-0" aria-hidden="true" />
      <p className="min-w-0 break-words">{message}</p>
    </div>
  );
}

/** The banner's sentence, for a copy saved at `cachedAt` (or at an unknown time). */
export function offlineDataText(cachedAt?: string | null): string {
  const when = cachedAt ? `at ${formatDateTime(cachedAt)}` : 'earlier';
  return `You're offline. Showing data saved ${when}; changes sync when you're back online.`;
}

export interface OfflineDataBannerProps {
  /** The `_fromOfflineCache` mark of the answer shown. */
  show: boolean;
  /** Its `_cachedAt` mark. */
  cachedAt?: string | null;
}

/** The amber banner of data that may be out of date. */
function OfflineBanner({ text }: { text: string }) {
  return (
    <div
      role="status"
      className="flex items-start gap-3 rounded-xl border border-amber-200 bg-amber-50 px-4 py-3 text-sm text-amber-800"
    >
      <CloudOff className="mt-0.5 h-4 w-4 shrink-0" aria-hidden="true" />
      <p>{text}</p>
    </div>
  );
}

/** Amber banner over data served from the offline copy. */
export function OfflineDataBanner({ show, cachedAt }: OfflineDataBannerProps) {
  return show ? <OfflineBanner text={offlineDataText(cachedAt)} /> : null;
}

/** What a screen shows instead of data it was given from another query's offline copy. */
export const NOT_SAVED_OFFLINE_TEXT =
  'This view was not saved for offline use. Connect to the internet to load it; saving is unavailable until then.';

/** Amber banner for a view whose own data is not in the offline copy. */
export function NotSavedOfflineBanner({ show }: { show: boolean }) {
  return show ? <OfflineBanner text={NOT_SAVED_OFFLINE_TEXT} /> : null;
}

/** A green notice with a close button (successes and queued writes). */
export function Notice({ message, onClose }: { message?: string | null; onClose?: () => void }) {
  if (!message) return null;
  return (
    <div
      role="status"
      className="flex items-start justify-between gap-3 rounded-xl border border-emerald-200 bg-emerald-50 px-4 py-3 text-sm text-emerald-800"
    >
      <p className="min-w-0 break-words">{message}</p>
      {onClose && (
        <button
          type="button"
          className="shrink-0 rounded px-1 font-semibold hover:bg-emerald-100"
          aria-label="Dismiss notice"
          onClick={onClose}
        >
          ×
        </button>
      )}
    </div>
  );
}
