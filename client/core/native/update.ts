// Update service binding (on-demand module). Stays minimal until the update work lands.
import { invoke } from './bridge';

export interface UpdateRecord {
  rid: number;
  currentVersion: string;
  version: string;
  date?: string;
  body?: string;
  rawJson: unknown;
}

/** Resolves with the update record, or null when no newer release exists. */
export const check = () => invoke<UpdateRecord | null>('update_check');
/** Downloads, verifies and installs the update behind the handle. */
export const downloadAndInstall = (rid: number) => invoke<null>('update_download_and_install', { rid });
export const close = (rid: number) => invoke<null>('resource_close', { rid });
