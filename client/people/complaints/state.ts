// The desk's own state in one reducer: search, status filter and page, the open dialog (the new
// ticket, or a ticket's thread and its reply), the kept ticket form, the green notice, and the
// tickets this screen resolved before its list was read again.
import { emptyTicketForm, type Complaint, type StatusFilter, type TicketForm } from './rules';

export type OpenDialog = { kind: 'file' } | { kind: 'thread'; id: string; replying: boolean } | null;

export interface DeskState {
  search: string;
  status: StatusFilter;
  page: number;
  pageSize: number;
  dialog: OpenDialog;
  form: TicketForm;
  notice: string | null;
  resolvedHere: ReadonlySet<string>;
  /** Tickets as the server answered a reply, until the list read again holds as much. */
  answered: ReadonlyMap<string, Complaint>;
}

export const initialDeskState = (): DeskState => ({
  search: '',
  status: 'all',
  page: 1,
  pageSize: 10,
  dialog: null,
  form: emptyTicketForm(),
  notice: null,
  resolvedHere: new Set(),
  answered: new Map(),
});

export type DeskAction =
  | { type: 'search'; text: string }
  | { type: 'status'; status: StatusFilter }
  | { type: 'page'; page: number }
  | { type: 'pageSize'; pageSize: number }
  | { type: 'open'; dialog: Exclude<OpenDialog, null> }
  | { type: 'replying'; on: boolean }
  | { type: 'close' }
  | { type: 'form'; form: TicketForm }
  /** Filed (sent or queued): the dialog closes, subject and explanation empty, the channel stays. */
  | { type: 'filed'; notice: string | null }
  | { type: 'replied'; notice: string | null; ticket?: Complaint }
  | { type: 'resolved'; id: string; notice: string | null }
  | { type: 'notice'; text: string | null };

export function deskReducer(state: DeskState, action: DeskAction): DeskState {
  switch (action.type) {
    case 'search':
      return { ...state, search: action.text };
    case 'status':
      return { ...state, status: action.status };
    case 'page':
      return { ...state, page: action.page };
    case 'pageSize':
      return { ...state, pageSize: action.pageSize, page: 1 };
    case 'open':
      return { ...state, notice: null, dialog: action.dialog };
    case 'replying':
      return state.dialog?.kind === 'thread' ? { ...state, dialog: { ...state.dialog, replying: action.on } } : state;
    case 'close':
      return { ...state, dialog: null };
    case 'form':
      return { ...state, form: action.form };
    case 'filed':
      return {
        ...state,
        dialog: null,
        notice: action.notice,
        form: { ...emptyTicketForm(), channel: state.form.channel },
      };
    case 'replied':
      return {
        ...state,
        answered: action.ticket ? new Map([...state.answered, [action.ticket._id, action.ticket]]) : state.answered,
        notice: action.notice,
        dialog: state.dialog?.kind === 'thread' ? { ...state.dialog, replying: false } : state.dialog,
      };
    case 'resolved':
      return { ...state, notice: action.notice, resolvedHere: new Set([...state.resolvedHere, action.id]) };
    case 'notice':
      return { ...state, notice: action.text };
  }
}
