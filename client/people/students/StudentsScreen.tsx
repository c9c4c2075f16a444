// The students directory: the school's register of pupils, searched, filtered and paged here;
// admission (one or a spreadsheet), edits, status, portal passwords, promotion and graduation.
import {
  ArrowUpCircle,
  Download,
  Eye,
  GraduationCap,
  KeyRound,
  Pencil,
  RefreshCw,
  Search,
  ToggleLeft,
  ToggleRight,
  Upload,
  UserPlus,
  Users,
} from 'lucide-react';
import { memo, useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { schoolStore } from '../../core/schoolStore';
import {
  askConfirm,
  Button,
  Card,
  classLabel,
  createLatestGuard,
  ErrorBanner,
  exportCsv,
  exportSpreadsheet,
  inputClass,
  LoadingPanel,
  Notice,
  pageCount,
  PageFrame,
  PageHeader,
  pageSlice,
  Pagination,
  showMessage,
  SignInDetailsDialog,
  type ClassRecord,
  type SignInDetail,
  useMayDo,
  useScreenRequests,
  type ScreenRequest,
} from '../../workspace/kit';
import { BulkUploadDialog } from './BulkUploadDialog';
import {
  loadClasses,
  loadSessions,
  loadStudents,
  RefusedWrite,
  resetPortalPassword,
  toggleStatus,
  type WriteReport,
} from './directory';
import { EditDialog } from './EditDialog';
import { EnrollDialog } from './EnrollDialog';
import { GraduateDialog } from './GraduateDialog';
import { Initials, StatusBadge } from './parts';
import { ProfileDialog } from './ProfileDialog';
import { PromoteDialog, type PromotionState } from './PromoteDialog';
import {
  admissionAfterSave,
  ALL,
  directoryName,
  emptyAdmission,
  EXPORT_COLUMNS,
  EXPORT_CSV_FILE,
  EXPORT_FILE,
  EXPORT_SHEET,
  exportRow,
  filterStudents,
  isActive,
  NO_FILTERS,
  statusTone,
  tableClassText,
  TEXTS,
  toggled,
  type AdmissionForm,
  type SessionRecord,
  type Student,
  type StudentFilters,
} from './rules';

type OpenDialog =
  | { kind: 'enroll' }
  | { kind: 'bulk' }
  | { kind: 'promote' }
  | { kind: 'graduate' }
  | { kind: 'edit'; student: Student }
  | { kind: 'profile'; student: Student }
  | null;

const NO_PROMOTION: PromotionState = { fromClassId: '', toClassId: '', excluded: new Set(), sessionId: '' };

// The filter choices size to their text beside the search field.
const filterSelect = `${inputClass.replace('w-full ', '')} w-44`;

const iconButton =
  'rounded-lg p-1.5 text-ink-muted transition-colors hover:bg-page hover:text-primary disabled:cursor-not-allowed disabled:opacity-40';

export function StudentsScreen() {
  const [students, setStudents] = useState<Student[]>([]);
  const [classes, setClasses] = useState<ClassRecord[]>([]);
  const [sessions, setSessions] = useState<SessionRecord[]>([]);
  const [loading, setLoading] = useState(true);
  const [fromOfflineCopy, setFromOfflineCopy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [filters, setFilters] = useState<StudentFilters>(NO_FILTERS);
  const [page, setPage] = useState(1);
  const [pageSize, setPageSize] = useState(10);
  const [dialog, setDialog] = useState<OpenDialog>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [details, setDetails] = useState<SignInDetail[]>([]);
  const [admission, setAdmission] = useState<AdmissionForm>(emptyAdmission);
  const [promotion, setPromotion] = useState<PromotionState>(NO_PROMOTION);
  // Rows whose status change or password reset is running: their buttons wait.
  const [busy, setBusy] = useState<ReadonlySet<string>>(new Set());
  const [exporting, setExporting] = useState(false);
  const guard = useRef(createLatestGuard());

  // Sets state only once the answer is in (or the saved copy stands in); a newer load's answer wins.
  const load = useCallback(async () => {
    const ticket = guard.current.begin();
    const result = await loadStudents();
    if (!ticket.isCurrent()) return;
    setStudents(result.students);
    setFromOfflineCopy(result.fromOfflineCopy);
    setError(result.error);
    setLoading(false);
  }, []);

  useEffect(() => {
    const current = guard.current;
    void load();
    let live = true;
    void loadClasses().then((list) => live && setClasses(list));
    void loadSessions().then((list) => {
      if (!live) return;
      setSessions(list);
      // The first session is the promotion's until the user picks another.
      setPromotion((p) => (p.sessionId || list.length === 0 ? p : { ...p, sessionId: list[0]._id }));
    });
    return () => {
      live = false;
      current.invalidate();
    };
  }, [load]);

  // Silent: the list stays on screen while it is read again (refresh button, after each write).
  const silentReload = () => {
    setError(null);
    void load();
  };
  const filtered = useMemo(() => filterStudents(students, filters), [students, filters]);
  // The page is kept when the filters change; a list grown shorter shows its last page.
  const shownPage = Math.min(page, pageCount(filtered.length, pageSize));
  const rows = pageSlice(filtered, shownPage, pageSize);

  const setFilter = (change: Partial<StudentFilters>) => setFilters((f) => ({ ...f, ...change }));
  const setRowBusy = (id: string, on: boolean) => setBusy((prev) => toggled(prev, id, on));

  const afterWrite = (report: WriteReport) => {
    setDialog(null);
    if (report.notice) setNotice(report.notice);
    setDetails(report.details);
    silentReload();
  };

  const changeStatus = async (student: Student) => {
    if (busy.has(student._id)) return;
    setRowBusy(student._id, true);
    try {
      await toggleStatus(student);
      silentReload();
    } catch (err) {
      showMessage(err instanceof RefusedWrite ? err.message : TEXTS.failedStatus);
    } finally {
      setRowBusy(student._id, false);
    }
  };

  const resetPassword = async (student: Student) => {
    if (busy.has(student._id)) return;
    if (schoolStore.getState().isOfflineMode) {
      showMessage(TEXTS.resetNeedsNetwork);
      return;
    }
    if (!askConfirm(TEXTS.confirmReset(student))) return;
    setRowBusy(student._id, true);
    try {
      const report = await resetPortalPassword(student);
      // The new password replaces the profile on screen, so only one dialog holds the focus.
      setDialog(null);
      if (report.details.length > 0) setDetails(report.details);
      else setNotice(report.notice);
    } catch (err) {
      showMessage(err instanceof RefusedWrite ? err.message : TEXTS.failedReset);
    } finally {
      setRowBusy(student._id, false);
    }
  };

  // The rows get one stable set of actions, so a keystroke re-renders only the rows that change.
  const latest = useRef({ changeStatus, resetPassword });
  useEffect(() => {
    latest.current = { changeStatus, resetPassword };
  });
  const rowActions = useMemo<RowActions>(
    () => ({
      profile: (student) => setDialog({ kind: 'profile', student }),
      edit: (student) => setDialog({ kind: 'edit', student }),
      reset: (student) => void latest.current.resetPassword(student),
      toggle: (student) => void latest.current.changeStatus(student),
    }),
    [],
  );

  const exportRoster = async () => {
    if (exporting) return;
    setExporting(true);
    try {
      await exportSpreadsheet(filtered.map(exportRow), EXPORT_COLUMNS, EXPORT_SHEET, EXPORT_FILE);
    } catch {
      showMessage('Could not export the student directory.');
    } finally {
      setExporting(false);
    }
  };

  // Jobs asked of this screen from outside it (the tab strip, the header's "+ Student", the
  // palette), done once the list is in, so an export never writes a list still loading.
  const may = useMayDo();
  const wanted = useRef<ScreenRequest | null>(null);
  const [asked, setAsked] = useState(0);
  useScreenRequests('students', (request: ScreenRequest) => {
    wanted.current = request;
    setAsked((n) => n + 1);
  });
  useEffect(() => {
    const request = wanted.current;
    if (!request || loading) return;
    wanted.current = null;
    if (request.action === 'enroll' && may('students.create')) setDialog({ kind: 'enroll' });
    else if (request.action === 'import' && may('students.bulkCreate')) setDialog({ kind: 'bulk' });
    else if (request.action === 'export-csv') exportCsv(filtered.map(exportRow), EXPORT_COLUMNS, EXPORT_CSV_FILE);
    else if (request.action === 'profile') {
      const student = students.find((s) => s._id === request.args?.id);
      if (student) setDialog({ kind: 'profile', student });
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
                busy={exporting}
                onClick={() => void exportRoster()}
              >
                Export XLSX
              </Button>
              <Button
                icon={<Upload className="h-4 w-4" aria-hidden="true" />}
                onClick={() => setDialog({ kind: 'bulk' })}
              >
                Bulk Upload
              </Button>
              <Button
                icon={<ArrowUpCircle className="h-4 w-4" aria-hidden="true" />}
                onClick={() => setDialog({ kind: 'promote' })}
              >
                Promote / Demote
              </Button>
              <Button
                icon={<GraduationCap className="h-4 w-4" aria-hidden="true" />}
                onClick={() => setDialog({ kind: 'graduate' })}
              >
                Graduate
              </Button>
              <Button
                tone="primary"
                icon={<UserPlus className="h-4 w-4" aria-hidden="true" />}
                onClick={() => setDialog({ kind: 'enroll' })}
              >
                Enroll New Student
              </Button>
              <button
                type="button"
                className={iconButton}
                title="Refresh Directory"
                aria-label="Refresh Directory"
                onClick={silentReload}
              >
                <RefreshCw className="h-5 w-5" aria-hidden="true" />
              </button>
            </>
          }
        />

        {fromOfflineCopy && (
          <div
            role="status"
            data-testid="students-offline-banner"
            className="rounded-xl border border-amber-200 bg-amber-50 px-4 py-3 text-sm text-amber-800"
          >
            {TEXTS.offlineCopy}
          </div>
        )}
        <Notice message={notice} onClose={() => setNotice(null)} />
        <ErrorBanner message={error} />

        <Card>
          <div className="flex flex-wrap items-center gap-3 border-b border-line px-4 py-3">
            <div className="relative min-w-[16rem] flex-1">
              <Search
                className="pointer-events-none absolute left-3 top-1/2 h-4 w-4 -translate-y-1/2 text-ink-muted"
                aria-hidden="true"
              />
              <input
                type="search"
                className={`${inputClass} pl-9`}
                placeholder="Search by student name or reg #..."
                aria-label="Search by student name or reg #"
                value={filters.search}
                onChange={(e) => setFilter({ search: e.target.value })}
              />
            </div>
            <label className="flex items-center gap-2 text-sm font-medium text-ink">
              Class:
              <select
                className={filterSelect}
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
              className={filterSelect}
              aria-label="Gender"
              value={filters.gender}
              onChange={(e) => setFilter({ gender: e.target.value })}
            >
              <option value={ALL}>All Genders</option>
              <option value="male">Male</option>
              <option value="female">Female</option>
            </select>
          </div>

          {loading ? (
            <LoadingPanel label="Loading student directory…" />
          ) : (
            <>
              <div className="overflow-x-auto">
                <table className="w-full text-left text-sm" data-testid="students-table">
                  <thead className="bg-page text-xs uppercase tracking-wide text-ink">
                    <tr>
                      {['Student', 'Reg Number', 'Class & Arm', 'Gender', 'Guardian Contact', 'Status', 'Actions'].map(
                        (h) => (
                          <th key={h} className="px-4 py-3 font-semibold">
                            {h}
                          </th>
                        ),
                      )}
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
                        <StudentRow key={s._id} student={s} busy={busy.has(s._id)} actions={rowActions} />
                      ))
                    )}
                  </tbody>
                </table>
              </div>
              <Pagination
                currentPage={shownPage}
                totalItems={filtered.length}
                pageSize={pageSize}
                onPageChange={setPage}
                onPageSizeChange={setPageSize}
              />
            </>
          )}
        </Card>

        {dialog?.kind === 'enroll' && (
          <EnrollDialog
            form={admission}
            onChange={setAdmission}
            classes={classes}
            onClose={() => setDialog(null)}
            onEnrolled={(report) => {
              setAdmission(admissionAfterSave);
              afterWrite(report);
            }}
          />
        )}
        {dialog?.kind === 'edit' && (
          <EditDialog
            student={dialog.student}
            classes={classes}
            onClose={() => setDialog(null)}
            onSaved={() => afterWrite({ queued: false, notice: null, details: [] })}
          />
        )}
        {dialog?.kind === 'profile' && (
          <ProfileDialog
            student={dialog.student}
            resetting={busy.has(dialog.student._id)}
            onReset={() => void resetPassword(dialog.student)}
            onClose={() => setDialog(null)}
          />
        )}
        {dialog?.kind === 'bulk' && (
          <BulkUploadDialog classes={classes} onClose={() => setDialog(null)} onImported={afterWrite} />
        )}
        {dialog?.kind === 'promote' && (
          <PromoteDialog
            students={students}
            classes={classes}
            sessions={sessions}
            choice={promotion}
            onChange={setPromotion}
            onClose={() => setDialog(null)}
            onPromoted={() => {
              setPromotion((p) => ({ ...p, excluded: new Set() }));
              afterWrite({ queued: false, notice: null, details: [] });
            }}
          />
        )}
        {dialog?.kind === 'graduate' && (
          <GraduateDialog
            students={students}
            classes={classes}
            onClose={() => setDialog(null)}
            onGraduated={afterWrite}
          />
        )}
        <SignInDetailsDialog
          open={details.length > 0}
          loginLabel="Reg. number"
          details={details}
          onClose={() => setDetails([])}
        />
      </div>
    </PageFrame>
  );
}

