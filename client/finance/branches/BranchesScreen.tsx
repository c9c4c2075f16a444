// Branch campuses: the school's sites, one of them the main campus, searched and paged by the
// server; adding, editing, deleting a campus and choosing the main one.
import { Building2, GraduationCap, MapPin, Pencil, Plus, RefreshCw, Star, Trash2, Users } from 'lucide-react';
import { useEffect, useMemo, useReducer } from 'react';
import { schoolStore } from '../../core/schoolStore';
import {
  askConfirm,
  Button,
  Card,
  describeLoadError,
  EmptyState,
  ErrorBanner,
  LoadingPanel,
  NotSavedOfflineBanner,
  Notice,
  OfflineDataBanner,
  PageFrame,
  PageHeader,
  Pagination,
  PendingMark,
  SearchBox,
  showMessage,
  useMayDo,
  usePagedList,
  usePendingWrites,
  type SentOrQueued,
  type WriteResult,
  iconButtonClass,
} from '../../workspace/kit';
import { BranchDialog } from './BranchDialog';
import { deleteBranch, setMainBranch } from './campuses';
import {
  addressLine,
  BRANCHES_URL,
  countOrDash,
  headline,
  isMain,
  managerName,
  orDash,
  pageParams,
  pickBranchPage,
  schoolIdOf,
  SEARCH_WAIT_MS,
  statusBadge,
  TEXTS,
  withPendingWrites,
  type BranchCampus,
  type ShownBranch,
} from './rules';
import { campusesReducer, initialCampusesState } from './state';

const BADGE_TONES = {
  green: 'bg-emerald-50 text-emerald-700',
  amber: 'bg-amber-50 text-amber-800',
  grey: 'bg-page text-ink-muted',
} as const;

const noticeOf = (result: SentOrQueued<unknown>) => (result.outcome === 'queued' ? result.notice : null);

