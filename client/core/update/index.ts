export { updateStore } from './store';
export type { UpdateInfo, UpdateState, UpdateStatus } from './store';
export { UpdateDialog } from './UpdateDialog';
