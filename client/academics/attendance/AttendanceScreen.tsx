// The daily class register and the attendance summary. A register opens offline for every class
// of the teacher's: from its saved copy, else drawn up from the whole kept student list; a save
// that cannot reach the server waits on this computer and is merged student by student with a
// colleague's register taken meanwhile.
import { CheckCheck, ClipboardCheck, RefreshCw } from 'lucide-react';
import { useCallback, useEffect, useMemo, useReducer } from 'react';
import { authStore } from '../../core/authStore';
import {
  Button,
  Card,
  classLabel,
  EmptyState,
  ErrorBanner,
  Field,
  inputClass,
  LoadingPanel,
  mayDo,
  Notice,
  OfflineDataBanner,
  PageFrame,
  PageHeader,
  PendingMark,
  RecordSelect,
  type ScreenProps,
  useLatestLoad,
  usePendingWrites,
  useSyncRefresh,
  ViewSwitch,
  TableHead,
} from '../../workspace/kit';
import {
  classesLoadError,
  heldClasses,
  heldRegister,
  loadClasses,
  loadRegister,
  loadSummary,
  registerLoadError,
  sameClasses,
  sameRegister,
  saveRegister,
  summaryLoadError,
} from './register';
import {
  countMarks,
  isAttendanceManager,
  queuedMarks,
  rateText,
  staleCopyText,
  staleStudents,
  statusLine,
  TEXTS,
  todayUtc,
  unmarkedCount,
  unmarkedText,
  type AttendanceStatus,
  type ClassRecord,
} from './rules';
import { RegisterTable } from './RegisterTable';
import { attendanceReducer, initialAttendanceState, registerKey, shownMarks, type View } from './state';

const VIEWS: ReadonlyArray<readonly [View, string]> = [
  ['register', 'Daily register'],
  ['summary', 'Summary'],
];

