// Academic sessions, their terms and the school's sections: listed, created, and a session or
// term made the school's active one. One screen for the `session`, `term` and `section` tabs.
import { CalendarDays, CalendarRange, Layers, Plus } from 'lucide-react';
import { useEffect, useReducer, useState, type ReactNode } from 'react';
import { schoolStore } from '../../core/schoolStore';
import {
  Button,
  Card,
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
  periodText,
  showMessage,
  termName,
  useMayDo,
  usePendingWrites,
  useWholeList,
  ViewSwitch,
  type ScreenProps,
  type SentOrQueued,
  TableHead,
  RefreshButton,
} from '../../workspace/kit';
import { CreateSectionDialog } from './CreateSectionDialog';
import { CreateSessionDialog } from './CreateSessionDialog';
import { CreateTermDialog } from './CreateTermDialog';
import { activateSession, activateTerm, listError } from './periods';
import {
  activeBadge,
  isQueuedRecord,
  calendarDay,
  creatorName,
  defaultTermSession,
  EMPTY_SESSION_FORM,
  EMPTY_TERM_FORM,
  PAGE_SIZES,
  pickSections,
  pickSessions,
  pickTerms,
  SECTION_ACTIVATION_NONE,
  SECTION_PAGE_SIZES,
  sectionCode,
  sectionOfPayload,
  SECTIONS_LIST,
  SESSION_ACTIVATION,
  sessionOfPayload,
  SESSIONS_LIST,
  statusOf,
  TERM_ACTIVATION,
  termOfPayload,
  TERMS_LIST,
  TEXTS,
  viewOfTab,
  withPending,
  type Section,
  type Session,
  type SessionForm,
  type Shown,
  type Term,
  type TermForm,
  type View,
} from './rules';

type Dialog = 'session' | 'term' | 'section' | null;

interface State {
  view: View;
  pages: Record<View, number>;
  sectionPageSize: number;
  dialog: Dialog;
  sessionForm: SessionForm;
  termForm: TermForm;
  sectionName: string;
  notice: string | null;
}

type Action =
  | { type: 'view'; view: View }
  | { type: 'page'; view: View; page: number }
  | { type: 'sectionPageSize'; size: number }
  | { type: 'open'; dialog: Dialog }
  | { type: 'sessionForm'; form: SessionForm }
  | { type: 'termForm'; form: TermForm }
  | { type: 'sectionName'; name: string }
  | { type: 'created'; dialog: Exclude<Dialog, null>; notice: string | null }
  | { type: 'notice'; notice: string | null };

function reduce(state: State, action: Action): State {
  switch (action.type) {
    case 'view':
      return { ...state, view: action.view };
    case 'page':
      return { ...state, pages: { ...state.pages, [action.view]: action.page } };
    case 'sectionPageSize':
      return { ...state, sectionPageSize: action.size };
    case 'open':
      return { ...state, dialog: action.dialog };
    case 'sessionForm':
      return { ...state, sessionForm: action.form };
    case 'termForm':
      return { ...state, termForm: action.form };
    case 'sectionName':
      return { ...state, sectionName: action.name };
    case 'created': {
      // Sent or queued, the dialog closes with its fields cleared (a term keeps term and session).
      const next = { ...state, dialog: null, notice: action.notice };
      if (action.dialog === 'session') next.sessionForm = EMPTY_SESSION_FORM;
      if (action.dialog === 'term') next.termForm = { ...state.termForm, openDate: '', closeDate: '' };
      if (action.dialog === 'section') next.sectionName = '';
      return next;
    }
    case 'notice':
      return { ...state, notice: action.notice };
  }
}

const initial = (view: View): State => ({
  view,
  pages: { sessions: 1, terms: 1, sections: 1 },
  sectionPageSize: PAGE_SIZES.sections,
  dialog: null,
  sessionForm: EMPTY_SESSION_FORM,
  termForm: EMPTY_TERM_FORM,
  sectionName: '',
  notice: null,
});

const td = 'px-4 py-3';

