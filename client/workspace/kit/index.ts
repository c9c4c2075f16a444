// The screen kit: the one place for each job every screen shares. Screens import from here only.
export { Pagination, type PaginationProps } from './Pagination';
export { pageCount, pageRange, pageSlice, pageSlots, type PageSlot } from './pagination';
export {
  Card,
  EmptyState,
  ErrorBanner,
  LoadingPanel,
  NOT_SAVED_OFFLINE_TEXT,
  NotSavedOfflineBanner,
  Notice,
  OfflineDataBanner,
  offlineDataText,
  PageFrame,
  PageHeader,
  type EmptyStateProps,
  type OfflineDataBannerProps,
  type PageHeaderProps,
} from './frame';
export { Modal, type ModalProps } from './Modal';
export { CloseButton, type CloseButtonProps } from './CloseButton';
export { useFocusTrap } from './focusTrap';
export { describeLoadError, describeRequestError, hasServerAnswer, OFFLINE_NEEDED_TEXT } from './requestError';
export {
  extractSignInDetails,
  SIGN_IN_DETAILS_FILE,
  signInDetailsCsv,
  signInDetailsText,
  type SignInDetail,
} from './signInDetails';
export { SignInDetailsDialog, type SignInDetailsDialogProps } from './SignInDetailsDialog';
export {
  buildSpreadsheet,
  exportSpreadsheet,
  readSpreadsheet,
  SPREADSHEET_ACCEPT,
  SpreadsheetReadError,
  XLSX_MEDIA_TYPE,
  type ReadOptions,
  type SheetRow,
} from './spreadsheet';
export { askConfirm, copyText, offerDownload, saveFile, showMessage } from './desktop';
export { QUEUED_WRITE_TEXT, writeOutcome, type WriteOutcome } from './writes';
export { exactAnswer, NotSavedOfflineError, offlineMarks, type OfflineMarks } from './offlineCopy';
export { createLatestGuard, useLatestLoad, type LatestLoad } from './latest';
export { loadWholeList, useWholeList, type ListResult, type WholeListState } from './lists';
export { loadNarrowedList, useNarrowedList, type Narrowing } from './narrowed';
export { personInitials, personName, personNameSurnameFirst, type NamedPerson } from './people';
export { classLabel, classMatchKey, findClassByText, flattenClassGroups, type ClassRecord } from './classes';
export { formatCount, formatNaira, nairaSign, parseNaira, sumNaira, type AmountCheck } from './money';
export { formatDate, formatDateTime, formatTime, toDateInput } from './dates';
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
} from './PrintHost';
export { ordinal, ReportCard, reportCardFacts, type StudentResult, type SubjectLine } from './ReportCard';
// Lists are read whole through the API client's loader; re-exported so screens need the kit only.
export { fetchWholeList, IncompleteListError } from '../../core/apiClient';
export { Button, Field, inputClass, type ButtonProps, type ButtonTone, type FieldProps } from './forms';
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
export type { ScreenProps, TabParams as ScreenTabParams } from './screen';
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
export { printScreen, useScreenPrint } from './screenPrint';
export { StatCard, ToneBadge, type BadgeTone, type StatCardProps } from './figures';
