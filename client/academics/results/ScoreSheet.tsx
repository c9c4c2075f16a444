// Score-sheet mode: one allocation's sheet, typed in cards or a table, imported and exported, kept as
// a draft on this computer while it is typed, and saved whole under the allocation's own period.
import { ClipboardList, Download, LayoutGrid, Pencil, Save, Search, Table2, Trash2, Upload } from 'lucide-react';
import { memo, useDeferredValue, useEffect, useMemo, useReducer, useRef, type Dispatch } from 'react';
import { authStore } from '../../core/authStore';
import { mutationQueue } from '../../core/mutationQueue';
import { schoolStore } from '../../core/schoolStore';
import {
  Button,
  Card,
  ErrorBanner,
  exportSpreadsheet,
  formatDateTime,
  inputClass,
  LoadingPanel,
  markUnsaved,
  Notice,
  OfflineDataBanner,
  pageCount,
  PageFrame,
  PageHeader,
  pageSlice,
  Pagination,
  QUEUED_WRITE_TEXT,
  showMessage,
} from '../../workspace/kit';
import { loadSheet, SaveRefused, saveSheet, sheetLoadError } from './book';
import { sheetDrafts } from './drafts';
import { ImportDialog } from './ImportDialog';
import {
  caTotal,
  CELL_MAX,
  cellsIn,
  cellValue,
  EXPORT_SHEET,
  exportColumns,
  exportFileName,
  exportRows,
  figuresOf,
  gradeFor,
  oneDecimal,
  scaleOf,
  scoreProblem,
  searchRows,
  TEXTS,
  total,
  type Cell,
  type GradeBand,
  type GradeTone,
  type NoOfCa,
  type ScoreRow,
} from './rules';
import { ScoreDialog } from './ScoreDialog';
import { draftOf, hasEdits, initialSheetState, sheetReducer, type SheetAction } from './sheetState';

export const SAVED_FLASH_MS = 4_000;
/** A typed score reaches the draft this long after the last keystroke of a burst, at most. */
export const DRAFT_DELAY_MS = 150;
const CLASH_TEXT =
  'Colleagues changed some of the same scores on the server. Your sheet is kept; choose which values to keep in the changes that need attention (footer).';

const PILL: Record<GradeTone, string> = {
  emerald: 'bg-emerald-100 text-emerald-700',
  blue: 'bg-blue-100 text-blue-700',
  amber: 'bg-amber-100 text-amber-800',
  orange: 'bg-orange-100 text-orange-700',
  rose: 'bg-rose-100 text-rose-700',
};

const CELL_HEAD: Record<Cell, string> = { ca1: 'CA 1 (20)', ca2: 'CA 2 (20)', ca3: 'CA 3 (20)', exam: 'Exam (60)' };
const CARD_LABEL: Record<Cell, string> = { ca1: 'CA 1', ca2: 'CA 2', ca3: 'CA 3', exam: 'Exam' };

/** Whether the write queue holds a save of this sheet: waiting to be sent, or at all (held too). */
const useWaiting = (subjectClassId: string) =>
  mutationQueue((s) => s.mutations.some((m) => m.entityId === subjectClassId && m.status !== 'FAILED'));
const useQueued = (subjectClassId: string) =>
  mutationQueue((s) => s.mutations.some((m) => m.entityId === subjectClassId));

