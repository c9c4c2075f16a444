// The school's curriculum: the subjects per section, who teaches which subject in which arm, and
// the signed-in teacher's own allocations, each opening its score sheet.
import { BookOpen, ClipboardList, Download, Pencil, Plus, ToggleLeft, ToggleRight, Upload } from 'lucide-react';
import { useEffect, useReducer, useState } from 'react';
import { authStore } from '../../core/authStore';
import {
  Button,
  Card,
  describeLoadError,
  EmptyState,
  ErrorBanner,
  LoadingPanel,
  Notice,
  NotSavedOfflineBanner,
  OfflineDataBanner,
  pageCount,
  PageFrame,
  PageHeader,
  pageSlice,
  Pagination,
  PendingMark,
  SearchBox,
  showMessage,
  useMayDo,
  useNarrowedList,
  usePendingWrites,
  usePeriodChoice,
  useWholeList,
  ViewSwitch,
  type ScreenProps,
  type SentOrQueued,
  TableHead,
  RefreshButton,
} from '../../workspace/kit';
import { AllocationDialog } from './AllocationDialog';
import { exportCurriculum, ownAllocations, toggleSubject } from './curriculum';
import { ImportDialog } from './ImportDialog';
import {
  allocationClass,
  allocationPeriod,
  ALLOCATIONS_LIST,
  allocationsWithPending,
  allocationSubject,
  CLASSES_LIST,
  editFormOf,
  isQueuedRow,
  ownAllocationsList,
  PAGE_SIZE,
  pickAllocations,
  pickClasses,
  pickSections,
  pickSubjects,
  searchSubjects,
  sectionOfSubject,
  SECTIONS_LIST,
  sheetTitle,
  staffName,
  subjectBadge,
  SUBJECTS_LIST,
  subjectsWithPending,
  TEXTS,
  type Allocation,
  type AllocationForm,
  type Subject,
  type SubjectForm,
  type View,
} from './rules';
import { SubjectDialog } from './SubjectDialog';

type Dialog = 'subject' | 'allocation' | 'import' | null;
type AllocationFields = Omit<AllocationForm, 'sessionId' | 'termId'>;

interface State {
  view: View;
  search: string;
  subjectPage: number;
  allocationPage: number;
  dialog: Dialog;
  editing: Subject | null;
  subjectForm: SubjectForm;
  allocationForm: AllocationFields;
  notice: string | null;
}

type Action =
  | { type: 'view'; view: View }
  | { type: 'search'; search: string }
  | { type: 'subjectPage'; page: number }
  | { type: 'allocationPage'; page: number }
  | { type: 'openSubject'; editing: Subject | null; form: SubjectForm }
  | { type: 'open'; dialog: Dialog }
  | { type: 'subjectForm'; form: SubjectForm }
  | { type: 'allocationForm'; form: AllocationFields }
  | { type: 'saved'; notice: string | null }
  | { type: 'notice'; notice: string | null };

function reduce(state: State, action: Action): State {
  switch (action.type) {
    case 'view':
      return { ...state, view: action.view };
    case 'search':
      // The page is kept; the page count follows the kept subjects.
      return { ...state, search: action.search };
    case 'subjectPage':
      return { ...state, subjectPage: action.page };
    case 'allocationPage':
      return { ...state, allocationPage: action.page };
    case 'openSubject':
      return { ...state, dialog: 'subject', editing: action.editing, subjectForm: action.form };
    case 'open':
      return { ...state, dialog: action.dialog };
    case 'subjectForm':
      return { ...state, subjectForm: action.form };
    case 'allocationForm':
      return { ...state, allocationForm: action.form };
    case 'saved': {
      const next = { ...state, dialog: null, notice: action.notice };
      if (state.dialog === 'subject') {
        next.editing = null;
        next.subjectForm = { name: '', code: '', section: state.subjectForm.section };
      }
      if (state.dialog === 'allocation') next.allocationForm = { ...state.allocationForm, teacherEmail: '' };
      return next;
    }
    case 'notice':
      return { ...state, notice: action.notice };
  }
}

const INITIAL: State = {
  view: 'subjects',
  search: '',
  subjectPage: 1,
  allocationPage: 1,
  dialog: null,
  editing: null,
  subjectForm: { name: '', code: '', section: '' },
  allocationForm: { subjectId: '', classId: '', teacherEmail: '' },
  notice: null,
};

const td = 'px-4 py-3';
const is404 = (error: unknown) => (error as { response?: { status?: number } } | null)?.response?.status === 404;
// A 404 for the allocations simply means there are none.
const listError = (error: unknown) => (error && !is404(error) ? describeLoadError(error, TEXTS.failedLoad) : null);

