// The timetable screen's own state in one reducer: the section and class picked, the periods
// edited on screen (for one week only: changing any choice starts again from the week as loaded),
// the add dialog and its fields, and the outcome of the last save.
import { EMPTY_DRAFT, type SlotDraft, type TimeSlot } from './rules';

export interface TimetableState {
  /** Picked by the user; empty while the defaults apply. */
  sectionId: string;
  classId: string;
  /** The periods as edited, for the week under `editsFor`; laid over nothing else. */
  edits: TimeSlot[];
  editsFor: string | null;
  adding: boolean;
  draft: SlotDraft;
  draftError: string | null;
  saving: boolean;
  /** "Saved!" shows on the button while this is the week on screen. */
  savedFor: string | null;
  /** The queued notice or a refusal, for the week it concerns. */
  notice: { for: string; text: string } | null;
  saveError: { for: string; text: string } | null;
}

export const initialTimetableState: TimetableState = {
  sectionId: '',
  classId: '',
  edits: [],
  editsFor: null,
  adding: false,
  draft: EMPTY_DRAFT,
  draftError: null,
  saving: false,
  savedFor: null,
  notice: null,
  saveError: null,
};

export type TimetableAction =
  | { type: 'section'; sectionId: string }
  | { type: 'class'; classId: string }
  /** The week shown is read again: edits not saved are dropped. */
  | { type: 'reset' }
  | { type: 'openAdd' }
  | { type: 'closeAdd' }
  | { type: 'draft'; change: Partial<SlotDraft> }
  | { type: 'draftError'; message: string }
  /** `shown` is the week as on screen now; the new period goes after its periods. */
  | { type: 'add'; key: string; shown: readonly TimeSlot[]; slot: TimeSlot }
  | { type: 'remove'; key: string; shown: readonly TimeSlot[]; slot: TimeSlot }
  | { type: 'saving' }
  | { type: 'saved'; key: string; notice: string | null }
  | { type: 'refused'; key: string; message: string }
  | { type: 'savedShown' }
  /** The save is shown from elsewhere now (the week read again, or the queued write): the edits
   *  it sent go, unless more were made meanwhile. */
  | { type: 'settled'; key: string; sent: readonly TimeSlot[] };

/** The periods on screen for `key`: as edited, else as given (loaded or queued). */
export const shownSlots = (state: TimetableState, key: string | null, given: readonly TimeSlot[]) =>
  key !== null && state.editsFor === key ? state.edits : given;

export function timetableReducer(state: TimetableState, action: TimetableAction): TimetableState {
  switch (action.type) {
    case 'section':
      return { ...state, sectionId: action.sectionId, classId: '', editsFor: null, edits: [] };
    case 'class':
      return { ...state, classId: action.classId, editsFor: null, edits: [] };
    case 'reset':
      return { ...state, editsFor: null, edits: [], saveError: null, notice: null };
    case 'openAdd':
      return { ...state, adding: true, draftError: null };
    case 'closeAdd':
      return { ...state, adding: false, draftError: null };
    case 'draft':
      return { ...state, draft: { ...state.draft, ...action.change }, draftError: null };
    case 'draftError':
      return { ...state, draftError: action.message };
    case 'add':
      // The dialog closes and forgets the subject; day and times stay for the next period.
      return {
        ...state,
        edits: [...shownSlots(state, action.key, action.shown), action.slot],
        editsFor: action.key,
        adding: false,
        draft: { ...state.draft, subjectName: '' },
        draftError: null,
        savedFor: null,
      };
    case 'remove':
      return {
        ...state,
        edits: shownSlots(state, action.key, action.shown).filter((s) => s !== action.slot),
        editsFor: action.key,
        savedFor: null,
      };
    case 'saving':
      return { ...state, saving: true, saveError: null, notice: null };
    case 'saved':
      return {
        ...state,
        saving: false,
        savedFor: action.key,
        notice: action.notice ? { for: action.key, text: action.notice } : null,
      };
    case 'refused':
      return { ...state, saving: false, saveError: { for: action.key, text: action.message } };
    case 'savedShown':
      return { ...state, savedFor: null };
    case 'settled':
      return state.editsFor === action.key && state.edits === action.sent
        ? { ...state, editsFor: null, edits: [] }
        : state;
  }
}
