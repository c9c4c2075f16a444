// The admissions screen's own state in one reducer: the view, the chosen cycle, the applicant
// filters, a page and size per view, the open dialog, the green notice, the kept new-cycle form
// and the cycles whose close or reopen runs.
import {
  cycleFormAfterSave,
  emptyCycleForm,
  NO_FILTERS,
  type Applicant,
  type ApplicantFilters,
  type CycleForm,
} from './rules';

export type View = 'cycles' | 'applicants';

export type OpenDialog =
  | { kind: 'newCycle' }
  /** The dossier; `declining` shows the decline dialog in its place until it is done. */
  | { kind: 'dossier'; applicant: Applicant; declining: boolean }
  | { kind: 'letter'; applicant: Applicant }
  | null;

interface Paging {
  page: number;
  pageSize: number;
}

export interface AdmissionsState {
  view: View;
  cycleId: string | null;
  filters: ApplicantFilters;
  paging: Record<View, Paging>;
  dialog: OpenDialog;
  notice: string | null;
  form: CycleForm;
  busyCycles: ReadonlySet<string>;
}

export const initialAdmissionsState = (): AdmissionsState => ({
  view: 'cycles',
  cycleId: null,
  filters: NO_FILTERS,
  paging: { cycles: { page: 1, pageSize: 10 }, applicants: { page: 1, pageSize: 10 } },
  dialog: null,
  notice: null,
  form: emptyCycleForm,
  busyCycles: new Set(),
});

export type AdmissionsAction =
  | { type: 'selectCycle'; id: string }
  | { type: 'view'; view: View }
  | { type: 'filter'; change: Partial<ApplicantFilters> }
  | { type: 'page'; view: View; page: number }
  | { type: 'pageSize'; view: View; pageSize: number }
  | { type: 'open'; dialog: Exclude<OpenDialog, null> }
  | { type: 'close' }
  | { type: 'notice'; text: string | null }
  | { type: 'form'; form: CycleForm }
  | { type: 'sessions'; firstId: string | undefined }
  | { type: 'cycleOpened'; notice: string | null }
  | { type: 'declining'; on: boolean }
  /** A decision went out or was queued: the dossier showing that applicant shows it at once. */
  | { type: 'decided'; id: string; status: string; reviewNotes: string; notice: string | null }
  | { type: 'cycleBusy'; id: string; on: boolean };

export function admissionsReducer(state: AdmissionsState, action: AdmissionsAction): AdmissionsState {
  switch (action.type) {
    case 'selectCycle':
      // The cycle already chosen is neither read again nor switched to.
      if (state.cycleId === action.id) return state;
      return {
        ...state,
        cycleId: action.id,
        view: 'applicants',
        notice: null,
        paging: { ...state.paging, applicants: { ...state.paging.applicants, page: 1 } },
      };
    case 'view':
      if (action.view === 'applicants' && !state.cycleId) return state;
      return { ...state, view: action.view };
    case 'filter':
      return { ...state, notice: null, filters: { ...state.filters, ...action.change } };
    case 'page':
      return {
        ...state,
        paging: { ...state.paging, [action.view]: { ...state.paging[action.view], page: action.page } },
      };
    case 'pageSize':
      return { ...state, paging: { ...state.paging, [action.view]: { page: 1, pageSize: action.pageSize } } };
    case 'open':
      return { ...state, notice: null, dialog: action.dialog };
    case 'close':
      return { ...state, dialog: null };
    case 'notice':
      return { ...state, notice: action.text };
    case 'form':
      return { ...state, form: action.form };
    case 'sessions':
      if (state.form.sessionId || !action.firstId) return state;
      return { ...state, form: { ...state.form, sessionId: action.firstId } };
    case 'cycleOpened':
      return { ...state, dialog: null, notice: action.notice, form: cycleFormAfterSave(state.form) };
    case 'declining':
      return state.dialog?.kind === 'dossier' ? { ...state, dialog: { ...state.dialog, declining: action.on } } : state;
    case 'decided': {
      const d = state.dialog;
      const shown =
        d?.kind === 'dossier' && d.applicant._id === action.id
          ? {
              ...d,
              declining: false,
              applicant: { ...d.applicant, applicationStatus: action.status, reviewNotes: action.reviewNotes },
            }
          : d;
      return { ...state, dialog: shown, notice: action.notice };
    }
    case 'cycleBusy': {
      const busy = new Set(state.busyCycles);
      if (action.on) busy.add(action.id);
      else busy.delete(action.id);
      return { ...state, busyCycles: busy, notice: action.on ? null : state.notice };
    }
  }
}
