// The staff directory: the school's employees as cards, searched, filtered and paged here; new
// members (one or a spreadsheet), edits, account status and password resets, each offered only
// where the server lets the signed-in member make it.
import { Download, Eye, KeyRound, Pencil, Power, Upload, UserPlus, Users } from 'lucide-react';
import { memo, useEffect, useMemo, useReducer, useRef } from 'react';
import { authStore } from '../../core/authStore';
import { schoolStore } from '../../core/schoolStore';
import {
  askConfirm,
  Button,
  Card,
  describeLoadError,
  EmptyState,
  ErrorBanner,
  exportSpreadsheet,
  filterSelectClass,
  IconButton,
  LoadingPanel,
  NotSavedOfflineBanner,
  Notice,
  OfflineDataBanner,
  pageCount,
  PageFrame,
  PageHeader,
  pageSlice,
  Pagination,
  PendingMark,
  RefreshButton,
  SearchBox,
  showMessage,
  useMayDo,
  usePendingWrites,
  useWholeList,
  type SentOrQueued,
} from '../../workspace/kit';
import { BulkImportDialog } from './BulkImportDialog';
import { resetStaffPassword, toggleStaffStatus } from './directory';
import { AccountStatus, StaffInitials } from './parts';
import { ProfileDialog } from './ProfileDialog';
import {
  addedNotice,
  ALL,
  assignedSubjects,
  cardGates,
  EXPORT_COLUMNS,
  EXPORT_FILE,
  EXPORT_SHEET,
  exportRow,
  filterStaff,
  importedNotice,
  isActive,
  isPendingAdd,
  nextStatus,
  pickStaff,
  ROLE_FILTER,
  roleLabel,
  STAFF_LIST,
  staffName,
  TEXTS,
  withPendingStaff,
  type ShownStaff,
  type StaffRecord,
} from './rules';
import { StaffFormDialog } from './StaffFormDialog';
import { PAGE_SIZES, initialStaffState, staffReducer } from './state';

/** The queued notice of a write that waits; a sent one says `sent`. */
const noticeOf = (result: SentOrQueued<unknown>, sent: string | null = null) =>
  result.outcome === 'queued' ? result.notice : sent;

/** What a card's buttons do; each is offered only where the card's gates allow it. */
interface CardActions {
  profile: (m: StaffRecord) => void;
  edit: (m: StaffRecord) => void;
  reset: (m: StaffRecord) => void;
  toggle: (m: StaffRecord) => void;
}

