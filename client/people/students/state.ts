// The directory screen's own state in one reducer: filters and paging, the open dialog, the green
// notice, the kept admission form and promotion choices, and the rows whose action runs. The
// notice clears on the user's next action, so it always speaks of the last one.
import {
  toggled,
  emptyAdmission,
  admissionAfterSave,
  NO_FILTERS,
  type AdmissionForm,
  type Student,
  type StudentFilters,
} from './rules';

/** Kept by the screen while it lives, so the dialog reopens with the last choices. */
export interface PromotionState {
  fromClassId: string;
  toClassId: string;
  excluded: ReadonlySet<string>;
  sessionId: string;
}

export type OpenDialog =
  | { kind: 'enroll' }
  | { kind: 'bulk' }
  | { kind: 'promote' }
  | { kind: 'graduate' }
  | { kind: 'edit'; student: Student }
  | { kind: 'profile'; student: Student }
  | null;

export interface DirectoryState {
  filters: StudentFilters;
  page: number;
  pageSize: number;
  dialog: OpenDialog;
  notice: string | null;
  admission: AdmissionForm;
  promotion: PromotionState;
  /** Rows whose status change or password reset is running: their buttons wait. */
  busyRows: ReadonlySet<string>;
  exporting: boolean;
}

export const NO_PROMOTION: PromotionState = { fromClassId: '', toClassId: '', excluded: new Set(), sessionId: '' };

export const initialDirectoryState = (): DirectoryState => ({
  filters: NO_FILTERS,
  page: 1,
  pageSize: 10,
  dialog: null,
  notice: null,
  admission: emptyAdmission(),
  promotion: NO_PROMOTION,
  busyRows: new Set(),
  exporting: false,
});

export type DirectoryAction =
  | { type: 'filter'; change: Partial<StudentFilters> }
  | { type: 'page'; page: number }
  | { type: 'pageSize'; pageSize: number }
  | { type: 'open'; dialog: Exclude<OpenDialog, null> }
  | { type: 'close' }
  | { type: 'notice'; text: string | null }
  /** A dialog's write went through (sent or queued): it closes, with the write's notice. */
  | { type: 'written'; notice: string | null }
  | { type: 'admission'; form: AdmissionForm }
  | { type: 'admitted'; notice: string | null }
  | { type: 'promotion'; choice: PromotionState }
  | { type: 'promoted'; notice: string | null }
  /** The sessions arrived: the current (else the first) is the promotion's until the user picks another. */
  | { type: 'sessions'; firstId: string | undefined }
  | { type: 'rowBusy'; id: string; on: boolean }
  | { type: 'exporting'; on: boolean };

export function directoryReducer(state: DirectoryState, action: DirectoryAction): DirectoryState {
  switch (action.type) {
    case 'filter':
      return { ...state, notice: null, filters: { ...state.filters, ...action.change } };
    case 'page':
      return { ...state, notice: null, page: action.page };
    case 'pageSize':
      return { ...state, notice: null, pageSize: action.pageSize };
    case 'open':
      return { ...state, notice: null, dialog: action.dialog };
    case 'close':
      return { ...state, dialog: null };
    case 'notice':
      return { ...state, notice: action.text };
    case 'written':
      return { ...state, dialog: null, notice: action.notice };
    case 'admission':
      return { ...state, admission: action.form };
    case 'admitted':
      return { ...state, dialog: null, notice: action.notice, admission: admissionAfterSave(state.admission) };
    case 'promotion':
      return { ...state, promotion: action.choice };
    case 'promoted':
      return { ...state, dialog: null, notice: action.notice, promotion: { ...state.promotion, excluded: new Set() } };
    case 'sessions':
      if (state.promotion.sessionId || !action.firstId) return state;
      return { ...state, promotion: { ...state.promotion, sessionId: action.firstId } };
    case 'rowBusy':
      return {
        ...state,
        notice: action.on ? null : state.notice,
        busyRows: toggled(state.busyRows, action.id, action.on),
      };
    case 'exporting':
      return { ...state, notice: action.on ? null : state.notice, exporting: action.on };
  }
}