interface RowActions {
  profile: (student: Student) => void;
  edit: (student: Student) => void;
  reset: (student: Student) => void;
  toggle: (student: Student) => void;
}

const StudentRow = memo(function StudentRow({
  student: s,
  busy,
  actions,
}: {
  student: Student;
  busy: boolean;
  actions: RowActions;
}) {
  return (
    <tr className="cursor-pointer border-t border-line hover:bg-page/60" onClick={() => actions.profile(s)}>
      <td className="px-4 py-3">
        <div className="flex items-center gap-3">
          <Initials student={s} />
          <div className="min-w-0">
            <p className="font-semibold text-ink-dark">{directoryName(s)}</p>
            <p className="text-xs text-ink-muted">{s.email || 'No email'}</p>
          </div>
        </div>
      </td>
      <td className="px-4 py-3 font-mono text-xs">{s.registrationNumber}</td>
      <td className="px-4 py-3">{tableClassText(s)}</td>
      <td className="px-4 py-3 capitalize">{s.gender}</td>
      <td className="px-4 py-3">
        <p>{s.nextOfKin?.fullName || 'N/A'}</p>
        <p className="text-xs text-ink-muted">{s.nextOfKin?.phoneNumber}</p>
      </td>
      <td className="px-4 py-3">
        <StatusBadge status={s.status} tone={statusTone(s)} />
      </td>
      <td className="px-4 py-3" onClick={(e) => e.stopPropagation()}>
        <div className="flex items-center gap-1">
          <RowAction label="View Full Profile" onClick={() => actions.profile(s)}>
            <Eye className="h-4 w-4" aria-hidden="true" />
          </RowAction>
          <RowAction label="Edit Student" onClick={() => actions.edit(s)}>
            <Pencil className="h-4 w-4" aria-hidden="true" />
          </RowAction>
          <RowAction label="Reset Portal Password" disabled={busy} onClick={() => actions.reset(s)}>
            <KeyRound className="h-4 w-4" aria-hidden="true" />
          </RowAction>
          <RowAction
            label={isActive(s) ? 'Deactivate Student' : 'Activate Student'}
            disabled={busy}
            onClick={() => actions.toggle(s)}
          >
            {isActive(s) ? (
              <ToggleRight className="h-4 w-4 text-emerald-600" aria-hidden="true" />
            ) : (
              <ToggleLeft className="h-4 w-4" aria-hidden="true" />
            )}
          </RowAction>
        </div>
      </td>
    </tr>
  );
});

function RowAction({
  label,
  disabled,
  onClick,
  children,
}: {
  label: string;
  disabled?: boolean;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <button type="button" className={iconButton} title={label} aria-label={label} disabled={disabled} onClick={onClick}>
      {children}
    </button>
  );
}
