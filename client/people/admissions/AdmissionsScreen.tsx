// Applications and admissions: the school's application windows (cycles), opened, closed and
// reopened here; each cycle's applicants read whole, searched and filtered; the candidate's dossier
// with its decision; and the provisional offer letter, printed on one A4 page.
import { Eye, FileText, GraduationCap, Plus } from 'lucide-react';
import { useEffect, useMemo, useReducer } from 'react';
import { schoolStore } from '../../core/schoolStore';
import {
  Button,
  Card,
  currentPeriodChoice,
  describeLoadError,
  EmptyState,
  ErrorBanner,
  IncompleteListError,
  LoadingPanel,
  nairaSign,
  NotSavedOfflineBanner,
  Notice,
  OfflineDataBanner,
  pageCount,
  PageFrame,
  PageHeader,
  PARTIAL_LIST_TEXT,
  PendingMark,
  pageSlice,
  Pagination,
  pickSessionList,
  SearchBox,
  SESSIONS_READ,
  showMessage,
  TableHead,
  useMayDo,
  usePendingWrites,
  useWholeList,
  ViewSwitch,
  type SentOrQueued,
  RefreshButton,
} from '../../workspace/kit';
import { DeclineDialog } from './DeclineDialog';
import { DossierDialog } from './DossierDialog';
import { toggleCycle } from './intake';
import { NewCycleDialog } from './NewCycleDialog';
import { OfferLetterDialog } from './OfferLetter';
import { ApplicationBadge, PaymentWord } from './parts';
import {
  APPLICANTS_URL,
  applicantsOf,
  applicantsParams,
  applicantsWithPending,
  applicationsText,
  cycleToggle,
  CYCLES_LIST,
  cyclesWithPending,
  filterApplicants,
  isAdmissionsWrite,
  isApproved,
  isOpen,
  periodDays,
  pickCycles,
  sessionName,
  STATUS_FILTERS,
  TEXTS,
  type Applicant,
  type ShownApplicant,
  type ShownCycle,
} from './rules';
import { admissionsReducer, initialAdmissionsState, type View } from './state';

const CYCLE_COLUMNS = [
  'Cycle Title',
  'Academic Session',
  'Application Fee',
  'Active Period',
  'Applications',
  'Portal Status',
  'Action',
];
const APPLICANT_COLUMNS = [
  'Tracking ID',
  'Candidate Full Name',
  'Applied Class',
  'Parent / Guardian',
  'Payment',
  'Status',
  'Actions',
];

/** The queued notice of a write that waits; a sent one says nothing. */
const noticeOf = (result: SentOrQueued<unknown>) => (result.outcome === 'queued' ? result.notice : null);

