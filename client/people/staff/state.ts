// The staff screen's own state in one reducer: filters and paging, the open dialog, the green
// notice and the cards whose action runs. The notice clears on the user's next action, so it
// always speaks of the last one.
import { NO_FILTERS, type StaffFilters, type StaffRecord } from './rules';

export type OpenDialog =
  | { kind: 'add' }
  | { kind: 'edit'; member: StaffRecord }
  | { kind: 'profile'; member: StaffRecord }
  | { kind: 'bulk' }
  | null;

export interface StaffState {
  filters: StaffFilters;
  page: number;
  pageSize: number;
  dialog: OpenDialog;
  notice: string | null;
  /** Members whose status change or password reset runs: their buttons wait. */
  busy: ReadonlySet<string>;
  exporting: boolean;
}

/** Three rows of three cards. */
export const FIRST_PAGE_SIZE = 9;
/** The size chooser: the first size, so it shows what is on screen, and the kit's usual ones. */
export const PAGE_SIZES = [FIRST_PAGE_SIZE, 10, 25, 50, 100];

export const initialStaffState = (): StaffState => ({
  filters: NO_FILTERS,
  page: 1,
  pageSize: FIRST_PAGE_SIZE,
  dialog: null,
  notice: null,
  busy: new Set(),
  exporting: false,
});

export type StaffAction =
  | { type: 'filter'; change: Partial<StaffFilters> }
  | { type: 'page'; page: number }
  | { type: 'pageSize'; pageSize: number }
  | { type: 'open'; dialog: Exclude<OpenDialog, null> }
  | { type: 'close' }
  | { type: 'notice'; text: string | null }
  /** A dialog's write went through (sent or queued): it closes, with the write's notice. */
  | { type: 'written'; notice: string | null }
  /** A member's status was switched: the profile showing them says so at once. */
  | { type: 'statusSet'; id: string; status: string; notice: string | null }
  | { type: 'busy'; id: string; on: boolean }
  | { type: 'exporting'; on: boolean };

export function staffReducer(state: StaffState, action: StaffAction): StaffState {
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
    case 'statusSet': {
      const d = state.dialog;
      const dialog =
        d?.kind === 'profile' && d.member._id === action.id
          ? { ...d, member: { ...d.member, status: action.status } }
          : d;
      return { ...state, dialog, notice: action.notice };
    }
    case 'busy': {
      const busy = new Set(state.busy);
      if (action.on) busy.add(action.id);
      else busy.delete(action.id);
      return { ...state, notice: action.on ? null : state.notice, busy };
    }
    case 'exporting':
      return { ...state, notice: action.on ? null : state.notice, exporting: action.on };
  }
}
