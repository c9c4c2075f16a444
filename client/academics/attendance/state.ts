// The attendance screen's own state in one reducer: the choices (class, view, dates), the marks
// the teacher has set on the register shown, and the outcome of the last save. Marks belong to one
// class and day: changing either starts again from the register as loaded.
import { allPresent, dateOrKeep, defaultPeriod, todayUtc, type AttendanceStatus, type RegisterLine } from './rules';

export type View = 'register' | 'summary';

export interface AttendanceState {
  classId: string;
  view: View;
  date: string;
  from: string;
  to: string;
  /** The marks the teacher set, for the register under `marksFor` (a class and day); laid over the
   *  marks as loaded, so a quiet re-read shows a colleague's marks on the students not touched here. */
  marks: Record<string, AttendanceStatus>;
  marksFor: string | null;
  /** Saved (or queued) under this class and day: the register now counts as taken. */
  savedFor: string | null;
  saving: boolean;
  success: string | null;
  saveError: string | null;
}

/** The marks on screen: as loaded (and queued), with the teacher's own over them. */
export const shownMarks = (state: AttendanceState, key: string, loaded: Record<string, AttendanceStatus>) =>
  state.marksFor === key ? { ...loaded, ...state.marks } : loaded;

export const registerKey = (classId: string, date: string) => `${classId}|${date}`;

/** The state a screen opens with; `opened` is what its tab names (a class, a day no later than today). */
export function initialAttendanceState(
  now: Date = new Date(),
  opened: { classId?: unknown; date?: unknown } = {},
): AttendanceState {
  const period = defaultPeriod(now);
  const today = todayUtc(now);
  const day = typeof opened.date === 'string' ? dateOrKeep(opened.date, today) : today;
  return {
    classId: typeof opened.classId === 'string' ? opened.classId : '',
    view: 'register',
    date: day > today ? today : day,
    from: period.from,
    to: period.to,
    marks: {},
    marksFor: null,
    savedFor: null,
    saving: false,
    success: null,
    saveError: null,
  };
}

export type AttendanceAction =
  | { type: 'class'; classId: string }
  | { type: 'view'; view: View }
  /** The date field's value; an emptied field goes back to today. */
  | { type: 'date'; value: string; today: string }
  | { type: 'from'; value: string }
  | { type: 'to'; value: string; today: string }
  /** The register is read again: marks not saved are dropped. */
  | { type: 'reset' }
  | { type: 'mark'; key: string; studentId: string; status: AttendanceStatus }
  | { type: 'allPresent'; key: string; lines: readonly RegisterLine[] }
  | { type: 'saveError'; message: string }
  | { type: 'saving' }
  | { type: 'saved'; key: string; notice: string }
  | { type: 'refused'; message: string };

const fresh = (s: AttendanceState): AttendanceState => ({ ...s, success: null, saveError: null });

export function attendanceReducer(state: AttendanceState, action: AttendanceAction): AttendanceState {
  switch (action.type) {
    case 'class':
      return fresh({ ...state, classId: action.classId, marksFor: null, savedFor: null });
    case 'reset':
      return fresh({ ...state, marksFor: null, savedFor: null });
    case 'view':
      return fresh({ ...state, view: action.view });
    case 'date': {
      const date = action.value === '' ? action.today : dateOrKeep(action.value, state.date);
      // No day after today.
      return fresh({ ...state, date: date > action.today ? action.today : date, marksFor: null, savedFor: null });
    }
    case 'from': {
      const from = dateOrKeep(action.value, state.from);
      return { ...state, from: from > state.to ? state.to : from };
    }
    case 'to': {
      const to = dateOrKeep(action.value, state.to);
      const bounded = to > action.today ? action.today : to;
      return { ...state, to: bounded < state.from ? state.from : bounded };
    }
    case 'mark': {
      const base = state.marksFor === action.key ? state.marks : {};
      return { ...state, marksFor: action.key, marks: { ...base, [action.studentId]: action.status }, success: null };
    }
    case 'allPresent':
      return { ...state, marksFor: action.key, marks: allPresent(action.lines), success: null };
    case 'saveError':
      return { ...state, saveError: action.message, success: null };
    case 'saving':
      return { ...state, saving: true, saveError: null, success: null };
    case 'saved':
      return { ...state, saving: false, savedFor: action.key, success: action.notice };
    case 'refused':
      return { ...state, saving: false, saveError: action.message };
  }
}
