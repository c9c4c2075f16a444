// The screen kit: the one place for each job every screen shares. Screens import from here only.
//
// How a screen is put together from it (the students directory is the model):
// - Lists: `useWholeList(url, params, pick, { savedKey })` reads a list whole (pages joined), drops
//   late answers, keeps the list on screen while it is read again, falls back to the list's own
//   saved copy, and reads again quietly when the connection returns or a replay of the queue ends.
// - Writes: `sendWrite({ meta, refusedText, queuedText, signIn })` sends through
//   `mutationQueue.run` and answers sent, queued (with the "saved on this computer" notice) or
//   refused (with the reason). An edit's `meta.base` (`baseFromRecord`) carries the version and
//   values it was based on, for the conflict-safe rule. Sign-in details in an answer go to the workspace's `signInStore`, shown
//   by the `SignInDetailsHost` until "Done", whatever tab is open.
// - Queued writes in place: `usePendingWrites(feature)` gives the feature's queued writes, which
//   the screen lays over its list (its rules module says how), each row with a `PendingMark`.
// - Forms: `FormDialog` (title, fields, Cancel and a submit that waits) with `useFormWrite`
//   (busy, refusal shown, no close while the write runs); `ClassSelect`, `PersonTick`, `Field`.
// - Imports: `SheetImportDialog` with `useSheetImport(parse, failedText)`: the columns read, the
//   file chooser, the rows left out with their reasons, a preview of the rows to send, and the
//   import's write waiting in the dialog.
// - Files: `uploadFile(file, policy)` checks kind and size (and the file's first bytes) before
//   sending it to /upload/single and answers the stored file's address.
// - Lists the server pages itself: `usePagedList(url, params, pick)` reads one page at a time, drops
//   late answers and marks (or refuses) offline copies, as `useWholeList` does for whole lists.
export { Pagination, type PaginationProps } from './Pagination';
export { pageCount, pageRange, pageSlice, pageSlots, type PageSlot } from './pagination';
export {
  Card,
  EmptyState,
  ErrorBanner,
  IconButton,
  iconButtonClass,
  LoadingPanel,
  NOT_SAVED_OFFLINE_TEXT,
  NotSavedOfflineBanner,
  Notice,
  OfflineDataBanner,
  offlineDataText,
  PageFrame,
  PageHeader,
  RefreshButton,
  type EmptyStateProps,
  type IconButtonProps,
  type OfflineDataBannerProps,
  type PageHeaderProps,
  type RefreshButtonProps,
} from './frame';
export { Modal, type ModalProps } from './Modal';
export { ROW_ICONS, RowIcon, type RowIconName } from './rowIcons';
export { CloseButton, type CloseButtonProps } from './CloseButton';
export { useFocusTrap } from './focusTrap';
export {
  describeLoadError,
  describeRequestError,
  hasServerAnswer,
  LIST_NOT_SAVED_TEXT,
  OFFLINE_NEEDED_TEXT,
  PARTIAL_LIST_TEXT,
  UNREACHABLE_TEXT,
} from './requestError';
export {
  extractSignInDetails,
  SIGN_IN_DETAILS_FILE,
  signInDetailsCsv,
  signInDetailsText,
  type SignInDetail,
} from './signInDetails';
export {
  DISCARD_SIGN_IN_DETAILS_TEXT,
  SignInDetailsDialog,
  type SignInDetailsDialogProps,
} from './SignInDetailsDialog';
export {
  buildCsv,
  buildSpreadsheet,
  CSV_MEDIA_TYPE,
  exportCsv,
  exportSpreadsheet,
  readSpreadsheet,
  SPREADSHEET_ACCEPT,
  sheetRowNumber,
  sheetText,
  SpreadsheetReadError,
  XLSX_MEDIA_TYPE,
  type ReadOptions,
  type SheetRow,
} from './spreadsheet';
export {
  askConfirm,
  askQuestion,
  copyText,
  offerDownload,
  openWebAddress,
  saveFile,
  showMessage,
  webAddress,
  type Question,
} from './desktop';
export {
  CLASH_HELD_TEXT,
  notSent,
  QUEUED_WRITE_TEXT,
  refusalLines,
  sendWrite,
  signInDetailsOf,
  type SignInOffer,
  type WriteRequest,
  type WriteResult,
} from './writes';
export {
  acknowledgeSignInDetails,
  clearSignInDetails,
  offerReplayedAnswer,
  offerSignInDetails,
  replayedSignInDetails,
  signInStore,
  type SignInBatch,
  type SignInLabels,
} from './signInStore';
export { SignInDetailsHost } from './SignInDetailsHost';
// An edit's base for the conflict-safe rule, built from the record the screen showed.
export { baseFromRecord, type WriteBase } from '../../core/mutationQueue';
export {
  FormDialog,
  useFormWrite,
  type FormDialogProps,
  type FormWrite,
  type FormWriteOptions,
  type SentOrQueued,
} from './formDialog';
export {
  ColumnName,
  columnNames,
  SheetImportDialog,
  useSheetImport,
  type PreviewCell,
  type SheetImport,
  type SheetImportDialogProps,
  type SheetPreview,
} from './SheetImportDialog';
export { ClassSelect, PersonTick, type ClassSelectProps, type PersonTickProps } from './choices';
export {
  editedBody,
  NOT_SYNCED_HINT,
  NOT_SYNCED_TEXT,
  PendingMark,
  pendingWritesOf,
  usePendingWrites,
  WAITING_TO_SYNC_TEXT,
  worsePending,
  type PendingState,
  type PendingWrite,
} from './pendingWrites';
export { useSyncRefresh } from './syncRefresh';
export { exactAnswer, NotSavedOfflineError, offlineMarks, type OfflineMarks } from './offlineCopy';
export { createLatestGuard, useLatestLoad, type LatestLoad, type LatestLoadOptions } from './latest';
export {
  forgetHeldLists,
  loadWholeList,
  loadWholeListOrSaved,
  useWholeList,
  type ListResult,
  type WholeListOptions,
  type WholeListState,
} from './lists';
export { heldKeptStudents, pickStudentList, readKeptStudents, STUDENTS_READ, STUDENTS_SAVED_KEY } from './keptStudents';
export { loadNarrowedList, useNarrowedList, type Narrowing } from './narrowed';
export { loadPage, usePagedList, type PagedListState, type PagedResult, type PageOf } from './paged';
export { personInitials, personName, personNameSurnameFirst, type NamedPerson } from './people';
export { classLabel, classMatchKey, findClassByText, flattenClassGroups, type ClassRecord } from './classes';
export { formatCount, formatNaira, nairaSign, parseNaira, sumNaira, type AmountCheck } from './money';
export { formatCalendarDay, formatDate, formatDateTime, formatTime, toDateInput } from './dates';
export {
  IMAGE_WAIT_LIMIT_MS,
  imagesSettled,
  PRINT_DELAY_MS,
  PRINT_ROOT_ID,
  PrintHost,
  printDocument,
  printReportCards,
  printScreenArea,
  type PrintJob,
  type PrintOptions,
} from './PrintHost';
export { ordinal, ReportCard, reportCardFacts, type StudentResult, type SubjectLine } from './ReportCard';
// Lists are read whole through the API client's loader; re-exported so screens need the kit only.
export { fetchWholeList, IncompleteListError } from '../../core/apiClient';
export {
  Button,
  Field,
  filterSelectClass,
  inputClass,
  type ButtonProps,
  type ButtonTone,
  type FieldProps,
} from './forms';
export { APP_VERSION, apiBaseUrl, apiHost, apiWithoutScheme, pendingActionsBadge, periodText } from './connection';
export {
  actionRoles,
  canSee,
  headRoles,
  managementRoles,
  mayDo,
  ROLE_KEYS,
  rolesOf,
  type Action,
  type ActionRule,
  type RoleHolder,
  type RoleKey,
} from './roles';
export { useMayDo } from './useMayDo';
export { scaleOf, STANDARD_SCALE, type GradeBand } from './grading';
export { sendOnlineEdit, staleText, type OnlineEdit, type OnlineEditResult } from './onlineEdit';
export {
  acceptOf,
  FILE_KINDS,
  MB,
  PICTURE_KINDS,
  UPLOAD_PATH,
  uploadedUrl,
  uploadFile,
  UploadRefusedError,
  uploadRefusal,
  type FileKind,
  type UploadOptions,
  type UploadPolicy,
} from './uploads';
export { markUnsaved, UNSAVED_MARK_LABEL, unsavedTabs } from './unsavedTabs';
export type { ScreenProps, TabParams as ScreenTabParams } from './screen';
export {
  RecordSelect,
  SearchBox,
  TableHead,
  ViewSwitch,
  type RecordSelectProps,
  type SearchBoxProps,
  type ViewSwitchProps,
} from './toolbar';
export {
  chooseSession,
  currentPeriodChoice,
  NO_PERIOD,
  pickSessionList,
  pickTermList,
  SESSIONS_READ,
  termInSession,
  termLabel,
  termName,
  termsOfSession,
  TERMS_READ,
  type PeriodChoice,
  type SessionRecord as PeriodSession,
  type TermRecord as PeriodTerm,
} from './period';
export { PeriodPicker, usePeriodChoice, type PeriodChoiceState, type PeriodPickerProps } from './PeriodPicker';
export { changeNames, countOf, describeChange } from './changeNames';
export { nameSnapshot } from './nameSnapshot';
export { clearScreenRequests, requestScreenAction, useScreenRequests, type ScreenRequest } from './screenRequests';
export { printScreen, useScreenPrint } from './screenPrint';
export { StatCard, ToneBadge, type BadgeTone, type StatCardProps } from './figures';
export { afterNextPaint } from './afterPaint';
