// The school's class arms: listed as cards with their form masters, searched and filtered here;
// one arm or a level's arms created, arms edited and deleted, form masters assigned.
import { Pencil, Plus, School, Trash2, UserCheck, Wand2 } from 'lucide-react';
import { useEffect, useReducer, useState } from 'react';
import {
  askConfirm,
  Button,
  Card,
  EmptyState,
  ErrorBanner,
  inputClass,
  LoadingPanel,
  Notice,
  OfflineDataBanner,
  pageCount,
  PageFrame,
  PageHeader,
  pageSlice,
  Pagination,
  PendingMark,
  SearchBox,
  personName,
  showMessage,
  useLatestLoad,
  useMayDo,
  useNarrowedList,
  usePendingWrites,
  usePeriodChoice,
  useSyncRefresh,
  useWholeList,
  type SentOrQueued,
  iconButtonClass,
  RefreshButton,
} from '../../workspace/kit';
import { AddArmDialog } from './AddArmDialog';
import { AssignMasterDialog } from './AssignMasterDialog';
import { BulkArmsDialog } from './BulkArmsDialog';
import { deleteArm, loadArms } from './classes';
import { EditArmDialog } from './EditArmDialog';
import {
  ALL,
  armsWithPending,
  deleteQuestion,
  filterArms,
  isQueuedArm,
  onlyTeachers,
  PAGE_SIZE,
  pickSections,
  pickTeachers,
  sectionNameOf,
  SECTIONS_LIST,
  TEACHERS_LIST,
  TEXTS,
  type AddForm,
  type BulkForm,
  type ShownArm,
  type Teacher,
} from './rules';

type Dialog =
  { kind: 'add' } | { kind: 'bulk' } | { kind: 'edit'; arm: ShownArm } | { kind: 'assign'; arm: ShownArm } | null;

interface State {
  search: string;
  section: string;
  page: number;
  dialog: Dialog;
  addForm: AddForm;
  bulkForm: BulkForm;
  teacherId: string;
  notice: string | null;
}

type Action =
  | { type: 'search'; search: string }
  | { type: 'section'; section: string }
  | { type: 'page'; page: number }
  | { type: 'open'; dialog: Dialog }
  | { type: 'addForm'; form: AddForm }
  | { type: 'bulkForm'; form: BulkForm }
  | { type: 'teacher'; teacherId: string }
  | { type: 'saved'; notice: string | null }
  | { type: 'notice'; notice: string | null };

function reduce(state: State, action: Action): State {
  switch (action.type) {
    case 'search':
      return { ...state, search: action.search, page: 1 };
    case 'section':
      return { ...state, section: action.section, page: 1 };
    case 'page':
      return { ...state, page: action.page };
    case 'open':
      return { ...state, dialog: action.dialog };
    case 'addForm':
      return { ...state, addForm: action.form };
    case 'bulkForm':
      return { ...state, bulkForm: action.form };
    case 'teacher':
      return { ...state, teacherId: action.teacherId };
    case 'saved': {
      // Sent or queued: the add form loses code and arm, the bulk form its names (level and section stay).
      const dialog = state.dialog?.kind;
      return {
        ...state,
        dialog: null,
        notice: action.notice,
        addForm: dialog === 'add' ? { ...state.addForm, code: '', subclass: '' } : state.addForm,
        bulkForm: dialog === 'bulk' ? { ...state.bulkForm, names: '' } : state.bulkForm,
      };
    }
    case 'notice':
      return { ...state, notice: action.notice };
  }
}

const INITIAL: State = {
  search: '',
  section: ALL,
  page: 1,
  dialog: null,
  addForm: { sectionId: '', code: '', subclass: '' },
  bulkForm: { level: '', names: '', section: '' },
  teacherId: '',
  notice: null,
};

const teachersOnly = { whole: { limit: 300 }, keep: (t: Teacher) => onlyTeachers([t]).length === 1 };