function StatusBadge({ status }: { status: string }) {
  const active = status === 'active';
  return (
    <span
      className={`rounded-full px-2.5 py-0.5 text-xs font-semibold capitalize ${
        active ? 'bg-emerald-50 text-emerald-700' : 'bg-page text-ink-muted'
      }`}
    >
      {status}
    </span>
  );
}

function ActivateCell({
  record,
  busy,
  allowed,
  onActivate,
}: {
  record: Shown<Session | Term>;
  busy: boolean;
  allowed: boolean;
  onActivate: () => void;
}) {
  if (statusOf(record) === 'active')
    return <span className="text-xs font-semibold text-emerald-700">Current Active</span>;
  // A creation still on this computer has no record on the server to activate yet.
  if (isQueuedRecord(record)) return <PendingMark state={record.pending} />;
  return (
    <div className="flex items-center gap-2">
      {allowed && (
        <Button busy={busy} onClick={onActivate} className="px-3 py-1 text-xs">
          Make Active
        </Button>
      )}
      <PendingMark state={record.pending} />
    </div>
  );
}

function Table({ headers, children }: { headers: string[]; children: ReactNode }) {
  return (
    <div className="overflow-x-auto">
      <table className="w-full text-left text-sm">
        <TableHead columns={headers} />
        <tbody>{children}</tbody>
      </table>
    </div>
  );
}

