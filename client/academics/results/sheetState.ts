// The score sheet's state in one reducer: what was loaded and what the edit started from, the rows
// as edited, the view, and the save's progress. Pure, so every change is tested without a DOM.
import type { SheetLoad } from './book';
import type { SheetDraft } from './drafts';
import { changedRows, CELLS, withDraft, type Cell, type ScoreRow, type Scores } from './rules';

export interface SheetState {
  phase: 'loading' | 'ready' | 'failed';
  loadError: string | null;
  sheet: SheetLoad | null;
  /** The rows the edit started from (the base of the next save) and the version then. */
  base: ScoreRow[];
  version: string | undefined;
  rows: ScoreRow[];
  search: string;
  view: 'cards' | 'table';
  page: number;
  pageSize: number;
  saving: boolean;
  /** "Saved!" shows on the button (for 4 seconds after a save the server took). */
  savedFlash: boolean;
  saveError: string | null;
  notice: string | null;
  editing: ScoreRow | null;
  importing: boolean;
}

export const initialSheetState = (): SheetState => ({
  phase: 'loading',
  loadError: null,
  sheet: null,
  base: [],
  version: undefined,
  rows: [],
  search: '',
  view: 'cards',
  page: 1,
  pageSize: 12,
  saving: false,
  savedFlash: false,
  saveError: null,
  notice: null,
  editing: null,
  importing: false,
});

export type SheetAction =
  | { type: 'loading' }
  | { type: 'loaded'; sheet: SheetLoad; draft: SheetDraft | null; notice: string | null }
  | { type: 'failed'; error: string }
  | { type: 'cell'; studentId: string; cell: Cell; value: number }
  | { type: 'rows'; rows: ScoreRow[] }
  | { type: 'search'; search: string }
  | { type: 'view'; view: SheetState['view'] }
  | { type: 'page'; page: number }
  | { type: 'pageSize'; pageSize: number }
  | { type: 'edit'; row: ScoreRow | null }
  | { type: 'import'; open: boolean }
  | { type: 'saving' }
  | { type: 'saved'; version: string | undefined; queued: boolean; notice: string | null }
  | { type: 'flashOver' }
  | { type: 'resynced'; sheet: SheetLoad; saved: ScoreRow[] }
  | { type: 'saveFailed'; error: string }
  | { type: 'discard' }
  | { type: 'notice'; notice: string | null };

const scoresOf = (r: ScoreRow): Scores => ({ ca1: r.ca1, ca2: r.ca2, ca3: r.ca3, exam: r.exam });

/**
 * A draft laid over a freshly loaded sheet. When the server's sheet has moved on since the draft was
 * begun, the draft's own starting values (and version) stay the base, so the save is merged cell by
 * cell with what colleagues saved meanwhile instead of overwriting it.
 */
function restore(sheet: SheetLoad, draft: SheetDraft | null): Pick<SheetState, 'rows' | 'base' | 'version'> {
  if (!draft) return { rows: sheet.rows, base: sheet.rows, version: sheet.version };
  const rows = withDraft(sheet.rows, draft.scores);
  if (draft.version === sheet.version) return { rows, base: sheet.rows, version: sheet.version };
  return { rows, base: withDraft(sheet.rows, draft.base), version: draft.version };
}

export function sheetReducer(state: SheetState, action: SheetAction): SheetState {
  switch (action.type) {
    case 'loading':
      return { ...initialSheetState(), view: state.view, pageSize: state.pageSize };
    case 'loaded':
      return {
        ...state,
        phase: 'ready',
        loadError: null,
        sheet: action.sheet,
        ...restore(action.sheet, action.draft),
        notice: action.notice,
      };
    case 'failed':
      return { ...state, phase: 'failed', loadError: action.error, sheet: null, rows: [], base: [] };
    case 'cell':
      return {
        ...state,
        rows: state.rows.map((r) => (r.studentId === action.studentId ? { ...r, [action.cell]: action.value } : r)),
      };
    case 'rows':
      return { ...state, rows: action.rows, editing: null };
    case 'search':
      return { ...state, search: action.search };
    case 'view':
      return { ...state, view: action.view };
    case 'page':
      return { ...state, page: action.page };
    case 'pageSize':
      return { ...state, pageSize: action.pageSize, page: 1 };
    case 'edit':
      return { ...state, editing: action.row };
    case 'import':
      return { ...state, importing: action.open };
    case 'saving':
      return { ...state, saving: true, saveError: null };
    case 'saved':
      // What was sent is the next save's base: a queued save keeps the version it was based on.
      return {
        ...state,
        saving: false,
        savedFlash: !action.queued,
        base: state.rows,
        version: action.queued ? state.version : (action.version ?? state.version),
        notice: action.notice,
      };
    case 'resynced': {
      // The server's sheet after a save it took (merged with colleagues' changes, perhaps): the next
      // save starts from it, keeping only what was typed since the save.
      const since = changedRows(state.rows, action.saved);
      const edits = Object.fromEntries(since.map((r) => [r.studentId, scoresOf(r)]));
      return {
        ...state,
        sheet: action.sheet,
        base: action.sheet.rows,
        rows: withDraft(action.sheet.rows, edits),
        version: action.sheet.version,
      };
    }
    case 'flashOver':
      return { ...state, savedFlash: false };
    case 'saveFailed':
      return { ...state, saving: false, saveError: action.error };
    case 'discard':
      return { ...state, rows: state.base, notice: null, saveError: null };
    case 'notice':
      return { ...state, notice: action.notice };
  }
}

/** The draft of the current edit, or null when nothing differs from the base. */
export function draftOf(
  state: SheetState,
  subjectClassId: string,
  owner: string | null,
  now: string,
): SheetDraft | null {
  const changed = changedRows(state.rows, state.base);
  if (changed.length === 0) return null;
  const base = new Map(state.base.map((r) => [r.studentId, r]));
  const draft: SheetDraft = { subjectClassId, version: state.version, base: {}, scores: {}, savedAt: now, owner };
  for (const r of changed) {
    draft.scores[r.studentId] = scoresOf(r);
    const b = base.get(r.studentId);
    if (b) draft.base[r.studentId] = scoresOf(b);
  }
  return draft;
}

export const hasEdits = (state: SheetState) =>
  state.rows.some((r, i) => {
    const b = state.base[i];
    return !b || b.studentId !== r.studentId || CELLS.some((c) => b[c] !== r[c]);
  });