export function SubjectsScreen({ openTab }: ScreenProps) {
  const [state, dispatch] = useReducer(reduce, INITIAL);
  const [toggling, setToggling] = useState<string | null>(null);
  const [exporting, setExporting] = useState(false);
  const may = useMayDo();
  const userId = authStore((s) => (typeof s.user?._id === 'string' ? s.user._id : ''));
  const subjectsList = useWholeList(SUBJECTS_LIST.url, SUBJECTS_LIST.params, pickSubjects);
  const allocationsList = useWholeList(ALLOCATIONS_LIST.url, ALLOCATIONS_LIST.params, pickAllocations);
  const own = ownAllocationsList(userId);
  const ownList = useNarrowedList(own.url, userId ? { ...own.params } : null, pickAllocations, ownAllocations(userId));
  const sectionsList = useWholeList(SECTIONS_LIST.url, SECTIONS_LIST.params, pickSections);
  const classesList = useWholeList(CLASSES_LIST.url, CLASSES_LIST.params, pickClasses);
  const period = usePeriodChoice();
  const pending = usePendingWrites('general');
  const sections = sectionsList.items;

  // The subject form takes the first section until one is chosen.
  useEffect(() => {
    if (!state.subjectForm.section && sections[0]?.name)
      dispatch({ type: 'subjectForm', form: { ...state.subjectForm, section: sections[0].name } });
  }, [sections, state.subjectForm]);

  const subjects = subjectsWithPending(subjectsList.items, pending);
  const allocations = allocationsWithPending(is404(allocationsList.error) ? [] : allocationsList.items, pending, {
    subjects: subjectsList.items,
    classes: classesList.items,
    sessions: period.sessions,
    terms: period.terms,
  });
  const mine = ownList.items;
  const firstLoad = (subjectsList.loading || allocationsList.loading) && subjectsList.items.length === 0;
  const error = listError(subjectsList.error) ?? listError(allocationsList.error);

  const refresh = () => {
    for (const list of [subjectsList, allocationsList, ownList, sectionsList, classesList])
      void list.reload({ silent: true });
  };

  const saved = (result: SentOrQueued<unknown>) => {
    const was = state.dialog;
    dispatch({ type: 'saved', notice: result.outcome === 'queued' ? result.notice : null });
    if (was === 'allocation') {
      void allocationsList.reload({ silent: true });
      void ownList.reload({ silent: true });
    } else void subjectsList.reload({ silent: true });
  };

  const toggle = async (subject: Subject) => {
    if (toggling) return;
    setToggling(subject._id);
    try {
      const result = await toggleSubject(subject);
      if (result.outcome === 'refused') return showMessage(result.message);
      dispatch({ type: 'notice', notice: result.outcome === 'queued' ? result.notice : null });
      await subjectsList.reload({ silent: true });
    } finally {
      setToggling(null);
    }
  };

  const exportAll = async () => {
    if (exporting) return;
    setExporting(true);
    try {
      await exportCurriculum(subjectsList.items);
    } catch {
      showMessage(TEXTS.failedExport);
    } finally {
      setExporting(false);
    }
  };

  const openSheet = (a: Allocation) => openTab('results', { title: sheetTitle(a), params: { subjectClassId: a._id } });

  const searched = searchSubjects(subjects, state.search);
  const subjectPage = Math.min(state.subjectPage, pageCount(searched.length, PAGE_SIZE));
  const allocationPage = Math.min(state.allocationPage, pageCount(allocations.length, PAGE_SIZE));
  const list = state.view === 'subjects' ? subjectsList : state.view === 'assignments' ? allocationsList : ownList;

  const openAdd = () =>
    dispatch({
      type: 'openSubject',
      editing: null,
      form: { name: '', code: '', section: state.subjectForm.section || (sections[0]?.name ?? '') },
    });

  return (
    <PageFrame>
      <div data-testid="subjects-screen" className="contents">
        <PageHeader
          icon={BookOpen}
          title={TEXTS.title}
          subtitle={TEXTS.subtitle}
          actions={
            <>
              <RefreshButton label="Refresh" onClick={refresh} />
              <Button
                icon={<Download className="h-4 w-4" aria-hidden="true" />}
                busy={exporting}
                onClick={() => void exportAll()}
              >
                Export XLSX
              </Button>
              {may('subjects.bulkCreate') && (
                <Button
                  icon={<Upload className="h-4 w-4" aria-hidden="true" />}
                  onClick={() => dispatch({ type: 'open', dialog: 'import' })}
                >
                  Bulk Upload
                </Button>
              )}
              {may('subjects.allocate') && (
                <Button
                  icon={<ClipboardList className="h-4 w-4" aria-hidden="true" />}
                  onClick={() => dispatch({ type: 'open', dialog: 'allocation' })}
                >
                  Assign Subject
                </Button>
              )}
              {may('subjects.create') && (
                <Button tone="primary" icon={<Plus className="h-4 w-4" aria-hidden="true" />} onClick={openAdd}>
                  Add Subject
                </Button>
              )}
            </>
          }
        />
        <ViewSwitch
          label="Curriculum views"
          value={state.view}
          onChange={(v) => dispatch({ type: 'view', view: v })}
          views={[
            ['subjects', `Curriculum Directory (${subjects.length})`],
            ['assignments', `Teacher Allocations (${allocations.length})`],
            ['my-subjects', `My Teaching Subjects (${mine.length})`],
          ]}
        />
        <OfflineDataBanner show={list.fromOfflineCache} cachedAt={list.cachedAt} />
        <NotSavedOfflineBanner show={list.notSavedOffline} />
        <Notice message={state.notice} onClose={() => dispatch({ type: 'notice', notice: null })} />
        <ErrorBanner message={error} />

        {firstLoad ? (
          <Card>
            <LoadingPanel label={TEXTS.loading} />
          </Card>
        ) : state.view === 'subjects' ? (
          <Card>
            <div className="flex flex-wrap items-center justify-between gap-3 border-b border-line px-4 py-3">
              <SearchBox
                placeholder="Search subject or code..."
                value={state.search}
                onChange={(search) => dispatch({ type: 'search', search })}
              />
              <p className="text-sm text-ink-muted">
                Showing {searched.length} of {subjects.length} Subjects
              </p>
            </div>
            {subjects.length === 0 ? (
              <EmptyState
                icon={BookOpen}
                title="No subjects yet"
                description="Add your first subject to the curriculum."
              />
            ) : (
              <>
                <div className="overflow-x-auto">
                  <table className="w-full text-left text-sm" data-testid="subjects-table">
                    <TableHead
                      columns={['Subject Name', 'Subject Code', 'Section', 'Status', 'Created By', 'Actions']}
                    />
                    <tbody>
                      {pageSlice(searched, subjectPage, PAGE_SIZE).map((s) => (
                        <tr key={s._id} className="border-t border-line">
                          <td className={td}>
                            <span className="flex items-center gap-3">
                              <span
                                aria-hidden="true"
                                className="flex h-8 w-8 items-center justify-center rounded-lg bg-primary/10 text-xs font-bold text-primary"
                              >
                                {subjectBadge(s)}
                              </span>
                              <span className="font-semibold text-ink-dark">{s.subjectName}</span>
                              <PendingMark state={s.pending} />
                            </span>
                          </td>
                          <td className={td}>{s.subjectCode || '—'}</td>
                          <td className={td}>{sectionOfSubject(s)}</td>
                          <td className={`${td} text-xs font-semibold`}>{(s.status ?? '').toUpperCase()}</td>
                          <td className={td}>{staffName(s.createdBy)}</td>
                          <td className={td}>
                            {!isQueuedRow(s) && (
                              <span className="flex items-center gap-1">
                                {may('subjects.update') && (
                                  <button
                                    type="button"
                                    className="rounded-lg p-1.5 text-ink-muted hover:bg-page hover:text-primary"
                                    title="Edit"
                                    aria-label={`Edit ${s.subjectName ?? ''}`}
                                    onClick={() =>
                                      dispatch({ type: 'openSubject', editing: s, form: editFormOf(s, sections) })
                                    }
                                  >
                                    <Pencil className="h-4 w-4" aria-hidden="true" />
                                  </button>
                                )}
                                {may('subjects.setStatus') && (
                                  <button
                                    type="button"
                                    className="rounded-lg p-1.5 text-ink-muted hover:bg-page hover:text-primary disabled:opacity-40"
                                    title={s.status === 'active' ? 'Deactivate' : 'Activate'}
                                    aria-label={`${s.status === 'active' ? 'Deactivate' : 'Activate'} ${s.subjectName ?? ''}`}
                                    disabled={toggling === s._id}
                                    onClick={() => void toggle(s)}
                                  >
                                    {s.status === 'active' ? (
                                      <ToggleRight className="h-5 w-5 text-emerald-600" aria-hidden="true" />
                                    ) : (
                                      <ToggleLeft className="h-5 w-5" aria-hidden="true" />
                                    )}
                                  </button>
                                )}
                              </span>
                            )}
                          </td>
                        </tr>
                      ))}
                    </tbody>
                  </table>
                </div>
                <Pagination
                  currentPage={subjectPage}
                  totalItems={searched.length}
                  pageSize={PAGE_SIZE}
                  onPageChange={(p) => dispatch({ type: 'subjectPage', page: p })}
                />
              </>
            )}
          </Card>
        ) : state.view === 'assignments' ? (
          <Card>
            <div className="flex flex-wrap items-center justify-between gap-3 border-b border-line px-4 py-3">
              <h2 className="text-base font-bold text-ink-dark">Allocated Subject Teachers ({allocations.length})</h2>
              {may('subjects.allocate') && (
                <Button
                  icon={<Plus className="h-4 w-4" aria-hidden="true" />}
                  onClick={() => dispatch({ type: 'open', dialog: 'allocation' })}
                >
                  Assign New Class
                </Button>
              )}
            </div>
            {allocations.length === 0 ? (
              <EmptyState icon={ClipboardList} title="No subject allocations yet" />
            ) : (
              <>
                <div className="overflow-x-auto">
                  <table className="w-full text-left text-sm" data-testid="allocations-table">
                    <TableHead columns={['Subject', 'Class Arm', 'Subject Teacher', 'Session / Term', 'Score Sheet']} />
                    <tbody>
                      {pageSlice(allocations, allocationPage, PAGE_SIZE).map((a) => (
                        <tr key={a._id} className="border-t border-line">
                          <td className={`${td} font-semibold text-ink-dark`}>
                            {allocationSubject(a)} <PendingMark state={a.pending} />
                          </td>
                          <td className={td}>{allocationClass(a)}</td>
                          <td className={td}>{staffName(a.teacher)}</td>
                          <td className={td}>{allocationPeriod(a)}</td>
                          <td className={td}>
                            {!isQueuedRow(a) && (
                              <Button className="px-3 py-1 text-xs" onClick={() => openSheet(a)}>
                                Enter Marks
                              </Button>
                            )}
                          </td>
                        </tr>
                      ))}
                    </tbody>
                  </table>
                </div>
                <Pagination
                  currentPage={allocationPage}
                  totalItems={allocations.length}
                  pageSize={PAGE_SIZE}
                  onPageChange={(p) => dispatch({ type: 'allocationPage', page: p })}
                />
              </>
            )}
          </Card>
        ) : mine.length === 0 ? (
          <Card>
            <EmptyState icon={ClipboardList} title="No teaching assignments yet" />
          </Card>
        ) : (
          <ul className="grid grid-cols-1 gap-4 md:grid-cols-2 xl:grid-cols-3" aria-label="My Teaching Subjects">
            {mine.map((a) => (
              <li
                key={a._id}
                className="flex flex-col gap-2 rounded-2xl border border-line bg-white p-5 shadow-sm"
                data-testid="my-subject-card"
              >
                <div className="flex items-center justify-between gap-2">
                  <span className="rounded-lg bg-primary/10 px-2.5 py-1 text-sm font-bold text-primary">
                    {a.subject?.subjectCode || a.subject?.subjectName}
                  </span>
                  <span className="text-xs font-semibold text-emerald-700">
                    {a.status === 'active' ? 'Portal Active' : a.status}
                  </span>
                </div>
                <h3 className="text-lg font-bold text-ink-dark">{a.subject?.subjectName}</h3>
                <p className="text-sm text-ink">Class: {allocationClass(a)}</p>
                <p className="text-sm text-ink-muted">
                  {a.session?.session} • {a.term?.term}
                </p>
                <Button tone="primary" className="mt-2" onClick={() => openSheet(a)}>
                  Open Score Sheet
                </Button>
              </li>
            ))}
          </ul>
        )}

        {state.dialog === 'subject' && (
          <SubjectDialog
            editing={state.editing}
            form={state.subjectForm}
            sections={sections}
            onChange={(form) => dispatch({ type: 'subjectForm', form })}
            onClose={() => dispatch({ type: 'open', dialog: null })}
            onSaved={saved}
          />
        )}
        {state.dialog === 'allocation' && (
          <AllocationDialog
            form={state.allocationForm}
            subjects={subjectsList.items}
            classes={classesList.items}
            period={period}
            onChange={(form) => dispatch({ type: 'allocationForm', form })}
            onClose={() => dispatch({ type: 'open', dialog: null })}
            onSaved={saved}
          />
        )}
        {state.dialog === 'import' && (
          <ImportDialog
            sections={sections}
            onClose={() => dispatch({ type: 'open', dialog: null })}
            onImported={saved}
          />
        )}
      </div>
    </PageFrame>
  );
}