export function StaffScreen() {
  const list = useWholeList<StaffRecord>(STAFF_LIST.url, STAFF_LIST.params, pickStaff);
  const [state, dispatch] = useReducer(staffReducer, undefined, initialStaffState);
  const { filters, page, pageSize, dialog, notice, busy } = state;
  const user = authStore((s) => s.user);
  const pending = usePendingWrites('general');
  const members = useMemo(() => withPendingStaff(list.items, pending), [list.items, pending]);
  const filtered = useMemo(() => filterStaff(members, filters), [members, filters]);
  // The page is kept when the filters change; a list grown shorter shows its last page.
  const shownPage = Math.min(page, pageCount(filtered.length, pageSize));
  const cards = pageSlice(filtered, shownPage, pageSize);
  const loadError = list.error ? describeLoadError(list.error, TEXTS.failedLoad) : null;

  const { reload } = list;
  const silentReload = () => void reload({ silent: true });

  const may = useMayDo();
  const allowed = {
    create: may('staff.create'),
    bulk: may('staff.bulkCreate'),
    edit: may('staff.update'),
    reset: may('staff.resetPassword'),
    status: may('staff.setStatus'),
  };

  const toggle = async (member: StaffRecord) => {
    if (busy.has(member._id)) return;
    if (!askConfirm(TEXTS.confirmToggle(member))) return;
    dispatch({ type: 'busy', id: member._id, on: true });
    try {
      const result = await toggleStaffStatus(member);
      if (result.outcome === 'refused') showMessage(result.message);
      else {
        dispatch({ type: 'statusSet', id: member._id, status: nextStatus(member), notice: noticeOf(result) });
        silentReload();
      }
    } finally {
      dispatch({ type: 'busy', id: member._id, on: false });
    }
  };

  const resetPassword = async (member: StaffRecord) => {
    if (busy.has(member._id)) return;
    if (schoolStore.getState().isOfflineMode) {
      showMessage(TEXTS.resetNeedsNetwork);
      return;
    }
    if (!askConfirm(TEXTS.confirmReset(member))) return;
    dispatch({ type: 'busy', id: member._id, on: true });
    try {
      const result = await resetStaffPassword(member);
      if (result.outcome === 'refused') showMessage(result.message);
      // The new password replaces the profile on screen, so only one dialog holds the focus.
      else dispatch({ type: 'written', notice: result.notice });
    } finally {
      dispatch({ type: 'busy', id: member._id, on: false });
    }
  };

  // The cards get one stable set of actions, so a keystroke re-renders only the cards that change.
  const latest = useRef({ toggle, resetPassword });
  useEffect(() => {
    latest.current = { toggle, resetPassword };
  });
  const actions = useMemo<CardActions>(
    () => ({
      profile: (member) => dispatch({ type: 'open', dialog: { kind: 'profile', member } }),
      edit: (member) => dispatch({ type: 'open', dialog: { kind: 'edit', member } }),
      reset: (member) => void latest.current.resetPassword(member),
      toggle: (member) => void latest.current.toggle(member),
    }),
    [],
  );
  const gateMay = useMemo(
    () => ({ edit: allowed.edit, reset: allowed.reset, status: allowed.status }),
    [allowed.edit, allowed.reset, allowed.status],
  );

  const exportDirectory = async () => {
    if (state.exporting) return;
    dispatch({ type: 'exporting', on: true });
    try {
      await exportSpreadsheet(filtered.map(exportRow), EXPORT_COLUMNS, EXPORT_SHEET, EXPORT_FILE);
    } catch {
      showMessage(TEXTS.failedExport);
    } finally {
      dispatch({ type: 'exporting', on: false });
    }
  };

  const profileGates = dialog?.kind === 'profile' ? cardGates(user, dialog.member, gateMay) : null;
  const profileUnsent = dialog?.kind === 'profile' && isPendingAdd(dialog.member);

  return (
    <PageFrame>
      <div data-testid="staff-screen" className="contents">
        <PageHeader
          icon={Users}
          title="Staff & Faculty Directory"
          badge={`${members.length} Personnel`}
          subtitle="Teaching faculty, department heads, bursary accounts, and administrative officers"
          actions={
            <>
              <RefreshButton
                label="Refresh staff"
                onClick={() => {
                  dispatch({ type: 'notice', text: null });
                  silentReload();
                }}
              />
              <Button
                icon={<Download className="h-4 w-4" aria-hidden="true" />}
                busy={state.exporting}
                onClick={() => void exportDirectory()}
              >
                Export XLSX
              </Button>
              {allowed.bulk && (
                <Button
                  icon={<Upload className="h-4 w-4" aria-hidden="true" />}
                  onClick={() => dispatch({ type: 'open', dialog: { kind: 'bulk' } })}
                >
                  Bulk Upload
                </Button>
              )}
              {allowed.create && (
                <Button
                  tone="primary"
                  icon={<UserPlus className="h-4 w-4" aria-hidden="true" />}
                  onClick={() => dispatch({ type: 'open', dialog: { kind: 'add' } })}
                >
                  Add Staff Member
                </Button>
              )}
            </>
          }
        />

        <OfflineDataBanner show={list.fromOfflineCache} cachedAt={list.cachedAt} />
        <NotSavedOfflineBanner show={list.notSavedOffline} />
        <ErrorBanner message={loadError} />
        <Notice message={notice} onClose={() => dispatch({ type: 'notice', text: null })} />

        <Card>
          <div className="flex flex-wrap items-center gap-3 border-b border-line px-4 py-3">
            <SearchBox
              className="min-w-[10rem] flex-1"
              placeholder="Search by name, email, or subject..."
              value={filters.search}
              onChange={(search) => dispatch({ type: 'filter', change: { search } })}
            />
            <label className="flex items-center gap-2 text-sm font-medium text-ink">
              Role Filter:
              <select
                className={filterSelectClass}
                value={filters.role}
                onChange={(e) => dispatch({ type: 'filter', change: { role: e.target.value } })}
              >
                <option value={ALL}>All Roles</option>
                {ROLE_FILTER.map((r) => (
                  <option key={r} value={r}>
                    {roleLabel(r)}
                  </option>
                ))}
              </select>
            </label>
          </div>

          {list.loading ? (
            <LoadingPanel label="Loading staff directory…" />
          ) : (
            <>
              {cards.length === 0 ? (
                <EmptyState icon={Users} title={TEXTS.noStaff} description={TEXTS.noStaffHint} />
              ) : (
                <ul className="grid gap-4 p-4 md:grid-cols-2 xl:grid-cols-3" data-testid="staff-cards">
                  {cards.map((m) => (
                    <StaffCard
                      key={m._id}
                      member={m}
                      busy={busy.has(m._id)}
                      {...cardGates(user, m, gateMay)}
                      actions={actions}
                    />
                  ))}
                </ul>
              )}
              <Pagination
                currentPage={shownPage}
                totalItems={filtered.length}
                pageSize={pageSize}
                pageSizeOptions={PAGE_SIZES}
                onPageChange={(p) => dispatch({ type: 'page', page: p })}
                onPageSizeChange={(size) => dispatch({ type: 'pageSize', pageSize: size })}
              />
            </>
          )}
        </Card>

        {dialog?.kind === 'add' && (
          <StaffFormDialog
            user={user}
            onClose={() => dispatch({ type: 'close' })}
            onSaved={(result, form) => {
              const sent =
                result.outcome === 'sent'
                  ? addedNotice(result.body, result.details.length > 0, form.email.trim())
                  : null;
              dispatch({ type: 'written', notice: noticeOf(result, sent) });
              silentReload();
            }}
          />
        )}
        {dialog?.kind === 'edit' && (
          <StaffFormDialog
            user={user}
            member={dialog.member}
            lockRole={dialog.member._id === user?._id}
            onClose={() => dispatch({ type: 'close' })}
            onSaved={(result) => {
              dispatch({ type: 'written', notice: noticeOf(result) });
              silentReload();
            }}
          />
        )}
        {dialog?.kind === 'profile' && profileGates && (
          <ProfileDialog
            member={dialog.member}
            resetting={busy.has(dialog.member._id)}
            onReset={profileGates.reset && !profileUnsent ? () => void resetPassword(dialog.member) : undefined}
            onEdit={
              profileGates.edit && !profileUnsent
                ? () => dispatch({ type: 'open', dialog: { kind: 'edit', member: dialog.member } })
                : undefined
            }
            onClose={() => dispatch({ type: 'close' })}
          />
        )}
        {dialog?.kind === 'bulk' && (
          <BulkImportDialog
            user={user}
            onClose={() => dispatch({ type: 'close' })}
            onImported={(result) => {
              const sent = result.outcome === 'sent' ? importedNotice(result.body, result.details.length > 0) : null;
              dispatch({ type: 'written', notice: noticeOf(result, sent) });
              silentReload();
            }}
          />
        )}
      </div>
    </PageFrame>
  );
}

