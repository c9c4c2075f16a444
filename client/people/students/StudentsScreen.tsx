// The students directory: the school's register of pupils, searched, filtered and paged here;
// admission (one or a spreadsheet), edits, status, portal passwords, promotion and graduation.
import { ArrowUpCircle, Download, GraduationCap, Upload, UserPlus, Users } from 'lucide-react';
import { memo, useCallback, useDeferredValue, useEffect, useMemo, useReducer, useRef } from 'react';
import { schoolStore } from '../../core/schoolStore';
import {
  askConfirm,
  Button,
  Card,
  classLabel,
  currentPeriodChoice,
  describeLoadError,
  ErrorBanner,
  exportCsv,
  exportSpreadsheet,
  filterSelectClass,
  IconButton,
  LoadingPanel,
  Notice,
  pageCount,
  PageFrame,
  PageHeader,
  PendingMark,
  RefreshButton,
  RowIcon,
  pageSlice,
  Pagination,
  SearchBox,
  showMessage,
  useMayDo,
  usePendingWrites,
  useWholeList,
  type SentOrQueued,
  useScreenRequests,
  type ScreenRequest,
} from '../../workspace/kit';
import { BulkUploadDialog } from './BulkUploadDialog';
import { resetPortalPassword, toggleStatus } from './directory';
import { EditDialog } from './EditDialog';
import { EnrollDialog } from './EnrollDialog';
import { GraduateDialog } from './GraduateDialog';
import { Initials, StatusBadge } from './parts';
import { ProfileDialog } from './ProfileDialog';
import { PromoteDialog } from './PromoteDialog';
import {
  admittedText,
  ALL,
  CLASSES_LIST,
  classesOfGroups,
  directoryName,
  EXPORT_COLUMNS,
  EXPORT_CSV_FILE,
  EXPORT_FILE,
  EXPORT_SHEET,
  exportRow,
  filterStudents,
  isActive,
  isPendingAdmission,
  pickClassGroups,
  pickSessions,
  pickStudents,
  SESSIONS_LIST,
  STATUS_CHOICES,
  statusTone,
  STUDENTS_LIST,
  STUDENTS_SAVED_KEY,
  studentClassText,
  TEXTS,
  withPendingWrites,
  type ShownStudent,
  type Student,
  type StudentFilters,
} from './rules';
import { directoryReducer, initialDirectoryState } from './state';

// Narrow windows (the 1024-wide minimum with the sidebar open) drop gender and guardian, so the
// actions always fit; the profile still shows both.
const WIDE_ONLY = 'hidden xl:table-cell';
const COLUMNS = [
  ['Student', ''],
  ['Reg Number', ''],
  ['Class & Arm', ''],
  ['Gender', WIDE_ONLY],
  ['Guardian Contact', WIDE_ONLY],
  ['Status', ''],
  ['Actions', ''],
] as const;

const pickClasses = (body: unknown) => {
  const groups = pickClassGroups(body);
  return groups && classesOfGroups(groups);
};

/** The queued notice of a write that waits; a sent one says `sent`. */
const noticeOf = (result: SentOrQueued<unknown>, sent: string | null = null) =>
  result.outcome === 'queued' ? result.notice : sent;