export function BranchesScreen() {
  const [state, dispatch] = useReducer(campusesReducer, undefined, initialCampusesState);
  const { page, pageSize, query, search, dialog } = state;
  const params = useMemo(() => pageParams(page, pageSize, query), [page, pageSize, query]);
  const list = usePagedList<BranchCampus>(BRANCHES_URL, params, pickBranchPage);
  const pending = usePendingWrites('general');
  const schoolId = schoolIdOf(schoolStore((s) => s.school));
  const may = useMayDo();
  const allowed = {
    create: may('branches.create'),
    edit: may('branches.update'),
    remove: may('branches.delete'),
    setMain: may('branches.setMain'),
  };

  // The search is asked of the server once the text has held still.
  useEffect(() => {
    const timer = setTimeout(() => dispatch({ type: 'query' }), SEARCH_WAIT_MS);
    return () => clearTimeout(timer);
  }, [search]);

  // A failed load shows no campuses, only the error.
  const { error: listError, items: listItems } = list;
  const page_ = useMemo(() => (listError ? [] : listItems), [listError, listItems]);
  const cards = useMemo(
    () => withPendingWrites(page_, pending, { firstUnsearchedPage: page === 1 && query.trim() === '' }),
    [page_, pending, page, query],
  );
  const figures = headline(page_, list.total);
  const mainShown = page_.find(isMain);
  const loadError = list.error ? describeLoadError(list.error, TEXTS.failedLoad) : null;

  const { reload } = list;
  const quietReload = () => void reload({ silent: true });
  const sync = async () => {
    dispatch({ type: 'syncing', on: true });
    try {
      await reload({ silent: true });
    } finally {
      dispatch({ type: 'syncing', on: false });
    }
  };

  const rowWrite = async (branch: BranchCampus, write: () => Promise<WriteResult>) => {
    if (state.busy.has(branch._id)) return;
    dispatch({ type: 'busy', id: branch._id, on: true });
    try {
      const result = await write();
      if (result.outcome === 'refused') showMessage(result.message);
      else {
        dispatch({ type: 'notice', text: noticeOf(result) });
        quietReload();
      }
    } finally {
      dispatch({ type: 'busy', id: branch._id, on: false });
    }
  };
  const remove = (branch: BranchCampus) => {
    if (!askConfirm(TEXTS.confirmDelete(branch))) return;
    void rowWrite(branch, () => deleteBranch(branch));
  };
  const makeMain = (branch: BranchCampus) => void rowWrite(branch, () => setMainBranch(branch, mainShown));
  const actions: CardActions = {
    edit: allowed.edit ? (branch) => dispatch({ type: 'open', dialog: { kind: 'edit', branch } }) : null,
    remove: allowed.remove ? remove : null,
    makeMain: allowed.setMain ? makeMain : null,
  };

  return (
    <PageFrame>
      <div data-testid="branches-screen" className="contents">
        <PageHeader
          icon={Building2}
          title="Multi-Branch Campuses"
          subtitle="Direct oversight and campus data isolation for satellite locations."
          actions={
            <>
              <Button
                icon={<RefreshCw className={`h-4 w-4 ${state.syncing ? 'animate-spin' : ''}`} aria-hidden="true" />}
                disabled={state.syncing}
                onClick={() => {
                  dispatch({ type: 'notice', text: null });
                  void sync();
                }}
              >
                Sync Campuses
              </Button>
              {allowed.create && (
                <Button
                  tone="primary"
                  icon={<Plus className="h-4 w-4" aria-hidden="true" />}
                  onClick={() => dispatch({ type: 'open', dialog: { kind: 'add' } })}
                >
                  Add Campus Branch
                </Button>
              )}
            </>
          }
        />

        <OfflineDataBanner show={list.fromOfflineCache && !list.error} cachedAt={list.cachedAt} />
        <NotSavedOfflineBanner show={list.notSavedOffline} />
        <Notice message={state.notice} onClose={() => dispatch({ type: 'notice', text: null })} />
        <ErrorBanner message={loadError} />

        <div className="grid gap-4 md:grid-cols-3">
          <Figure label="Operating Campuses" value={String(figures.total)} line={figures.campusLine} />
          <Figure label="Network Enrollment (page)" value={figures.students} line="Students across loaded campuses" />
          <Figure label="Academic Faculty (page)" value={figures.staff} line="Teachers and administrative personnel" />
        </div>

        <Card>
          <div className="flex flex-wrap items-center gap-3 border-b border-line px-4 py-3">
            <SearchBox
              className="min-w-[16rem] flex-1"
              placeholder="Search branches by campus name, code, state, or address..."
              value={search}
              onChange={(text) => dispatch({ type: 'search', text })}
            />
            <p className="text-sm text-ink-muted" data-testid="branches-count">
              {`Showing ${page_.length} of ${list.total} campuses`}
            </p>
          </div>
          {list.loading ? (
            <LoadingPanel label={TEXTS.loading} />
          ) : cards.length === 0 ? (
            <EmptyState
              icon={Building2}
              title={TEXTS.noneFound}
              description={query.trim() ? TEXTS.noneMatch : TEXTS.noneYet}
            />
          ) : (
            <div className="grid gap-4 p-4 md:grid-cols-2 xl:grid-cols-3" data-testid="branch-cards">
              {cards.map((b) => (
                <BranchCard key={b._id} branch={b} busy={state.busy.has(b._id)} actions={actions} />
              ))}
            </div>
          )}
          <Pagination
            currentPage={page}
            totalItems={list.total}
            pageSize={pageSize}
            onPageChange={(p) => dispatch({ type: 'page', page: p })}
            onPageSizeChange={(size) => dispatch({ type: 'pageSize', pageSize: size })}
          />
        </Card>

        {dialog && (
          <BranchDialog
            branch={dialog.kind === 'edit' ? dialog.branch : undefined}
            schoolId={schoolId}
            onClose={() => dispatch({ type: 'close' })}
            onSaved={(result) => {
              dispatch({ type: 'written', notice: noticeOf(result) });
              // An added campus is read back too, so it shows (or its waiting card does).
              quietReload();
            }}
          />
        )}
      </div>
    </PageFrame>
  );
}

function Figure({ label, value, line }: { label: string; value: string; line: string }) {
  return (
    <Card className="px-5 py-4">
      <p className="text-xs font-semibold uppercase tracking-wide text-ink-muted">{label}</p>
      <p className="mt-1 text-2xl font-bold text-ink-dark">{value}</p>
      <p className="text-xs text-ink-muted">{line}</p>
    </Card>
  );
}

/** A card's actions; null for a write the signed-in role may not make (not offered). */
interface CardActions {
  edit: ((branch: BranchCampus) => void) | null;
  remove: ((branch: BranchCampus) => void) | null;
  makeMain: ((branch: BranchCampus) => void) | null;
}

