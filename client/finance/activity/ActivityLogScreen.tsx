// The school's audit trail: who did what, where and when, read a page at a time from the server
// (which filters by module and status); the search narrows the page received.
import { History, RefreshCw } from 'lucide-react';
import { useMemo, useReducer } from 'react';
import {
  Button,
  Card,
  describeLoadError,
  EmptyState,
  ErrorBanner,
  filterSelectClass,
  LoadingPanel,
  NotSavedOfflineBanner,
  OfflineDataBanner,
  PageFrame,
  PageHeader,
  Pagination,
  SearchBox,
  usePagedList,
} from '../../workspace/kit';
import {
  ALL,
  groupByDay,
  isSuccess,
  LOGS_URL,
  matchesSearch,
  moduleBadge,
  moduleOption,
  MODULES,
  pageParams,
  pickLogPage,
  staffName,
  staffType,
  START_PAGE_SIZE,
  STATUSES,
  TEXTS,
  timeOf,
  type ActivityLogEntry,
  type BadgeTone,
  type LogFilters,
} from './rules';

const TONES: Record<BadgeTone, string> = {
  indigo: 'bg-indigo-50 text-indigo-700',
  green: 'bg-emerald-50 text-emerald-700',
  blue: 'bg-blue-50 text-blue-700',
  purple: 'bg-purple-50 text-purple-700',
  grey: 'bg-page text-ink-muted',
};

interface LogState extends LogFilters {
  search: string;
  page: number;
  pageSize: number;
}

type LogAction =
  | { type: 'search'; text: string }
  /** A filter or the page size changed: back to page 1. */
  | { type: 'filter'; change: Partial<LogFilters> & { pageSize?: number } }
  | { type: 'page'; page: number };

function logReducer(state: LogState, action: LogAction): LogState {
  switch (action.type) {
    case 'search':
      return { ...state, search: action.text };
    case 'filter':
      return { ...state, ...action.change, page: 1 };
    case 'page':
      return { ...state, page: action.page };
  }
}

const initial: LogState = { search: '', module: ALL, status: ALL, page: 1, pageSize: START_PAGE_SIZE };

export function ActivityLogScreen() {
  const [state, dispatch] = useReducer(logReducer, initial);
  const { page, pageSize, module, status, search } = state;
  const params = useMemo(() => pageParams(page, pageSize, { module, status }), [page, pageSize, module, status]);
  const list = usePagedList<ActivityLogEntry>(LOGS_URL, params, pickLogPage);
  const { items, error } = list;
  const kept = useMemo(() => (error ? [] : items.filter((e) => matchesSearch(e, search))), [items, error, search]);
  const groups = useMemo(() => groupByDay(kept, new Date()), [kept]);
  const loadError = error ? describeLoadError(error, TEXTS.failedLoad) : null;

  return (
    <PageFrame>
      <div data-testid="activity-log-screen" className="contents">
        <PageHeader
          icon={History}
          title="School Audit & Activity Logs"
          subtitle="Chronological security audit trail of staff actions and system events"
          actions={
            <Button
              icon={<RefreshCw className="h-4 w-4" aria-hidden="true" />}
              disabled={list.loading}
              onClick={() => void list.reload({ silent: true })}
            >
              Refresh Audit
            </Button>
          }
        />
        <OfflineDataBanner show={list.fromOfflineCache && !error} cachedAt={list.cachedAt} />
        <NotSavedOfflineBanner show={list.notSavedOffline} />
        <ErrorBanner message={loadError} />

        <Card>
          <div className="flex flex-wrap items-center gap-3 border-b border-line px-4 py-3">
            <SearchBox
              className="min-w-[14rem] flex-1"
              placeholder={TEXTS.searchHint}
              value={search}
              onChange={(text) => dispatch({ type: 'search', text })}
            />
            <select
              className={filterSelectClass}
              aria-label="Module"
              value={module}
              onChange={(e) => dispatch({ type: 'filter', change: { module: e.target.value } })}
            >
              <option value={ALL}>All Modules</option>
              {MODULES.map((m) => (
                <option key={m} value={m}>
                  {moduleOption(m)}
                </option>
              ))}
            </select>
            <select
              className={filterSelectClass}
              aria-label="Status"
              value={status}
              onChange={(e) => dispatch({ type: 'filter', change: { status: e.target.value } })}
            >
              {STATUSES.map(([value, label]) => (
                <option key={value} value={value}>
                  {label}
                </option>
              ))}
            </select>
            <p className="text-sm font-semibold text-ink-dark" data-testid="activity-count">
              {`${list.total} Recorded Activities`}
            </p>
          </div>

          {list.loading ? (
            <LoadingPanel label={TEXTS.loading} />
          ) : kept.length === 0 ? (
            <EmptyState icon={History} title={TEXTS.noMatch} description={TEXTS.noMatchHint} />
          ) : (
            <div className="flex flex-col gap-4 p-4" data-testid="activity-groups">
              {groups.map((g) => (
                <section key={g.heading} aria-label={g.heading}>
                  <h3 className="mb-2 text-xs font-semibold uppercase tracking-wide text-ink-muted">{g.heading}</h3>
                  <ul className="divide-y divide-line rounded-xl border border-line">
                    {g.entries.map((e) => (
                      <EntryLine key={e._id} entry={e} />
                    ))}
                  </ul>
                </section>
              ))}
            </div>
          )}
          <Pagination
            currentPage={page}
            totalItems={list.total}
            pageSize={pageSize}
            onPageChange={(p) => dispatch({ type: 'page', page: p })}
            onPageSizeChange={(size) => dispatch({ type: 'filter', change: { pageSize: size } })}
          />
        </Card>
      </div>
    </PageFrame>
  );
}

function EntryLine({ entry: e }: { entry: ActivityLogEntry }) {
  const badge = moduleBadge(e.module);
  const role = staffType(e);
  const ok = isSuccess(e);
  return (
    <li className="flex items-start gap-3 px-4 py-3" data-testid="activity-entry">
      <div className="min-w-0 flex-1">
        <p className="flex flex-wrap items-center gap-2">
          <span className={`rounded-full px-2 py-0.5 text-[11px] font-semibold ${TONES[badge.tone]}`}>
            {badge.label}
          </span>
          <span className="font-semibold text-ink-dark">{e.action}</span>
        </p>
        <p className="mt-0.5 text-sm text-ink">{e.details}</p>
        <p className="mt-0.5 text-xs text-ink-muted">
          {staffName(e)}
          {role && (
            <>
              {' ('}
              <b>{role}</b>
              {')'}
            </>
          )}
          {` • ${timeOf(e.createdAt)}`}
        </p>
      </div>
      <span className={`text-xs font-bold uppercase ${ok ? 'text-emerald-700' : 'text-red-700'}`}>
        {(e.status ?? '').toUpperCase()}
      </span>
    </li>
  );
}