export function ClassesScreen() {
  const [state, dispatch] = useReducer(reduce, INITIAL);
  const [deleting, setDeleting] = useState<string | null>(null);
  const may = useMayDo();
  const arms = useLatestLoad('arms', loadArms);
  const sectionsList = useWholeList(SECTIONS_LIST.url, SECTIONS_LIST.params, pickSections);
  const teachers = useNarrowedList(TEACHERS_LIST.url, { ...TEACHERS_LIST.params }, pickTeachers, teachersOnly);
  const period = usePeriodChoice();
  const pending = usePendingWrites('classes');
  const sections = sectionsList.items;
  useSyncRefresh(() => void arms.reload({ silent: true }));

  // The forms take the first section until one is chosen.
  useEffect(() => {
    const first = sections[0];
    if (!first) return;
    if (!state.addForm.sectionId) dispatch({ type: 'addForm', form: { ...state.addForm, sectionId: first._id } });
    if (!state.bulkForm.section) dispatch({ type: 'bulkForm', form: { ...state.bulkForm, section: first.name ?? '' } });
  }, [sections, state.addForm, state.bulkForm]);

  const all = armsWithPending(arms.data?.arms ?? [], pending, sections);
  const shown = filterArms(all, state.search, state.section);
  const page = Math.min(state.page, pageCount(shown.length, PAGE_SIZE));
  const cards = pageSlice(shown, page, PAGE_SIZE);
  const firstLoad = arms.loading && !arms.data;
  const reload = () => void arms.reload({ silent: true });

  const saved = (result: SentOrQueued<unknown>) => {
    dispatch({ type: 'saved', notice: result.outcome === 'queued' ? result.notice : null });
    reload();
  };

  const remove = async (arm: ShownArm) => {
    if (deleting || !askConfirm(deleteQuestion(arm))) return;
    setDeleting(arm._id);
    try {
      const result = await deleteArm(arm);
      if (result.outcome === 'refused') return showMessage(result.message);
      dispatch({ type: 'notice', notice: result.outcome === 'queued' ? result.notice : null });
      reload();
    } finally {
      setDeleting(null);
    }
  };

  const sectionNames = sections.map((s) => s.name ?? '').filter(Boolean);

  return (
    <PageFrame>
      <div data-testid="classes-screen" className="contents">
        <PageHeader
          icon={School}
          title={TEXTS.title}
          subtitle={TEXTS.subtitle}
          actions={
            <>
              {may('classes.bulkCreate') && (
                <Button
                  icon={<Wand2 className="h-4 w-4" aria-hidden="true" />}
                  onClick={() => dispatch({ type: 'open', dialog: { kind: 'bulk' } })}
                >
                  Generate Bulk Arms
                </Button>
              )}
              {may('classes.create') && (
                <Button
                  tone="primary"
                  icon={<Plus className="h-4 w-4" aria-hidden="true" />}
                  onClick={() => dispatch({ type: 'open', dialog: { kind: 'add' } })}
                >
                  Add Class Arm
                </Button>
              )}
              <RefreshButton label="Refresh Classes" onClick={reload} spinning={firstLoad} disabled={firstLoad} />
            </>
          }
        />
        <OfflineDataBanner show={arms.data?.fromOfflineCache ?? false} cachedAt={arms.data?.cachedAt} />
        <Notice message={state.notice} onClose={() => dispatch({ type: 'notice', notice: null })} />
        <ErrorBanner message={arms.data?.error} />

        <Card>
          <div className="flex flex-wrap items-center gap-3 border-b border-line px-4 py-3">
            <SearchBox
              placeholder="Search class, arm, section, teacher..."
              value={state.search}
              onChange={(search) => dispatch({ type: 'search', search })}
            />
            <label className="flex items-center gap-2 text-sm font-medium text-ink">
              Section:
              <select
                className={`${inputClass.replace('w-full ', '')} w-52`}
                value={state.section}
                onChange={(e) => dispatch({ type: 'section', section: e.target.value })}
              >
                <option value={ALL}>All Sections</option>
                {sectionNames.map((n) => (
                  <option key={n} value={n}>
                    {n}
                  </option>
                ))}
              </select>
            </label>
          </div>

          {firstLoad ? (
            <LoadingPanel label={TEXTS.loading} />
          ) : cards.length === 0 ? (
            <EmptyState icon={School} title={TEXTS.noneFound} description={TEXTS.noneFoundHint} />
          ) : (
            <>
              <ul className="grid grid-cols-1 gap-4 p-4 md:grid-cols-2 xl:grid-cols-3" aria-label="Class arms">
                {cards.map((arm) => (
                  <li
                    key={arm._id}
                    className="flex flex-col gap-3 rounded-xl border border-line p-4"
                    data-testid="class-card"
                  >
                    <div className="flex items-start justify-between gap-2">
                      <span className="rounded-full bg-secondary/10 px-2.5 py-0.5 text-xs font-semibold text-secondary">
                        {sectionNameOf(arm)}
                      </span>
                      <span className="flex items-center gap-2">
                        <PendingMark state={arm.pending} />
                        <span className="text-xs font-semibold capitalize text-emerald-700">
                          {arm.status ?? 'active'}
                        </span>
                      </span>
                    </div>
                    <h3 className="text-lg font-bold text-ink-dark">
                      {arm.code}
                      {arm.subclass ? <span className="font-semibold text-ink"> ({arm.subclass})</span> : null}
                    </h3>
                    <dl className="grid grid-cols-[auto_1fr] gap-x-2 gap-y-1 text-sm">
                      <dt className="text-ink-muted">Form Master:</dt>
                      <dd className="font-medium text-ink-dark">{arm.formMasterName}</dd>
                      <dt className="text-ink-muted">Created By:</dt>
                      <dd className="text-ink">
                        {(arm.createdBy && typeof arm.createdBy === 'object' && personName(arm.createdBy)) || '—'}
                      </dd>
                    </dl>
                    {!isQueuedArm(arm) && (
                      <div className="mt-auto flex items-center gap-1 border-t border-line pt-3">
                        {may('classes.assignFormMaster') && (
                          <Button
                            className="px-3 py-1 text-xs"
                            title="Assign Form Master"
                            aria-label={`Assign Form Master of ${arm.code} ${arm.subclass ?? ''}`.trim()}
                            icon={<UserCheck className="h-3.5 w-3.5" aria-hidden="true" />}
                            onClick={() => dispatch({ type: 'open', dialog: { kind: 'assign', arm } })}
                          >
                            Master
                          </Button>
                        )}
                        {may('classes.update') && (
                          <button
                            type="button"
                            className={iconButtonClass}
                            title="Edit Class Arm"
                            aria-label={`Edit Class Arm ${arm.code} ${arm.subclass ?? ''}`.trim()}
                            onClick={() => dispatch({ type: 'open', dialog: { kind: 'edit', arm } })}
                          >
                            <Pencil className="h-4 w-4" aria-hidden="true" />
                          </button>
                        )}
                        {may('classes.delete') && (
                          <button
                            type="button"
                            className={iconButtonClass}
                            title="Delete Class Arm"
                            aria-label={`Delete Class Arm ${arm.code} ${arm.subclass ?? ''}`.trim()}
                            disabled={deleting === arm._id}
                            onClick={() => void remove(arm)}
                          >
                            <Trash2 className="h-4 w-4" aria-hidden="true" />
                          </button>
                        )}
                      </div>
                    )}
                  </li>
                ))}
              </ul>
              <Pagination
                currentPage={page}
                totalItems={shown.length}
                pageSize={PAGE_SIZE}
                onPageChange={(p) => dispatch({ type: 'page', page: p })}
              />
            </>
          )}
        </Card>

        {state.dialog?.kind === 'add' && (
          <AddArmDialog
            form={state.addForm}
            sections={sections}
            onChange={(form) => dispatch({ type: 'addForm', form })}
            onClose={() => dispatch({ type: 'open', dialog: null })}
            onSaved={saved}
          />
        )}
        {state.dialog?.kind === 'bulk' && (
          <BulkArmsDialog
            form={state.bulkForm}
            sections={sections}
            onChange={(form) => dispatch({ type: 'bulkForm', form })}
            onClose={() => dispatch({ type: 'open', dialog: null })}
            onSaved={saved}
          />
        )}
        {state.dialog?.kind === 'edit' && (
          <EditArmDialog
            arm={state.dialog.arm}
            sections={sections}
            onClose={() => dispatch({ type: 'open', dialog: null })}
            onSaved={saved}
          />
        )}
        {state.dialog?.kind === 'assign' && (
          <AssignMasterDialog
            arm={state.dialog.arm}
            teachers={teachers.items}
            teachersNotSaved={teachers.notSavedOffline}
            teacherId={state.teacherId}
            onTeacher={(teacherId) => dispatch({ type: 'teacher', teacherId })}
            period={period}
            onClose={() => dispatch({ type: 'open', dialog: null })}
            onSaved={saved}
          />
        )}
      </div>
    </PageFrame>
  );
}