export function AcademicPeriodsScreen({ tabId }: ScreenProps) {
  const [state, dispatch] = useReducer(reduce, viewOfTab(tabId), initial);
  const [activating, setActivating] = useState<string | null>(null);
  const may = useMayDo();
  const sessionsList = useWholeList(SESSIONS_LIST.url, SESSIONS_LIST.params, pickSessions);
  const termsList = useWholeList(TERMS_LIST.url, TERMS_LIST.params, pickTerms);
  const sectionsList = useWholeList(SECTIONS_LIST.url, SECTIONS_LIST.params, pickSections);
  const pending = usePendingWrites('general');
  const currentSession = periodText(schoolStore((s) => s.currentSession));
  const currentTerm = periodText(schoolStore((s) => s.currentTerm));

  // The view follows the active tab among the three.
  useEffect(() => dispatch({ type: 'view', view: viewOfTab(tabId) }), [tabId]);

  const sessions = withPending(sessionsList.items, pending, '/session/create', SESSION_ACTIVATION, sessionOfPayload);
  const terms = withPending(termsList.items, pending, '/term', TERM_ACTIVATION, termOfPayload);
  const sections = withPending(
    sectionsList.items,
    pending,
    '/section/create',
    SECTION_ACTIVATION_NONE,
    sectionOfPayload,
  );

  // As soon as sessions are in, the term form names one: the active session, else the first.
  const termSession = defaultTermSession(state.termForm.session, sessionsList.items);
  useEffect(() => {
    if (termSession !== state.termForm.session)
      dispatch({ type: 'termForm', form: { ...state.termForm, session: termSession } });
  }, [termSession, state.termForm]);

  const errors = [
    listError(sessionsList.error, TEXTS.failedSessions),
    listError(termsList.error, TEXTS.failedTerms, true),
    listError(sectionsList.error, TEXTS.failedSections),
  ].filter(Boolean);
  const refreshing = sessionsList.loading || termsList.loading || sectionsList.loading;
  const refresh = () => {
    void sessionsList.reload({ silent: true });
    void termsList.reload({ silent: true });
    void sectionsList.reload({ silent: true });
  };

  const created = (dialog: Exclude<Dialog, null>) => (result: SentOrQueued<unknown>) => {
    dispatch({ type: 'created', dialog, notice: result.outcome === 'queued' ? result.notice : null });
    const list = dialog === 'session' ? sessionsList : dialog === 'term' ? termsList : sectionsList;
    void list.reload({ silent: true });
  };

  const activate = async (record: Session | Term, kind: 'session' | 'term') => {
    if (activating) return;
    setActivating(record._id);
    try {
      const result = kind === 'session' ? await activateSession(record) : await activateTerm(record);
      if (result.outcome === 'refused') return showMessage(result.message);
      dispatch({ type: 'notice', notice: result.outcome === 'queued' ? result.notice : null });
      await (kind === 'session' ? sessionsList : termsList).reload({ silent: true });
      if (kind === 'term') void sessionsList.reload({ silent: true });
    } finally {
      setActivating(null);
    }
  };

  const { view } = state;
  const badge = activeBadge(currentSession, currentTerm);
  const createButton =
    view === 'sessions'
      ? may('periods.createSession') && (
          <Button
            tone="primary"
            icon={<Plus className="h-4 w-4" aria-hidden="true" />}
            onClick={() => dispatch({ type: 'open', dialog: 'session' })}
          >
            Create Session
          </Button>
        )
      : view === 'terms'
        ? may('periods.createTerm') && (
            <Button
              tone="primary"
              icon={<Plus className="h-4 w-4" aria-hidden="true" />}
              disabled={sessionsList.items.length === 0}
              onClick={() => dispatch({ type: 'open', dialog: 'term' })}
            >
              Create Term
            </Button>
          )
        : may('periods.createSection') && (
            <Button
              tone="primary"
              icon={<Plus className="h-4 w-4" aria-hidden="true" />}
              onClick={() => dispatch({ type: 'open', dialog: 'section' })}
            >
              Create Section
            </Button>
          );

  const list = view === 'sessions' ? sessionsList : view === 'terms' ? termsList : sectionsList;
  const size = view === 'sections' ? state.sectionPageSize : PAGE_SIZES[view];
  const items: Shown<Session | Term | Section>[] = view === 'sessions' ? sessions : view === 'terms' ? terms : sections;
  const page = Math.min(state.pages[view], pageCount(items.length, size));
  const rows = pageSlice(items, page, size);

  return (
    <PageFrame>
      <div data-testid="periods-screen" className="contents">
        <PageHeader
          icon={CalendarRange}
          title={TEXTS.title}
          badge={badge ?? undefined}
          subtitle={TEXTS.subtitle}
          actions={
            <>
              <RefreshButton label="Refresh academic data" onClick={refresh} spinning={refreshing} />
              {createButton}
            </>
          }
        />
        <ViewSwitch
          label="Academic views"
          value={view}
          onChange={(v) => dispatch({ type: 'view', view: v })}
          views={[
            ['sessions', `Academic Sessions (${sessionsList.items.length})`],
            ['terms', `Academic Terms (${termsList.items.length})`],
            ['sections', `School Sections (${sectionsList.items.length})`],
          ]}
        />
        <OfflineDataBanner show={list.fromOfflineCache} cachedAt={list.cachedAt} />
        <NotSavedOfflineBanner show={list.notSavedOffline} />
        <Notice message={state.notice} onClose={() => dispatch({ type: 'notice', notice: null })} />
        <ErrorBanner message={errors[0]} />

        <Card>
          {list.loading && list.items.length === 0 ? (
            <LoadingPanel
              label={
                view === 'sessions'
                  ? TEXTS.loadingSessions
                  : view === 'terms'
                    ? TEXTS.loadingTerms
                    : TEXTS.loadingSections
              }
            />
          ) : items.length === 0 ? (
            view === 'sessions' ? (
              <EmptyState
                icon={CalendarDays}
                title="No academic sessions yet"
                description="Create your first session to begin."
              />
            ) : view === 'terms' ? (
              <EmptyState
                icon={CalendarDays}
                title="No academic terms yet"
                description="Create a term under an existing session."
              />
            ) : (
              <EmptyState
                icon={Layers}
                title="No sections configured"
                description="Add a section (e.g. Primary, JSS, SSS) to organize classes."
              />
            )
          ) : view === 'sessions' ? (
            <Table headers={['Session Name', 'Calendar Start', 'Calendar End', 'Created By', 'Status', 'Actions']}>
              {(rows as Shown<Session>[]).map((s) => (
                <tr key={s._id} className="border-t border-line">
                  <td className={`${td} font-semibold text-ink-dark`}>{s.session}</td>
                  <td className={td}>{calendarDay(s.openDate)}</td>
                  <td className={td}>{calendarDay(s.closeDate)}</td>
                  <td className={td}>{creatorName(s.createdBy)}</td>
                  <td className={td}>
                    <StatusBadge status={statusOf(s)} />
                  </td>
                  <td className={td}>
                    <ActivateCell
                      record={s}
                      busy={activating === s._id}
                      allowed={may('periods.activateSession')}
                      onActivate={() => void activate(s, 'session')}
                    />
                  </td>
                </tr>
              ))}
            </Table>
          ) : view === 'terms' ? (
            <Table
              headers={['Term Title', 'Academic Session', 'Resumption Date', 'Vacation Date', 'Status', 'Actions']}
            >
              {(rows as Shown<Term>[]).map((t) => (
                <tr key={t._id} className="border-t border-line">
                  <td className={`${td} font-semibold text-ink-dark`}>{termName(t)}</td>
                  <td className={td}>{t.session}</td>
                  <td className={td}>{calendarDay(t.openDate)}</td>
                  <td className={td}>{calendarDay(t.closeDate)}</td>
                  <td className={td}>
                    <StatusBadge status={statusOf(t)} />
                  </td>
                  <td className={td}>
                    <ActivateCell
                      record={t}
                      busy={activating === t._id}
                      allowed={may('periods.activateTerm')}
                      onActivate={() => void activate(t, 'term')}
                    />
                  </td>
                </tr>
              ))}
            </Table>
          ) : (
            <div className="grid grid-cols-1 gap-4 p-4 sm:grid-cols-2 lg:grid-cols-4">
              {(rows as Shown<Section>[]).map((s) => (
                <article key={s._id} className="flex flex-col gap-2 rounded-xl border border-line p-4">
                  <div className="flex items-center justify-between gap-2">
                    <span className="rounded-lg bg-primary/10 px-2.5 py-1 text-sm font-bold text-primary">
                      {sectionCode(s.name)}
                    </span>
                    <StatusBadge status={statusOf(s)} />
                  </div>
                  <h3 className="font-semibold text-ink-dark">{s.name}</h3>
                  <p className="text-xs text-ink-muted">Code: {sectionCode(s.name)}</p>
                  <p className="text-xs text-ink-muted">Integrated into timetable &amp; result modules</p>
                  <PendingMark state={s.pending} />
                </article>
              ))}
            </div>
          )}
          {items.length > 0 && (
            <Pagination
              currentPage={page}
              totalItems={items.length}
              pageSize={size}
              onPageChange={(p) => dispatch({ type: 'page', view, page: p })}
              {...(view === 'sections'
                ? {
                    onPageSizeChange: (n: number) => dispatch({ type: 'sectionPageSize', size: n }),
                    pageSizeOptions: [...SECTION_PAGE_SIZES],
                  }
                : {})}
            />
          )}
        </Card>

        {state.dialog === 'session' && (
          <CreateSessionDialog
            form={state.sessionForm}
            onChange={(form) => dispatch({ type: 'sessionForm', form })}
            onClose={() => dispatch({ type: 'open', dialog: null })}
            onCreated={created('session')}
          />
        )}
        {state.dialog === 'term' && (
          <CreateTermDialog
            form={state.termForm}
            sessions={sessionsList.items}
            onChange={(form) => dispatch({ type: 'termForm', form })}
            onClose={() => dispatch({ type: 'open', dialog: null })}
            onCreated={created('term')}
          />
        )}
        {state.dialog === 'section' && (
          <CreateSectionDialog
            name={state.sectionName}
            onChange={(name) => dispatch({ type: 'sectionName', name })}
            onClose={() => dispatch({ type: 'open', dialog: null })}
            onCreated={created('section')}
          />
        )}
      </div>
    </PageFrame>
  );
}