export function AdmissionsScreen() {
  const [state, dispatch] = useReducer(admissionsReducer, undefined, initialAdmissionsState);
  const { view, cycleId, filters, paging, dialog, notice, busyCycles } = state;
  const may = useMayDo();

  const cyclesList = useWholeList(CYCLES_LIST.url, CYCLES_LIST.params, pickCycles);
  const sessionsList = useWholeList(SESSIONS_READ.url, SESSIONS_READ.params, pickSessionList);
  const params = useMemo(() => (cycleId ? applicantsParams(cycleId) : null), [cycleId]);
  const pickApplicants = useMemo(() => applicantsOf(cycleId ?? ''), [cycleId]);
  const applicantsList = useWholeList(APPLICANTS_URL, params, pickApplicants);

  const pendingAll = usePendingWrites('general');
  const pending = useMemo(() => pendingAll.filter(isAdmissionsWrite), [pendingAll]);
  const sessions = sessionsList.items;
  const cycles = useMemo(
    () => cyclesWithPending(cyclesList.items, pending, sessions),
    [cyclesList.items, pending, sessions],
  );
  // Shown only while they are this cycle's: a late answer for the cycle left is never shown here.
  const ours = cycleId !== null && applicantsList.loadedFor === applicantsList.currentKey;
  const applicants = useMemo(
    () => applicantsWithPending(ours ? applicantsList.items : [], pending),
    [ours, applicantsList.items, pending],
  );
  const selected = cycles.find((c) => c._id === cycleId);

  // The new cycle's session is the school's current one (else the first) until the user picks another.
  const currentSession = schoolStore((s) => s.currentSession);
  const firstSession =
    currentPeriodChoice(sessions, [], { session: currentSession, term: null }).sessionId || sessions[0]?._id;
  useEffect(() => dispatch({ type: 'sessions', firstId: firstSession }), [firstSession]);

  const cycleError = cyclesList.error ? describeLoadError(cyclesList.error, TEXTS.failedLoadCycles) : null;
  // A failed applicant read shows an empty list, except a list that came back only in part.
  const applicantsPartial = applicantsList.error instanceof IncompleteListError;

  const refreshing = cyclesList.loading || applicantsList.loading;
  const refresh = () => {
    dispatch({ type: 'notice', text: null });
    if (cycleId) void applicantsList.reload();
    else void cyclesList.reload({ silent: true });
  };
  const reloadCycles = () => void cyclesList.reload({ silent: true });
  const reloadApplicants = () => void applicantsList.reload({ silent: true });

  const changeCycle = async (cycle: ShownCycle) => {
    if (busyCycles.has(cycle._id)) return;
    dispatch({ type: 'cycleBusy', id: cycle._id, on: true });
    try {
      const result = await toggleCycle(cycle);
      if (result.outcome === 'refused') showMessage(result.message);
      else dispatch({ type: 'notice', text: noticeOf(result) });
      reloadCycles();
    } finally {
      dispatch({ type: 'cycleBusy', id: cycle._id, on: false });
    }
  };

  const decided = (applicant: Applicant, status: string, reviewNotes: string, result: SentOrQueued<unknown>) => {
    dispatch({ type: 'decided', id: applicant._id, status, reviewNotes, notice: noticeOf(result) });
    reloadApplicants();
  };

  const filtered = useMemo(() => filterApplicants(applicants, filters), [applicants, filters]);
  const cyclesPage = Math.min(paging.cycles.page, pageCount(cycles.length, paging.cycles.pageSize));
  const applicantsPage = Math.min(paging.applicants.page, pageCount(filtered.length, paging.applicants.pageSize));
  const pendingOf = (id: string) => applicants.find((a) => a._id === id);

  const mayToggle = { close: may('admissions.closeCycle'), reopen: may('admissions.reopenCycle') };
  const mayDecide = may('admissions.setStatus');

  return (
    <PageFrame>
      <div data-testid="admissions-screen" className="contents">
        <PageHeader
          icon={GraduationCap}
          title="Admissions & Prospective Pipeline"
          subtitle="Application cycles, candidate review dossiers, and acceptance offers"
          actions={
            <>
              <RefreshButton label="Refresh" onClick={refresh} spinning={refreshing} />
              {may('admissions.openCycle') && (
                <Button
                  tone="primary"
                  icon={<Plus className="h-4 w-4" aria-hidden="true" />}
                  onClick={() => dispatch({ type: 'open', dialog: { kind: 'newCycle' } })}
                >
                  New Admission Cycle
                </Button>
              )}
            </>
          }
        />
        <ErrorBanner message={cycleError} />
        <OfflineDataBanner
          show={cyclesList.fromOfflineCache || (view === 'applicants' && applicantsList.fromOfflineCache)}
          cachedAt={view === 'applicants' ? applicantsList.cachedAt : cyclesList.cachedAt}
        />
        <NotSavedOfflineBanner show={view === 'applicants' && applicantsList.notSavedOffline} />
        <Notice message={notice} onClose={() => dispatch({ type: 'notice', text: null })} />

        <ViewSwitch<View>
          label="Admissions view"
          views={[
            ['cycles', `Admission Cycles (${cycles.length})`],
            ['applicants', `Candidates & Applicants (${applicants.length})`],
          ]}
          value={view}
          disabled={cycleId ? [] : ['applicants']}
          onChange={(v) => dispatch({ type: 'view', view: v })}
        />

        {view === 'cycles' ? (
          <Card>
            {cyclesList.loading && cyclesList.items.length === 0 ? (
              <LoadingPanel label="Loading admission cycles…" />
            ) : cycles.length === 0 ? (
              <EmptyState title={TEXTS.noCycles} description={TEXTS.noCyclesHint} />
            ) : (
              <>
                <div className="overflow-x-auto">
                  <table className="w-full text-left text-sm" data-testid="cycles-table">
                    <TableHead columns={CYCLE_COLUMNS} />
                    <tbody>
                      {pageSlice(cycles, cyclesPage, paging.cycles.pageSize).map((c) => {
                        const toggle = cycleToggle(c);
                        return (
                          <tr key={c._id} className={`border-t border-line ${c._id === cycleId ? 'bg-primary/5' : ''}`}>
                            <td className="min-w-[11rem] px-4 py-3">
                              <p className="flex flex-wrap items-center gap-2 font-semibold text-ink-dark">
                                <span className="break-words">{c.title}</span>
                                <PendingMark state={c.pending} reason={c.pendingReason} />
                              </p>
                            </td>
                            <td className="px-4 py-3">{sessionName(c)}</td>
                            <td className="px-4 py-3 font-semibold">{nairaSign(c.applicationFee ?? 0)}</td>
                            <td className="min-w-[7rem] px-4 py-3">
                              {/* A day is never broken at its hyphens: "2026-" over "01-16" misreads. */}
                              <span className="whitespace-nowrap">{periodDays(c)[0]}</span> to{' '}
                              <span className="whitespace-nowrap">{periodDays(c)[1]}</span>
                            </td>
                            <td className="px-4 py-3" data-testid="cycle-applications">
                              {applicationsText(c)}
                            </td>
                            <td className="px-4 py-3">
                              <span
                                className={`rounded-full px-2.5 py-0.5 text-xs font-semibold capitalize ${
                                  isOpen(c) ? 'bg-emerald-50 text-emerald-700' : 'bg-page text-ink-muted'
                                }`}
                              >
                                {c.status || '—'}
                              </span>
                            </td>
                            <td className="px-4 py-3">
                              {/* Opened offline: nothing to act on at the server until it is through. */}
                              <div className={`flex flex-wrap items-center gap-2 ${c.local ? 'invisible' : ''}`}>
                                <Button
                                  className="whitespace-nowrap px-3 py-1 text-xs"
                                  onClick={() => dispatch({ type: 'selectCycle', id: c._id })}
                                >
                                  View Applicants
                                </Button>
                                {toggle && mayToggle[toggle] && (
                                  <Button
                                    className="whitespace-nowrap px-3 py-1 text-xs"
                                    tone={toggle === 'close' ? 'danger' : 'plain'}
                                    busy={busyCycles.has(c._id)}
                                    onClick={() => void changeCycle(c)}
                                  >
                                    {toggle === 'close' ? 'Close' : 'Reopen'}
                                  </Button>
                                )}
                              </div>
                            </td>
                          </tr>
                        );
                      })}
                    </tbody>
                  </table>
                </div>
                <Pagination
                  currentPage={cyclesPage}
                  totalItems={cycles.length}
                  pageSize={paging.cycles.pageSize}
                  onPageChange={(page) => dispatch({ type: 'page', view: 'cycles', page })}
                  onPageSizeChange={(pageSize) => dispatch({ type: 'pageSize', view: 'cycles', pageSize })}
                />
              </>
            )}
          </Card>
        ) : (
          <Card>
            <div className="flex flex-wrap items-center gap-3 border-b border-line px-4 py-3">
              {selected && (
                <p className="w-full text-sm font-semibold text-ink-dark" data-testid="selected-cycle">
                  {selected.title}
                </p>
              )}
              <SearchBox
                className="min-w-[16rem] flex-1"
                placeholder="Search candidate name, tracking no, or parent..."
                value={filters.search}
                onChange={(search) => dispatch({ type: 'filter', change: { search } })}
              />
              <div className="flex flex-wrap gap-1" role="group" aria-label="Application status">
                {STATUS_FILTERS.map(([value, label]) => (
                  <Button
                    key={value}
                    className="px-3 py-1.5"
                    tone={filters.status === value ? 'primary' : 'plain'}
                    aria-pressed={filters.status === value}
                    onClick={() => dispatch({ type: 'filter', change: { status: value } })}
                  >
                    {label}
                  </Button>
                ))}
              </div>
            </div>
            <ErrorBanner message={applicantsPartial ? PARTIAL_LIST_TEXT : null} />
            {applicantsList.loading ? (
              <LoadingPanel label="Loading applicants…" />
            ) : filtered.length === 0 ? (
              <EmptyState title={TEXTS.noApplicants} />
            ) : (
              <>
                <div className="overflow-x-auto">
                  <table className="w-full text-left text-sm" data-testid="applicants-table">
                    <TableHead columns={APPLICANT_COLUMNS} />
                    <tbody>
                      {pageSlice(filtered, applicantsPage, paging.applicants.pageSize).map((a) => (
                        <ApplicantRow
                          key={a._id}
                          applicant={a}
                          onDossier={() =>
                            dispatch({ type: 'open', dialog: { kind: 'dossier', applicant: a, declining: false } })
                          }
                          onLetter={() => dispatch({ type: 'open', dialog: { kind: 'letter', applicant: a } })}
                        />
                      ))}
                    </tbody>
                  </table>
                </div>
                <Pagination
                  currentPage={applicantsPage}
                  totalItems={filtered.length}
                  pageSize={paging.applicants.pageSize}
                  onPageChange={(page) => dispatch({ type: 'page', view: 'applicants', page })}
                  onPageSizeChange={(pageSize) => dispatch({ type: 'pageSize', view: 'applicants', pageSize })}
                />
              </>
            )}
          </Card>
        )}

        {dialog?.kind === 'newCycle' && (
          <NewCycleDialog
            form={state.form}
            onChange={(form) => dispatch({ type: 'form', form })}
            sessions={sessions}
            onClose={() => dispatch({ type: 'close' })}
            onOpened={(result) => {
              dispatch({ type: 'cycleOpened', notice: noticeOf(result) });
              reloadCycles();
            }}
          />
        )}
        {dialog?.kind === 'dossier' && !dialog.declining && (
          <DossierDialog
            applicant={dialog.applicant}
            pending={pendingOf(dialog.applicant._id)?.pending}
            pendingReason={pendingOf(dialog.applicant._id)?.pendingReason}
            mayDecide={mayDecide}
            onClose={() => dispatch({ type: 'close' })}
            onDecline={() => dispatch({ type: 'declining', on: true })}
            onLetter={() => dispatch({ type: 'open', dialog: { kind: 'letter', applicant: dialog.applicant } })}
            onApproved={(result) => decided(dialog.applicant, 'approved', TEXTS.approvedNote, result)}
          />
        )}
        {dialog?.kind === 'dossier' && dialog.declining && (
          <DeclineDialog
            applicant={dialog.applicant}
            onCancel={() => dispatch({ type: 'declining', on: false })}
            onDeclined={(result, reason) => decided(dialog.applicant, 'rejected', reason, result)}
          />
        )}
        {dialog?.kind === 'letter' && (
          <OfferLetterDialog applicant={dialog.applicant} onClose={() => dispatch({ type: 'close' })} />
        )}
      </div>
    </PageFrame>
  );
}