export function StudentsScreen() {
  const studentsList = useWholeList<Student>(STUDENTS_LIST.url, STUDENTS_LIST.params, pickStudents, {
    savedKey: STUDENTS_SAVED_KEY,
  });
  const classesList = useWholeList(CLASSES_LIST.url, CLASSES_LIST.params, pickClasses);
  const sessionsList = useWholeList(SESSIONS_LIST.url, SESSIONS_LIST.params, pickSessions);
  // The promotion's session is the school's current one (else the first) until the user picks another.
  const currentSession = schoolStore((s) => s.currentSession);
  const defaultSession =
    currentPeriodChoice(sessionsList.items, [], { session: currentSession, term: null }).sessionId ||
    sessionsList.items[0]?._id;
  // Sessions this program already holds are taken in the first render: a second render right
  // after the screen is made would cost the tab switch a frame.
  const [state, dispatch] = useReducer(directoryReducer, defaultSession, (firstId) =>
    directoryReducer(initialDirectoryState(), { type: 'sessions', firstId }),
  );
  const { filters, page, pageSize, dialog, notice, busyRows } = state;
  const sessionChosen = Boolean(state.promotion.sessionId);
  useEffect(() => {
    if (!sessionChosen && defaultSession) dispatch({ type: 'sessions', firstId: defaultSession });
  }, [defaultSession, sessionChosen]);
  const pending = usePendingWrites('students');

  const classes = classesList.items;
  const students = useMemo(
    () => withPendingWrites(studentsList.items, pending, classes),
    [studentsList.items, pending, classes],
  );
  const loadError = studentsList.error ? describeLoadError(studentsList.error, TEXTS.failedLoad) : null;

  // Silent: the list stays on screen while it is read again (refresh button, after each write).
  const { reload } = studentsList;
  const silentReload = () => void reload({ silent: true });
  // The search box and the filters show each change at once; the table follows in the render
  // after, which React puts aside when the next keystroke comes, so typing never waits for the
  // whole school to be searched and its page laid out.
  const listedFilters = useDeferredValue(filters);
  const filtered = useMemo(() => filterStudents(students, listedFilters), [students, listedFilters]);
  // The page is kept when the filters change; a list grown shorter shows its last page.
  const shownPage = Math.min(page, pageCount(filtered.length, pageSize));
  const rows = pageSlice(filtered, shownPage, pageSize);

  const setFilter = (change: Partial<StudentFilters>) => dispatch({ type: 'filter', change });
  const setSearch = useCallback((search: string) => dispatch({ type: 'filter', change: { search } }), []);
  const afterWrite = (notice: string | null) => {
    dispatch({ type: 'written', notice });
    silentReload();
  };

  const changeStatus = async (student: Student) => {
    if (busyRows.has(student._id)) return;
    // Deactivating shuts the pupil out of the portal: asked first. Activating is asked nothing.
    if (isActive(student) && !askConfirm(TEXTS.confirmDeactivate(student))) return;
    dispatch({ type: 'rowBusy', id: student._id, on: true });
    try {
      const result = await toggleStatus(student);
      if (result.outcome === 'refused') showMessage(result.message);
      else {
        dispatch({ type: 'notice', text: noticeOf(result) });
        silentReload();
      }
    } finally {
      dispatch({ type: 'rowBusy', id: student._id, on: false });
    }
  };

  const resetPassword = async (student: Student) => {
    if (busyRows.has(student._id)) return;
    if (schoolStore.getState().isOfflineMode) {
      showMessage(TEXTS.resetNeedsNetwork);
      return;
    }
    if (!askConfirm(TEXTS.confirmReset(student))) return;
    dispatch({ type: 'rowBusy', id: student._id, on: true });
    try {
      const result = await resetPortalPassword(student);
      if (result.outcome === 'refused') showMessage(result.message);
      else {
        // The new password replaces the profile on screen, so only one dialog holds the focus.
        dispatch({ type: 'written', notice: result.notice });
      }
    } finally {
      dispatch({ type: 'rowBusy', id: student._id, on: false });
    }
  };

  // The rows get one stable set of actions, so a keystroke re-renders only the rows that change.
  const latest = useRef({ changeStatus, resetPassword });
  useEffect(() => {
    latest.current = { changeStatus, resetPassword };
  });
  // Only the writes the signed-in role may make are offered.
  const may = useMayDo();
  const allowed = {
    create: may('students.create'),
    bulk: may('students.bulkCreate'),
    promote: may('students.promote'),
    graduate: may('students.graduate'),
    edit: may('students.update'),
    reset: may('students.resetPassword'),
    status: may('students.setStatus'),
  };
  const { edit: mayEdit, reset: mayReset, status: mayStatus } = allowed;
  const rowActions = useMemo<RowActions>(
    () => ({
      profile: (student) => dispatch({ type: 'open', dialog: { kind: 'profile', student } }),
      edit: mayEdit ? (student) => dispatch({ type: 'open', dialog: { kind: 'edit', student } }) : null,
      reset: mayReset ? (student) => void latest.current.resetPassword(student) : null,
      toggle: mayStatus ? (student) => void latest.current.changeStatus(student) : null,
    }),
    [mayEdit, mayReset, mayStatus],
  );

  const exportRoster = async () => {
    if (state.exporting) return;
    dispatch({ type: 'exporting', on: true });
    try {
      await exportSpreadsheet(filtered.map(exportRow), EXPORT_COLUMNS, EXPORT_SHEET, EXPORT_FILE);
    } catch {
      showMessage('Could not export the student directory.');
    } finally {
      dispatch({ type: 'exporting', on: false });
    }
  };

  // Jobs asked of this screen from outside it (the tab strip, the header's "+ Student", the
  // palette), done once the list is in, so an export never writes a list still loading.
  const wanted = useRef<ScreenRequest | null>(null);
  const [asked, setAsked] = useReducer((n: number) => n + 1, 0);
  useScreenRequests('students', (request: ScreenRequest) => {
    wanted.current = request;
    setAsked();
  });
  const loading = studentsList.loading;
  useEffect(() => {
    const request = wanted.current;
    if (!request || loading) return;
    wanted.current = null;
    if (request.action === 'enroll' && may('students.create')) dispatch({ type: 'open', dialog: { kind: 'enroll' } });
    else if (request.action === 'import' && may('students.bulkCreate'))
      dispatch({ type: 'open', dialog: { kind: 'bulk' } });
    else if (request.action === 'export-csv') exportCsv(filtered.map(exportRow), EXPORT_COLUMNS, EXPORT_CSV_FILE);
    else if (request.action === 'profile') {
      const student = students.find((s) => s._id === request.args?.id);
      if (student) dispatch({ type: 'open', dialog: { kind: 'profile', student } });
    }
  }, [asked, loading, may, filtered, students]);

  return (
    <PageFrame>
      <div data-testid="students-screen" className="contents">
        <PageHeader
          icon={Users}
          title="Student Directory"
          badge={`${students.length} Total`}
          subtitle="Comprehensive student profiles, admissions, and academic placements"
          actions={
            <>
              <Button
                icon={<Download className="h-4 w-4" aria-hidden="true" />}
                busy={state.exporting}
                onClick={() => void exportRoster()}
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
              {allowed.promote && (
                <Button
                  icon={<ArrowUpCircle className="h-4 w-4" aria-hidden="true" />}
                  onClick={() => dispatch({ type: 'open', dialog: { kind: 'promote' } })}
                >
                  Promote / Demote
                </Button>
              )}
              {allowed.graduate && (
                <Button
                  icon={<GraduationCap className="h-4 w-4" aria-hidden="true" />}
                  onClick={() => dispatch({ type: 'open', dialog: { kind: 'graduate' } })}
                >
                  Graduate
                </Button>
              )}
              {allowed.create && (
                <Button
                  tone="primary"
                  icon={<UserPlus className="h-4 w-4" aria-hidden="true" />}
                  onClick={() => dispatch({ type: 'open', dialog: { kind: 'enroll' } })}
                >
                  Enroll New Student
                </Button>
              )}
              <RefreshButton
                label="Refresh Directory"
                onClick={() => {
                  dispatch({ type: 'notice', text: null });
                  silentReload();
                }}
              />
            </>
          }
        />

        {studentsList.fromOfflineCache && (
          <div
            role="status"
            data-testid="students-offline-banner"
            className="rounded-xl border border-amber-200 bg-amber-50 px-4 py-3 text-sm text-amber-800"
          >
            {TEXTS.offlineCopy}
          </div>
        )}
        <Notice message={notice} onClose={() => dispatch({ type: 'notice', text: null })} />
        <ErrorBanner message={loadError} />

        <Card>
          <div className="flex flex-wrap items-center gap-3 border-b border-line px-4 py-3">
            <SearchBox
              className="min-w-[10rem] flex-1"
              placeholder="Search by student name or reg #..."
              value={filters.search}
              onChange={setSearch}
              afterPaint
            />
            <label className="flex items-center gap-2 text-sm font-medium text-ink">
              Class:
              <select
                className={filterSelectClass}
                value={filters.classId}
                onChange={(e) => setFilter({ classId: e.target.value })}
              >
                <option value={ALL}>All Classes</option>
                {classes.map((c) => (
                  <option key={c._id} value={c._id}>
                    {classLabel(c)}
                  </option>
                ))}
              </select>
            </label>
            <select
              className={filterSelectClass}
              aria-label="Gender"
              value={filters.gender}
              onChange={(e) => setFilter({ gender: e.target.value })}
            >
              <option value={ALL}>All Genders</option>
              <option value="male">Male</option>
              <option value="female">Female</option>
            </select>
            <select
              className={filterSelectClass}
              aria-label="Status"
              value={filters.status}
              onChange={(e) => setFilter({ status: e.target.value })}
            >
              {STATUS_CHOICES.map(([value, label]) => (
                <option key={value} value={value}>
                  {label}
                </option>
              ))}
            </select>
          </div>

          {studentsList.loading ? (
            <LoadingPanel label="Loading student directory…" />
          ) : (
            <>
              <div className="overflow-x-auto">
                <table className="w-full text-left text-sm" data-testid="students-table">
                  <thead className="bg-page text-xs uppercase tracking-wide text-ink">
                    <tr>
                      {COLUMNS.map(([h, shown]) => (
                        <th key={h} className={`px-4 py-3 font-semibold ${shown}`}>
                          {h}
                        </th>
                      ))}
                    </tr>
                  </thead>
                  <tbody>
                    {rows.length === 0 ? (
                      <tr>
                        <td colSpan={7} className="px-4 py-12 text-center text-ink-muted">
                          {TEXTS.noMatch}
                        </td>
                      </tr>
                    ) : (
                      rows.map((s) => (
                        <StudentRow key={s._id} student={s} busy={busyRows.has(s._id)} actions={rowActions} />
                      ))
                    )}
                  </tbody>
                </table>
              </div>
              <Pagination
                currentPage={shownPage}
                totalItems={filtered.length}
                pageSize={pageSize}
                onPageChange={(p) => dispatch({ type: 'page', page: p })}
                onPageSizeChange={(size) => dispatch({ type: 'pageSize', pageSize: size })}
              />
            </>
          )}
        </Card>

        {dialog?.kind === 'enroll' && (
          <EnrollDialog
            form={state.admission}
            onChange={(form) => dispatch({ type: 'admission', form })}
            classes={classes}
            onClose={() => dispatch({ type: 'close' })}
            onEnrolled={(result) => {
              dispatch({ type: 'admitted', notice: noticeOf(result) });
              silentReload();
            }}
          />
        )}
        {dialog?.kind === 'edit' && (
          <EditDialog
            student={dialog.student}
            classes={classes}
            onClose={() => dispatch({ type: 'close' })}
            onSaved={(result) => afterWrite(noticeOf(result))}
          />
        )}
        {dialog?.kind === 'profile' && (
          <ProfileDialog
            student={dialog.student}
            resetting={busyRows.has(dialog.student._id)}
            onReset={allowed.reset ? () => void resetPassword(dialog.student) : undefined}
            onClose={() => dispatch({ type: 'close' })}
          />
        )}
        {dialog?.kind === 'bulk' && (
          <BulkUploadDialog
            classes={classes}
            classesLoaded={!classesList.loading && !classesList.error && !classesList.notSavedOffline}
            onClose={() => dispatch({ type: 'close' })}
            onImported={(result, sentRows) =>
              afterWrite(
                noticeOf(result, result.outcome === 'sent' ? admittedText(result.body, sentRows.length) : null),
              )
            }
          />
        )}
        {dialog?.kind === 'promote' && (
          <PromoteDialog
            students={students}
            classes={classes}
            sessions={sessionsList.items}
            choice={state.promotion}
            onChange={(choice) => dispatch({ type: 'promotion', choice })}
            onClose={() => dispatch({ type: 'close' })}
            onPromoted={(result, report) => {
              dispatch({ type: 'promoted', notice: noticeOf(result, report) });
              silentReload();
            }}
          />
        )}
        {dialog?.kind === 'graduate' && (
          <GraduateDialog
            students={students}
            classes={classes}
            onClose={() => dispatch({ type: 'close' })}
            onGraduated={(result, count) => afterWrite(noticeOf(result, TEXTS.graduated(count)))}
          />
        )}
      </div>
    </PageFrame>
  );
}