export function ScoreSheet({ subjectClassId, tabId }: { subjectClassId: string; tabId: string }) {
  const [state, dispatch] = useReducer(sheetReducer, undefined, initialSheetState);
  const noOfCa: NoOfCa = schoolStore((s) => s.noOfCa);
  const settings = schoolStore((s) => s.schoolSettings);
  const scale = useMemo(() => scaleOf(settings), [settings]);
  const owner = authStore((s) => s.user?._id ?? null);
  const waiting = useWaiting(subjectClassId);
  const queued = useQueued(subjectClassId);

  // Load (and restore a draft) whenever the allocation changes; a late answer for another is dropped.
  useEffect(() => {
    let live = true;
    dispatch({ type: 'loading' });
    void (async () => {
      try {
        const sheet = await loadSheet(subjectClassId);
        const draft = await sheetDrafts.get(subjectClassId).catch(() => null);
        if (!live) return;
        const usable = draft && (draft.owner === null || draft.owner === owner) ? draft : null;
        dispatch({
          type: 'loaded',
          sheet,
          draft: usable,
          notice: usable ? TEXTS.draftRestored(formatDateTime(usable.savedAt)) : null,
        });
      } catch (err) {
        if (live) dispatch({ type: 'failed', error: sheetLoadError(err) });
      }
    })();
    return () => {
      live = false;
    };
  }, [subjectClassId, owner]);

  // Every edit is kept as a draft within moments (a burst of keystrokes is one write, made after
  // the frame that shows them); the tab carries a mark while edits are unsaved. Leaving the sheet
  // writes what is pending at once.
  const ready = state.phase === 'ready';
  const edited = ready && hasEdits(state);
  const pendingDraft = useRef<() => void>(() => undefined);
  useEffect(() => {
    if (!ready) return;
    const keep = () => {
      pendingDraft.current = () => undefined;
      const draft = draftOf(state, subjectClassId, owner, new Date().toISOString());
      markUnsaved(tabId, draft !== null);
      if (draft)
        void sheetDrafts.put(draft).catch((err: unknown) => console.warn('[ResultsScreen] Draft not kept:', err));
      else void sheetDrafts.drop(subjectClassId).catch(() => undefined);
    };
    pendingDraft.current = keep;
    const timer = setTimeout(keep, DRAFT_DELAY_MS);
    // A newer edit supersedes this one's timer.
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the rows and base are what a draft holds
  }, [state.rows, state.base, ready, subjectClassId, tabId, owner]);
  useEffect(() => () => pendingDraft.current(), []);

  // "Saved!" goes after its 4 seconds.
  useEffect(() => {
    if (!state.savedFlash) return;
    const timer = setTimeout(() => dispatch({ type: 'flashOver' }), SAVED_FLASH_MS);
    return () => clearTimeout(timer);
  }, [state.savedFlash]);

  // A queued or held save has gone (sent, or settled in the footer): read the sheet again quietly,
  // unless new edits wait.
  const wasQueued = useRef(queued);
  useEffect(() => {
    if (wasQueued.current && !queued && !edited) {
      void loadSheet(subjectClassId)
        .then((sheet) => dispatch({ type: 'loaded', sheet, draft: null, notice: null }))
        .catch(() => undefined);
    }
    wasQueued.current = queued;
  }, [queued, edited, subjectClassId]);

  const save = async () => {
    if (!state.sheet || state.saving) return;
    dispatch({ type: 'saving' });
    try {
      const result = await saveSheet({
        subjectClassId,
        rows: state.rows,
        loaded: state.base,
        version: state.version,
        period: state.sheet.period,
        noOfCa,
      });
      await sheetDrafts.drop(subjectClassId).catch(() => undefined);
      const saved = state.rows;
      // A save the server took may have been merged with colleagues' changes: read what it holds
      // now, or the next save would send their cells back as this sheet last showed them.
      if (!result.queued)
        void loadSheet(subjectClassId)
          .then((sheet) => dispatch({ type: 'resynced', sheet, saved }))
          .catch(() => undefined);
      dispatch({
        type: 'saved',
        version: result.version,
        queued: result.queued,
        notice: result.conflict ? CLASH_TEXT : result.queued ? QUEUED_WRITE_TEXT : null,
      });
    } catch (err) {
      dispatch({ type: 'saveFailed', error: err instanceof SaveRefused ? err.message : TEXTS.failedSave });
    }
  };

  const exportSheet = async () => {
    if (!state.sheet) return;
    try {
      await exportSpreadsheet(
        exportRows(state.rows, noOfCa, scale),
        exportColumns(noOfCa),
        EXPORT_SHEET,
        exportFileName(state.sheet.header),
      );
    } catch {
      showMessage('Could not export the score sheet.');
    }
  };

  const header = state.sheet?.header;
  // The class's figures follow a keystroke in a render of their own, after the typed cell's frame.
  const figureRows = useDeferredValue(state.rows);
  const figures = useMemo(() => figuresOf(figureRows, noOfCa), [figureRows, noOfCa]);
  const kept = useMemo(() => searchRows(state.rows, state.search), [state.rows, state.search]);
  const shownPage = Math.min(state.page, pageCount(kept.length, state.pageSize));
  const pageRows = pageSlice(kept, shownPage, state.pageSize);
  const cells = cellsIn(noOfCa);

  return (
    <PageFrame>
      <div data-testid="score-sheet" className="contents">
        <PageHeader
          icon={ClipboardList}
          title={header?.subjectName ?? 'Score Sheet'}
          badge={waiting ? 'Waiting to sync' : undefined}
          subtitle={header?.classLabel}
          actions={
            <>
              <div className="flex rounded-xl border border-line p-0.5" role="group" aria-label="View">
                <ViewButton
                  active={state.view === 'cards'}
                  label="Cards"
                  onClick={() => dispatch({ type: 'view', view: 'cards' })}
                >
                  <LayoutGrid className="h-4 w-4" aria-hidden="true" />
                </ViewButton>
                <ViewButton
                  active={state.view === 'table'}
                  label="Table"
                  onClick={() => dispatch({ type: 'view', view: 'table' })}
                >
                  <Table2 className="h-4 w-4" aria-hidden="true" />
                </ViewButton>
              </div>
              <Button
                icon={<Download className="h-4 w-4" aria-hidden="true" />}
                disabled={!ready}
                onClick={() => void exportSheet()}
              >
                Export Excel
              </Button>
              <Button
                icon={<Upload className="h-4 w-4" aria-hidden="true" />}
                disabled={!ready}
                onClick={() => dispatch({ type: 'import', open: true })}
              >
                Import Excel
              </Button>
              {edited && (
                <Button
                  icon={<Trash2 className="h-4 w-4" aria-hidden="true" />}
                  disabled={state.saving}
                  onClick={() => dispatch({ type: 'discard' })}
                >
                  Discard changes
                </Button>
              )}
              <Button
                tone="primary"
                icon={<Save className="h-4 w-4" aria-hidden="true" />}
                busy={state.saving}
                disabled={!ready}
                onClick={() => void save()}
              >
                {state.savedFlash ? 'Saved!' : 'Save Sheet'}
              </Button>
            </>
          }
        />

        {state.sheet && <OfflineDataBanner show={state.sheet.fromOfflineCache} cachedAt={state.sheet.cachedAt} />}
        <Notice message={state.notice} onClose={() => dispatch({ type: 'notice', notice: null })} />
        <ErrorBanner message={state.loadError ?? state.saveError} />

        <div className="grid grid-cols-1 gap-4 sm:grid-cols-3">
          <Figure label="Class Average" value={figures.average} />
          <Figure label="Highest Score" value={figures.highest} />
          <Figure label="Pass Rate" value={figures.passRate} />
        </div>

        <Card>
          <div className="border-b border-line px-4 py-3">
            <label className="flex max-w-md flex-col gap-1 text-sm font-medium text-ink">
              Search Student
              <span className="relative">
                <Search
                  className="pointer-events-none absolute left-3 top-1/2 h-4 w-4 -translate-y-1/2 text-ink-muted"
                  aria-hidden="true"
                />
                <input
                  type="search"
                  className={`${inputClass} pl-9`}
                  placeholder="Name or Reg Number..."
                  value={state.search}
                  onChange={(e) => dispatch({ type: 'search', search: e.target.value })}
                />
              </span>
            </label>
          </div>
          {state.phase === 'loading' ? (
            <LoadingPanel label={TEXTS.loadingSheet} />
          ) : state.view === 'cards' ? (
            <div className="grid grid-cols-1 gap-4 p-4 md:grid-cols-2 xl:grid-cols-3" data-testid="score-cards">
              {pageRows.length === 0 ? (
                <p className="col-span-full py-10 text-center text-ink-muted">{TEXTS.noStudents}</p>
              ) : (
                pageRows.map((r) => (
                  <ScoreCard
                    key={r.studentId}
                    row={r}
                    noOfCa={noOfCa}
                    scale={scale}
                    waiting={waiting}
                    onEdit={() => dispatch({ type: 'edit', row: r })}
                  />
                ))
              )}
            </div>
          ) : (
            <div className="overflow-x-auto">
              {/* Fixed columns: a typed score changes its row's totals without laying the whole table out again. */}
              <table className="w-full min-w-[56rem] table-fixed text-left text-sm" data-testid="score-table">
                <colgroup>
                  <col className="w-[22%]" />
                  <col className="w-[15%]" />
                  {cells.map((c) => (
                    <col key={c} />
                  ))}
                  <col />
                  <col />
                  <col className="w-[10%]" />
                </colgroup>
                <thead className="bg-page text-xs uppercase tracking-wide text-ink">
                  <tr>
                    {[
                      'Student Name',
                      'Reg Number',
                      ...cells.slice(0, -1).map((c) => CELL_HEAD[c]),
                      'Total CA',
                      'Exam (60)',
                      'Total (100)',
                      'Grade',
                    ].map((h) => (
                      <th key={h} className="px-3 py-3 font-semibold">
                        {h}
                      </th>
                    ))}
                  </tr>
                </thead>
                <tbody>
                  {pageRows.map((r) => (
                    <TableRow
                      key={r.studentId}
                      row={r}
                      noOfCa={noOfCa}
                      scale={scale}
                      waiting={waiting}
                      dispatch={dispatch}
                    />
                  ))}
                </tbody>
              </table>
            </div>
          )}
          {state.phase !== 'loading' && (
            <Pagination
              currentPage={shownPage}
              totalItems={kept.length}
              pageSize={state.pageSize}
              pageSizeOptions={[12, 24, 48, 96]}
              onPageChange={(page) => dispatch({ type: 'page', page })}
              onPageSizeChange={(pageSize) => dispatch({ type: 'pageSize', pageSize })}
            />
          )}
        </Card>

        {state.editing && (
          <ScoreDialog
            row={state.editing}
            noOfCa={noOfCa}
            scale={scale}
            onClose={() => dispatch({ type: 'edit', row: null })}
            onUpdate={(row) =>
              dispatch({ type: 'rows', rows: state.rows.map((r) => (r.studentId === row.studentId ? row : r)) })
            }
          />
        )}
        {state.importing && (
          <ImportDialog
            rows={state.rows}
            noOfCa={noOfCa}
            onClose={() => dispatch({ type: 'import', open: false })}
            onImported={(rows) => dispatch({ type: 'rows', rows })}
          />
        )}
      </div>
    </PageFrame>
  );
}

