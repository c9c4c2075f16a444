export { updateStore } from './store';
export type { DownloadEvent, UpdateInfo, UpdateState, UpdateStatus } from './store';
export { UpdateDialog } from './UpdateDialog';
