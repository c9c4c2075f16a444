// The notification centre's own state in one reducer: the read marks, the filters and paging, the
// open dialog (a notice's details, its edit, the publish form), the kept publish form and the green
// notice, which stays until it is closed or replaced.
import { addReadMarks } from './readMarks';
import { emptyPublishForm, formAfterPublish, NO_FILTERS, type NoticeFilters, type PublishForm } from './rules';

export type OpenDialog =
  | { kind: 'details'; id: string }
  /** The edit of a notice; its details open again when it closes. */
  | { kind: 'edit'; id: string; header: string; message: string }
  | { kind: 'publish' }
  | null;

export interface NoticesState {
  read: readonly string[];
  filters: NoticeFilters;
  page: number;
  pageSize: number;
  dialog: OpenDialog;
  publish: PublishForm;
  notice: string | null;
}

export const initialNoticesState = (read: readonly string[], head: boolean): NoticesState => ({
  read,
  filters: NO_FILTERS,
  page: 1,
  pageSize: 10,
  dialog: null,
  publish: emptyPublishForm(head),
  notice: null,
});

export type NoticesAction =
  | { type: 'filter'; change: Partial<NoticeFilters> }
  | { type: 'page'; page: number }
  | { type: 'pageSize'; pageSize: number }
  /** Opening a notice marks it read. */
  | { type: 'open'; id: string }
  | { type: 'markRead'; ids: readonly string[] }
  | { type: 'edit'; id: string; header: string; message: string }
  | { type: 'editText'; header: string; message: string }
  | { type: 'publishing' }
  | { type: 'publishForm'; form: PublishForm }
  | { type: 'published'; notice: string | null }
  /** An edit went through: back to the notice's details. */
  | { type: 'edited'; notice: string | null }
  /** A change from the details (status, deletion) went through; a deletion closes them. */
  | { type: 'changed'; notice: string | null; close: boolean }
  | { type: 'close' }
  | { type: 'notice'; text: string | null };

export function noticesReducer(state: NoticesState, action: NoticesAction): NoticesState {
  switch (action.type) {
    case 'filter':
      return { ...state, filters: { ...state.filters, ...action.change }, page: 1 };
    case 'page':
      return { ...state, page: action.page };
    case 'pageSize':
      return { ...state, pageSize: action.pageSize, page: 1 };
    case 'open':
      return { ...state, read: addReadMarks(state.read, [action.id]), dialog: { kind: 'details', id: action.id } };
    case 'markRead':
      return { ...state, read: addReadMarks(state.read, action.ids) };
    case 'edit':
      return { ...state, dialog: { kind: 'edit', id: action.id, header: action.header, message: action.message } };
    case 'editText':
      return state.dialog?.kind === 'edit'
        ? { ...state, dialog: { ...state.dialog, header: action.header, message: action.message } }
        : state;
    case 'publishing':
      return { ...state, dialog: { kind: 'publish' } };
    case 'publishForm':
      return { ...state, publish: action.form };
    case 'published':
      return {
        ...state,
        dialog: null,
        publish: formAfterPublish(state.publish),
        notice: action.notice ?? state.notice,
      };
    case 'edited':
      return {
        ...state,
        dialog: state.dialog?.kind === 'edit' ? { kind: 'details', id: state.dialog.id } : state.dialog,
        notice: action.notice,
      };
    case 'changed':
      return { ...state, dialog: action.close ? null : state.dialog, notice: action.notice ?? state.notice };
    case 'close':
      // Leaving an edit goes back to the notice it was opened from.
      return { ...state, dialog: state.dialog?.kind === 'edit' ? { kind: 'details', id: state.dialog.id } : null };
    case 'notice':
      return { ...state, notice: action.text };
  }
}