function ViewButton({
  active,
  label,
  onClick,
  children,
}: {
  active: boolean;
  label: string;
  onClick: () => void;
  children: React.ReactNode;
}) {
  return (
    <button
      type="button"
      aria-pressed={active}
      aria-label={label}
      title={label}
      onClick={onClick}
      className={`rounded-lg px-2.5 py-1.5 ${active ? 'bg-primary text-white' : 'text-ink hover:bg-page'}`}
    >
      {children}
    </button>
  );
}

function Figure({ label, value }: { label: string; value: string }) {
  return (
    <Card className="px-5 py-4">
      <p className="text-xs font-semibold uppercase tracking-wide text-ink-muted">{label}</p>
      <p className="mt-1 text-2xl font-bold text-ink-dark">{value}</p>
    </Card>
  );
}

function GradePill({ total: t, scale }: { total: number; scale: readonly GradeBand[] }) {
  const g = gradeFor(t, scale);
  return <span className={`rounded-full px-2.5 py-0.5 text-xs font-semibold ${PILL[g.tone]}`}>{g.displayGrade}</span>;
}

const ScoreCard = memo(function ScoreCard({
  row,
  noOfCa,
  scale,
  waiting,
  onEdit,
}: {
  row: ScoreRow;
  noOfCa: NoOfCa;
  scale: readonly GradeBand[];
  waiting: boolean;
  onEdit: () => void;
}) {
  const t = total(row, noOfCa);
  const g = gradeFor(t, scale);
  return (
    <article className={`rounded-2xl border p-4 ${waiting ? 'border-amber-300 bg-amber-50/40' : 'border-line'}`}>
      <div className="flex items-start justify-between gap-2">
        <div className="min-w-0">
          <p className="truncate font-semibold text-ink-dark">{row.name}</p>
          <p className="font-mono text-xs text-ink-muted">{row.regNumber}</p>
        </div>
        <div className="flex items-center gap-2">
          <GradePill total={t} scale={scale} />
          <button
            type="button"
            title="Update Student Score"
            aria-label={`Update Student Score: ${row.name}`}
            className="rounded-lg p-1.5 text-ink-muted hover:bg-page hover:text-primary"
            onClick={onEdit}
          >
            <Pencil className="h-4 w-4" aria-hidden="true" />
          </button>
        </div>
      </div>
      <dl className="mt-3 grid grid-cols-4 gap-2 text-center text-xs">
        {cellsIn(noOfCa).map((c) => (
          <div
            key={c}
            className={`rounded-lg py-1.5 ${scoreProblem(row[c], c) ? 'bg-red-50 text-red-700' : 'bg-page'}`}
          >
            <dt className="text-ink-muted">{CARD_LABEL[c]}</dt>
            <dd className="font-semibold">{oneDecimal(row[c])}</dd>
          </div>
        ))}
      </dl>
      <p className="mt-3 text-sm">
        <span className="text-ink-muted">Total </span>
        <span className="font-semibold text-ink-dark">{`${oneDecimal(t)} / 100`}</span>
      </p>
      <p className="text-xs text-ink-muted">{`Remark: ${g.remark} (${g.waec})`}</p>
    </article>
  );
});