function BranchCard({ branch: b, busy, actions }: { branch: ShownBranch; busy: boolean; actions: CardActions }) {
  const main = isMain(b);
  const badge = statusBadge(b);
  // A campus added offline, or being deleted, is not acted on until the server has the change.
  const settled = b.pendingKind !== 'add' && b.pendingKind !== 'delete';
  const { edit, remove, makeMain } = actions;
  return (
    <article
      data-testid="branch-card"
      aria-label={b.branchName}
      className={`flex flex-col gap-3 rounded-2xl border bg-white p-4 ${
        main ? 'border-primary ring-1 ring-primary' : 'border-line'
      } ${b.pendingKind === 'delete' ? 'opacity-60' : ''}`}
    >
      <div className="flex flex-wrap items-center gap-2">
        <span className="font-mono text-xs text-ink-muted">{b.branchCode}</span>
        <span className={`rounded-full px-2 py-0.5 text-[11px] font-semibold ${BADGE_TONES[badge.tone]}`}>
          {badge.label}
        </span>
        <PendingMark state={b.pending} reason={b.pendingReason} />
        <span className="ml-auto flex items-center gap-1">
          {main ? (
            <span className="inline-flex items-center gap-1 rounded-full bg-primary/10 px-2 py-0.5 text-[11px] font-semibold text-primary">
              <Star className="h-3 w-3" aria-hidden="true" />
              Headquarters
            </span>
          ) : (
            makeMain &&
            settled && (
              <button
                type="button"
                className="rounded-lg px-2 py-1 text-xs font-semibold text-primary hover:bg-page disabled:opacity-40"
                title="Set as Main Campus"
                disabled={busy}
                onClick={() => makeMain(b)}
              >
                Make Main
              </button>
            )
          )}
          {edit && settled && (
            <button
              type="button"
              className={iconButtonClass}
              title="Edit Branch"
              aria-label="Edit Branch"
              onClick={() => edit(b)}
            >
              <Pencil className="h-4 w-4" aria-hidden="true" />
            </button>
          )}
          {!main && remove && settled && (
            <button
              type="button"
              className={iconButtonClass}
              title="Delete Branch"
              aria-label="Delete Branch"
              disabled={busy}
              onClick={() => remove(b)}
            >
              <Trash2 className="h-4 w-4 text-red-600" aria-hidden="true" />
            </button>
          )}
        </span>
      </div>
      <div>
        <h3 className="font-semibold text-ink-dark">{b.branchName}</h3>
        <p className="flex items-start gap-1 text-sm text-ink-muted">
          <MapPin className="mt-0.5 h-3.5 w-3.5 shrink-0" aria-hidden="true" />
          {addressLine(b)}
        </p>
      </div>
      <dl className="grid grid-cols-[auto_1fr] gap-x-3 gap-y-1 text-sm">
        <dt className="text-ink-muted">Head of School:</dt>
        <dd className="text-ink-dark">{managerName(b)}</dd>
        <dt className="text-ink-muted">Telephone:</dt>
        <dd className="text-ink-dark">{orDash(b.phoneNumber)}</dd>
        <dt className="text-ink-muted">Official Email:</dt>
        <dd className="break-all text-ink-dark">{orDash(b.email)}</dd>
      </dl>
      <div className="grid grid-cols-2 gap-2 text-sm">
        <div className="rounded-xl bg-page px-3 py-2">
          <p className="flex items-center gap-1 text-xs text-ink-muted">
            <GraduationCap className="h-3.5 w-3.5" aria-hidden="true" />
            Enrolled Students
          </p>
          <p className="font-semibold text-ink-dark">{countOrDash(b.studentCount)}</p>
        </div>
        <div className="rounded-xl bg-page px-3 py-2">
          <p className="flex items-center gap-1 text-xs text-ink-muted">
            <Users className="h-3.5 w-3.5" aria-hidden="true" />
            Staff Count
          </p>
          <p className="font-semibold text-ink-dark">{countOrDash(b.staffCount)}</p>
        </div>
      </div>
      <div className="mt-auto border-t border-line pt-3 text-sm">
        {main ? (
          <span className="font-semibold text-primary">Main Campus Context</span>
        ) : (
          makeMain &&
          settled && (
            <button
              type="button"
              className="font-semibold text-primary hover:underline disabled:opacity-40"
              disabled={busy}
              onClick={() => makeMain(b)}
            >
              Set as Dashboard Context
            </button>
          )
        )}
      </div>
    </article>
  );
}