/** The row's actions; null for a write the signed-in role may not make (not offered). */
interface RowActions {
  profile: (student: Student) => void;
  edit: ((student: Student) => void) | null;
  reset: ((student: Student) => void) | null;
  toggle: ((student: Student) => void) | null;
}

const StudentRow = memo(function StudentRow({
  student: s,
  busy,
  actions,
}: {
  student: ShownStudent;
  busy: boolean;
  actions: RowActions;
}) {
  // Admitted offline: nothing to act on at the server until the admission is through.
  const unsent = isPendingAdmission(s);
  const { edit, reset, toggle } = actions;
  return (
    <tr className="cursor-pointer border-t border-line hover:bg-page/60" onClick={() => actions.profile(s)}>
      <td className="px-4 py-3">
        <div className="flex items-center gap-3">
          <Initials student={s} />
          <div className="min-w-0">
            <p className="flex flex-wrap items-center gap-2 font-semibold text-ink-dark">
              {directoryName(s)}
              <PendingMark state={s.pending} reason={s.pendingReason} />
            </p>
            <p className="text-xs text-ink-muted">{s.email || 'No email'}</p>
          </div>
        </div>
      </td>
      <td className="px-4 py-3 font-mono text-xs">{s.registrationNumber}</td>
      <td className="px-4 py-3">{studentClassText(s)}</td>
      <td className={`px-4 py-3 capitalize ${WIDE_ONLY}`}>{s.gender}</td>
      <td className={`px-4 py-3 ${WIDE_ONLY}`}>
        <p>{s.nextOfKin?.fullName || 'N/A'}</p>
        <p className="text-xs text-ink-muted">{s.nextOfKin?.phoneNumber}</p>
      </td>
      <td className="px-4 py-3">
        <StatusBadge status={s.status} tone={statusTone(s)} />
      </td>
      <td className="px-4 py-3" onClick={(e) => e.stopPropagation()}>
        <div className="flex items-center gap-1">
          <IconButton label="View Full Profile" onClick={() => actions.profile(s)}>
            <RowIcon name="eye" />
          </IconButton>
          {edit && (
            <IconButton label="Edit Student" disabled={unsent} onClick={() => edit(s)}>
              <RowIcon name="pencil" />
            </IconButton>
          )}
          {reset && (
            <IconButton label="Reset Portal Password" disabled={busy || unsent} onClick={() => reset(s)}>
              <RowIcon name="keyRound" />
            </IconButton>
          )}
          {toggle && (
            <IconButton
              label={isActive(s) ? 'Deactivate Student' : 'Activate Student'}
              disabled={busy || unsent}
              onClick={() => toggle(s)}
            >
              {isActive(s) ? (
                <RowIcon name="userX" className="h-4 w-4 text-red-600" />
              ) : (
                <RowIcon name="userCheck" className="h-4 w-4 text-emerald-600" />
              )}
            </IconButton>
          )}
        </div>
      </td>
    </tr>
  );
});