function ApplicantRow({
  applicant: a,
  onDossier,
  onLetter,
}: {
  applicant: ShownApplicant;
  onDossier: () => void;
  onLetter: () => void;
}) {
  return (
    <tr className="border-t border-line">
      <td className="px-4 py-3 font-mono text-xs">{a.trackingId}</td>
      <td className="px-4 py-3">
        <p className="flex flex-wrap items-center gap-2 font-semibold text-ink-dark">
          <span className="break-words">{a.childFullName}</span>
        </p>
        <p className="text-xs capitalize text-ink-muted">{a.child?.gender}</p>
      </td>
      <td className="px-4 py-3">{a.child?.classToBeEnrolled || '—'}</td>
      <td className="px-4 py-3">
        <p className="break-words">{a.parentFullName}</p>
        <p className="text-xs text-ink-muted">{a.parentFullPhoneNumber}</p>
      </td>
      <td className="px-4 py-3">
        <PaymentWord applicant={a} />
      </td>
      <td className="px-4 py-3">
        <div className="flex flex-col items-start gap-1">
          <ApplicationBadge status={a.applicationStatus} />
          <PendingMark state={a.pending} reason={a.pendingReason} />
        </div>
      </td>
      <td className="px-4 py-3">
        <div className="flex items-center gap-1">
          <Button
            className="whitespace-nowrap px-3 py-1 text-xs"
            icon={<Eye className="h-3.5 w-3.5" aria-hidden="true" />}
            onClick={onDossier}
          >
            View Dossier
          </Button>
          {isApproved(a) && (
            <Button
              className="whitespace-nowrap px-3 py-1 text-xs"
              title="Print Acceptance Letter"
              icon={<FileText className="h-3.5 w-3.5" aria-hidden="true" />}
              onClick={onLetter}
            >
              Letter
            </Button>
          )}
        </div>
      </td>
    </tr>
  );
}
