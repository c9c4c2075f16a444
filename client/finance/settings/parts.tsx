// Pieces the settings tabs share: a section card with its heading, the failed-load panel with its
// retry, and the state of one record read for a tab.
import { AlertTriangle, RotateCcw } from 'lucide-react';
import { useMemo, type ReactNode } from 'react';
import { Button, describeLoadError, useLatestLoad, useSyncRefresh, type LatestLoad } from '../../workspace/kit';
import { read } from './settings';
import { TEXTS } from './rules';

export function Section({
  title,
  subtitle,
  actions,
  children,
}: {
  title: string;
  subtitle?: string;
  actions?: ReactNode;
  children: ReactNode;
}) {
  return (
    <section className="rounded-2xl border border-line bg-white p-6 shadow-sm">
      <div className="mb-4 flex flex-wrap items-start justify-between gap-3">
        <div>
          <h2 className="text-lg font-semibold text-ink-dark">{title}</h2>
          {subtitle && <p className="mt-1 text-sm text-ink-muted">{subtitle}</p>}
        </div>
        {actions}
      </div>
      {children}
    </section>
  );
}

/**
 * One record of the screen: read when the screen opens, again on "Try again", and quietly when the
 * connection returns or a replay of the queue ends (a copy read offline, or a failed read, is out
 * of date then).
 */
export interface RecordLoad<T> {
  value: T | null;
  /** The record is in: forms based on it may be saved. */
  ready: boolean;
  loading: boolean;
  error: unknown;
  reload: (options?: { silent?: boolean }) => Promise<void>;
}

export function useRecord<T>(path: string, pick: (body: unknown) => T | null): RecordLoad<T> {
  const load: LatestLoad<unknown> = useLatestLoad(path, (signal) => read(path, signal));
  useSyncRefresh(() => void load.reload({ silent: true }));
  // One value per answer, so effects keyed on it run when a new answer comes, not on every render.
  const value = useMemo(() => (load.data === undefined ? null : pick(load.data)), [load.data, pick]);
  return {
    value,
    ready: load.loadedFor === path && !load.loading && !load.error && load.data !== undefined,
    loading: load.loading,
    error: load.error,
    reload: load.reload,
  };
}

/** Says that a record could not be read and offers to read it again; saving waits for it. */
export function LoadFailed({ what, error, onRetry }: { what: string; error: unknown; onRetry: () => void }) {
  if (!error) return null;
  return (
    <div
      role="alert"
      className="flex flex-wrap items-center justify-between gap-3 rounded-xl border border-red-200 bg-red-50 px-4 py-3 text-sm text-red-700"
    >
      <span className="flex items-start gap-2">
        <AlertTriangle className="mt-0.5 h-4 w-4 shrink-0" aria-hidden="true" />
        <span>{describeLoadError(error, TEXTS.loadFailed(what))} Saving is not possible until it has loaded.</span>
      </span>
      <Button icon={<RotateCcw className="h-4 w-4" aria-hidden="true" />} onClick={onRetry}>
        {TEXTS.tryAgain}
      </Button>
    </div>
  );
}