/** A tab may name the class (and day) to open, as `classId` and `date` in its params. */
export function AttendanceScreen({ params }: Partial<ScreenProps>) {
  const user = authStore((s) => s.user);
  const manager = isAttendanceManager(user);
  const mayTake = mayDo(user, 'attendance.takeRegister');
  const [state, dispatch] = useReducer(attendanceReducer, undefined, () =>
    initialAttendanceState(new Date(), { classId: params?.classId, date: params?.date }),
  );
  const today = todayUtc();

  // Offline the answers come from this computer: the screen's first frame holds them where they are
  // at hand (the register in one commit), else they are drawn as soon as they come, before the
  // next frame, so the register opens without a frame of its loading state. Read again behind.
  const classes = useLatestLoad(manager ? 'classes:all' : 'classes:mine', (signal) => loadClasses(manager, signal), {
    drawAtOnce: true,
    held: () => heldClasses(manager),
    same: sameClasses,
  });
  const classList = useMemo(() => classes.data ?? [], [classes.data]);
  // A teacher with one class lands on its register at once.
  useEffect(() => {
    if (!manager && !state.classId && classList.length === 1) dispatch({ type: 'class', classId: classList[0]._id });
  }, [manager, classList, state.classId]);
  const chosen: ClassRecord | undefined = classList.find((c) => c._id === state.classId);

  const key = registerKey(state.classId, state.date);
  const register = useLatestLoad(
    state.view === 'register' && state.classId ? key : null,
    (signal) => loadRegister(state.classId, state.date, signal),
    { drawAtOnce: true, held: () => heldRegister(state.classId, state.date), same: sameRegister },
  );
  const summaryKey = state.view === 'summary' && state.classId ? `${state.classId}|${state.from}|${state.to}` : null;
  const summary = useLatestLoad(summaryKey, (signal) => loadSummary(state.classId, state.from, state.to, signal));
  useSyncRefresh(() => {
    void classes.reload({ silent: true });
    void register.reload({ silent: true });
    void summary.reload({ silent: true });
  });

  const pending = usePendingWrites('attendance');
  const reg = register.loadedFor === key ? register.data : undefined;
  const lines = useMemo(() => reg?.lines ?? [], [reg]);
  const queued = useMemo(
    () => queuedMarks(pending, state.classId, state.date, reg?.marks),
    [pending, state.classId, state.date, reg],
  );
  const loadedMarks = useMemo(() => ({ ...(reg?.marks ?? {}), ...(queued?.marks ?? {}) }), [reg, queued]);
  const marks = shownMarks(state, key, loadedMarks);
  const taken = (reg?.taken ?? false) || state.savedFor === key || queued !== null;
  const counts = countMarks(lines, marks);
  const stale = staleStudents(reg?.keptAt ?? null, chosen);

  const mark = useCallback(
    (studentId: string, status: AttendanceStatus) => dispatch({ type: 'mark', key, studentId, status }),
    [key],
  );

  const save = async () => {
    if (!reg) return;
    const left = unmarkedCount(lines, marks);
    if (left > 0) return dispatch({ type: 'saveError', message: unmarkedText(left) });
    dispatch({ type: 'saving' });
    const result = await saveRegister(state.classId, state.date, lines, marks, reg);
    if (result.outcome === 'refused') return dispatch({ type: 'refused', message: result.message });
    dispatch({ type: 'saved', key, notice: result.outcome === 'queued' ? result.notice : TEXTS.saved });
    // Read again on the new version: an update made next is based on this save, not on the copy
    // before it (else it would clash with itself).
    if (result.outcome === 'sent') void register.reload({ silent: true });
  };

  const error = classes.error
    ? classesLoadError(classes.error)
    : (state.saveError ??
      (state.view === 'register' && register.error
        ? registerLoadError(register.error)
        : state.view === 'summary' && summary.error
          ? summaryLoadError(summary.error)
          : null));

  return (
    <PageFrame>
      <div data-testid="attendance-screen" className="contents">
        <PageHeader icon={ClipboardCheck} title={TEXTS.title} subtitle={TEXTS.subtitle} />
        <ErrorBanner message={error} />
        <Notice message={state.success} />
        {classes.loading ? (
          <Card>
            <LoadingPanel label={TEXTS.loadingClasses} />
          </Card>
        ) : classes.error ? null : classList.length === 0 ? (
          <Card>
            <EmptyState
              title={manager ? TEXTS.noClassesManager : TEXTS.noClassesTeacher}
              description={manager ? TEXTS.noClassesManagerHint : TEXTS.noClassesTeacherHint}
            />
          </Card>
        ) : (
          <>
            <Card className="flex flex-wrap items-end gap-4 p-4">
              <Field label="Class" className="min-w-[12rem]">
                <RecordSelect
                  items={classList}
                  value={state.classId}
                  onChange={(classId) => dispatch({ type: 'class', classId })}
                  placeholder="Select a class"
                  valueOf={(c) => c._id}
                  labelOf={(c) => classLabel(c)}
                />
              </Field>
              <ViewSwitch
                views={VIEWS}
                value={state.view}
                onChange={(view) => dispatch({ type: 'view', view })}
                label="Attendance view"
              />
              {state.view === 'register' ? (
                <Field label="Date">
                  <input
                    type="date"
                    className={inputClass}
                    max={today}
                    value={state.date}
                    onChange={(e) => dispatch({ type: 'date', value: e.target.value, today })}
                  />
                </Field>
              ) : (
                <>
                  <Field label="From">
                    <input
                      type="date"
                      className={inputClass}
                      max={state.to}
                      value={state.from}
                      onChange={(e) => dispatch({ type: 'from', value: e.target.value })}
                    />
                  </Field>
                  <Field label="To">
                    <input
                      type="date"
                      className={inputClass}
                      min={state.from}
                      max={today}
                      value={state.to}
                      onChange={(e) => dispatch({ type: 'to', value: e.target.value, today })}
                    />
                  </Field>
                </>
              )}
            </Card>

            {!chosen ? (
              <Card>
                <EmptyState title={TEXTS.selectClass} description={TEXTS.selectClassHint} />
              </Card>
            ) : state.view === 'register' ? (
              <>
                {reg && <OfflineDataBanner show={reg.fromOfflineCopy} cachedAt={reg.cachedAt} />}
                {stale && (
                  <p
                    role="status"
                    className="rounded-xl border border-amber-200 bg-amber-50 px-4 py-3 text-sm text-amber-900"
                  >
                    {staleCopyText(stale.keptAt, stale.changedAt)}
                  </p>
                )}
                <Card>
                  {register.loading ? (
                    <LoadingPanel label={TEXTS.loadingRegister} />
                  ) : lines.length === 0 ? (
                    register.error ? null : (
                      <EmptyState title={TEXTS.noStudents} description={TEXTS.noStudentsHint} />
                    )
                  ) : (
                    <div data-testid="attendance-register">
                      <div className="flex flex-wrap items-center gap-3 border-b border-line p-4">
                        <p className="flex-1 text-sm text-ink" data-testid="register-status">
                          {statusLine(taken, counts)}
                          {queued && (
                            <span className="ml-2">
                              <PendingMark state={queued.state} />
                            </span>
                          )}
                        </p>
                        <Button
                          icon={<RefreshCw className="h-4 w-4" aria-hidden="true" />}
                          onClick={() => {
                            dispatch({ type: 'reset' });
                            void register.reload();
                          }}
                        >
                          Reload
                        </Button>
                        {mayTake && (
                          <>
                            <Button
                              icon={<CheckCheck className="h-4 w-4" aria-hidden="true" />}
                              onClick={() => dispatch({ type: 'allPresent', key, lines })}
                            >
                              Mark all present
                            </Button>
                            <Button tone="primary" busy={state.saving} onClick={() => void save()}>
                              {state.saving ? 'Saving…' : taken ? 'Update register' : 'Save register'}
                            </Button>
                          </>
                        )}
                      </div>
                      <div className="overflow-x-auto">
                        <RegisterTable lines={lines} marks={marks} disabled={!mayTake} onMark={mark} />
                      </div>
                    </div>
                  )}
                </Card>
              </>
            ) : (
              <Card>
                {summary.loading ? (
                  <LoadingPanel label={TEXTS.loadingSummary} />
                ) : summary.error ? null : (summary.data ?? []).length === 0 ? (
                  <EmptyState title={TEXTS.noSummary} description={TEXTS.noSummaryHint} />
                ) : (
                  <div className="overflow-x-auto">
                    <table className="w-full text-left text-sm" data-testid="attendance-summary">
                      <TableHead columns={['Student', 'Present', 'Late', 'Absent', 'Excused', 'Attendance']} />
                      <tbody>
                        {(summary.data ?? []).map((l) => (
                          <tr key={l.studentId} className="border-t border-line">
                            <td className="px-4 py-2">
                              <p className="font-medium text-ink-dark">{l.name}</p>
                              <p className="text-xs text-ink-muted">{l.registrationNumber}</p>
                            </td>
                            <td className="px-4 py-2">{l.present}</td>
                            <td className="px-4 py-2">{l.late}</td>
                            <td className="px-4 py-2">{l.absent}</td>
                            <td className="px-4 py-2">{l.excused}</td>
                            <td className="px-4 py-2 font-semibold">{rateText(l.attendanceRate)}</td>
                          </tr>
                        ))}
                      </tbody>
                    </table>
                  </div>
                )}
              </Card>
            )}
          </>
        )}
      </div>
    </PageFrame>
  );
}
