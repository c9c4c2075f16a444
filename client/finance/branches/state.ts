// The campuses screen's own state in one reducer: the search (typed, and the text the server was
// asked for), the page, the open dialog, the green notice and the cards whose write runs.
import type { BranchCampus } from './rules';
import { START_PAGE_SIZE } from './rules';

export type OpenDialog = { kind: 'add' } | { kind: 'edit'; branch: BranchCampus } | null;

export interface CampusesState {
  /** As typed. */
  search: string;
  /** The search the server is asked for: the typed text once it has held still. */
  query: string;
  page: number;
  pageSize: number;
  dialog: OpenDialog;
  notice: string | null;
  /** "Sync Campuses" runs: its icon spins. */
  syncing: boolean;
  /** Campuses whose deletion or main-campus choice runs: their buttons wait. */
  busy: ReadonlySet<string>;
}

export const initialCampusesState = (): CampusesState => ({
  search: '',
  query: '',
  page: 1,
  pageSize: START_PAGE_SIZE,
  dialog: null,
  notice: null,
  syncing: false,
  busy: new Set(),
});

export type CampusesAction =
  | { type: 'search'; text: string }
  /** The typed search held still: asked of the server from page 1. */
  | { type: 'query' }
  | { type: 'page'; page: number }
  | { type: 'pageSize'; pageSize: number }
  | { type: 'open'; dialog: Exclude<OpenDialog, null> }
  | { type: 'close' }
  | { type: 'notice'; text: string | null }
  | { type: 'written'; notice: string | null }
  | { type: 'syncing'; on: boolean }
  | { type: 'busy'; id: string; on: boolean };

export function campusesReducer(state: CampusesState, action: CampusesAction): CampusesState {
  switch (action.type) {
    case 'search':
      return { ...state, search: action.text };
    case 'query':
      return state.query === state.search ? state : { ...state, query: state.search, page: 1 };
    case 'page':
      return { ...state, notice: null, page: action.page };
    case 'pageSize':
      return { ...state, notice: null, pageSize: action.pageSize, page: 1 };
    case 'open':
      return { ...state, notice: null, dialog: action.dialog };
    case 'close':
      return { ...state, dialog: null };
    case 'notice':
      return { ...state, notice: action.text };
    case 'written':
      return { ...state, dialog: null, notice: action.notice };
    case 'syncing':
      return { ...state, syncing: action.on };
    case 'busy': {
      const busy = new Set(state.busy);
      if (action.on) busy.add(action.id);
      else busy.delete(action.id);
      return { ...state, busy };
    }
  }
}