const StaffCard = memo(function StaffCard({
  member: m,
  busy,
  edit,
  reset,
  toggle,
  actions,
}: {
  member: ShownStaff;
  busy: boolean;
  edit: boolean;
  reset: boolean;
  toggle: boolean;
  actions: CardActions;
}) {
  // Added offline: nothing to act on at the server until the write is through.
  const unsent = isPendingAdd(m);
  const subjects = assignedSubjects(m);
  const name = staffName(m);
  return (
    <li
      className="flex flex-col gap-3 rounded-2xl border border-line bg-white p-4 shadow-sm"
      data-testid="staff-card"
      aria-label={name}
    >
      <div className="flex items-start gap-3">
        <StaffInitials member={m} />
        <div className="min-w-0 flex-1">
          <p className="flex flex-wrap items-center gap-2 font-semibold text-ink-dark">
            <span className="break-words">{name}</span>
            <PendingMark state={m.pending} reason={m.pendingReason} />
          </p>
          <div className="mt-1 flex flex-wrap items-center gap-2">
            <span className="text-[11px] font-bold uppercase tracking-wide text-secondary">{m.staffType}</span>
            <AccountStatus status={m.status} />
          </div>
        </div>
      </div>
      <div className="space-y-1 text-sm text-ink">
        <p className="truncate" title={m.email || undefined}>
          {m.email || 'No email'}
        </p>
        <p>{m.phoneNumber}</p>
        <p className="text-ink-muted">
          <span className="font-medium text-ink">Subjects:</span> {subjects.join(', ') || 'General'}
        </p>
      </div>
      <div className="mt-auto flex flex-wrap gap-1 border-t border-line pt-3">
        <IconButton label="View Full Profile" onClick={() => actions.profile(m)}>
          <Eye className="h-4 w-4" aria-hidden="true" />
        </IconButton>
        {edit && (
          <IconButton label="Edit Staff Member" disabled={unsent} onClick={() => actions.edit(m)}>
            <Pencil className="h-4 w-4" aria-hidden="true" />
          </IconButton>
        )}
        {reset && (
          <IconButton label="Reset Password" disabled={busy || unsent} onClick={() => actions.reset(m)}>
            <KeyRound className="h-4 w-4" aria-hidden="true" />
          </IconButton>
        )}
        {toggle && (
          <IconButton label="Toggle Active Status" disabled={busy || unsent} onClick={() => actions.toggle(m)}>
            <Power className={`h-4 w-4 ${isActive(m) ? 'text-red-600' : 'text-emerald-600'}`} aria-hidden="true" />
          </IconButton>
        )}
      </div>
    </li>
  );
});