const TableRow = memo(function TableRow({
  row,
  noOfCa,
  scale,
  waiting,
  dispatch,
}: {
  row: ScoreRow;
  noOfCa: NoOfCa;
  scale: readonly GradeBand[];
  waiting: boolean;
  dispatch: Dispatch<SheetAction>;
}) {
  const cells = cellsIn(noOfCa);
  const cell = (c: Cell) => (
    <td key={c} className="px-3 py-2">
      <CellInput row={row} cell={c} waiting={waiting} dispatch={dispatch} />
    </td>
  );
  return (
    <tr className="border-t border-line">
      <td className="truncate px-3 py-2 font-medium text-ink-dark" title={row.name}>
        {row.name}
      </td>
      <td className="truncate px-3 py-2 font-mono text-xs">{row.regNumber}</td>
      {cells.slice(0, -1).map(cell)}
      <td className="px-3 py-2">{oneDecimal(caTotal(row, noOfCa))}</td>
      {cell('exam')}
      <td className="px-3 py-2 font-semibold">{oneDecimal(total(row, noOfCa))}</td>
      <td className="px-3 py-2">
        <GradePill total={total(row, noOfCa)} scale={scale} />
      </td>
    </tr>
  );
});

/**
 * A score typed in place. The input keeps what is being typed ("12." on its way to "12.5"); each
 * keystroke stores its number at once (0 for anything that is not one), and a value changed from
 * elsewhere (the dialog, an import, a discard) is written into the input.
 */
function CellInput({
  row,
  cell,
  waiting,
  dispatch,
}: {
  row: ScoreRow;
  cell: Cell;
  waiting: boolean;
  dispatch: Dispatch<SheetAction>;
}) {
  const ref = useRef<HTMLInputElement>(null);
  const value = row[cell];
  useEffect(() => {
    const input = ref.current;
    if (input && cellValue(input.value) !== value) input.value = String(value);
  }, [value]);
  const problem = scoreProblem(value, cell);
  return (
    <input
      ref={ref}
      type="number"
      step={0.5}
      min={0}
      max={CELL_MAX[cell]}
      defaultValue={String(value)}
      aria-label={`${CELL_HEAD[cell]} of ${row.name}`}
      aria-invalid={problem !== null}
      title={problem ?? undefined}
      data-cell={cell}
      className={`w-20 rounded-lg border px-2 py-1 text-sm outline-none focus:ring-2 focus:ring-primary/20 ${
        problem ? 'border-red-500 bg-red-50 text-red-700' : waiting ? 'border-amber-300 bg-amber-50' : 'border-line'
      }`}
      onChange={(e) => dispatch({ type: 'cell', studentId: row.studentId, cell, value: cellValue(e.target.value) })}
    />
  );
}
