// Texts of the connection and queue indicators, from the stores' figures.
import type { QueuedMutation } from '../../core/mutationQueue';
import { API_BASE_URL } from '../../core/apiClient';

/** The host name of the API base URL ("127.0.0.1", "api.school.ng"). */
export function apiHost(base: string = API_BASE_URL): string {
  try {
    return new URL(base).hostname;
  } catch {
    return base;
  }
}

/** The API base URL without its scheme prefix. */
export const apiWithoutScheme = (base: string = API_BASE_URL) => base.replace(/^[a-z][a-z0-9+.-]*:\/\//i, '');

/** The footer's queue summary: rejected writes first, then waiting ones, else all synced. */
export function queueSummary(mutations: readonly Pick<QueuedMutation, 'status'>[], isSyncing: boolean): string {
  const failed = mutations.filter((m) => m.status === 'FAILED').length;
  const waiting = mutations.length - failed;
  if (failed > 0) return `${failed} change${failed === 1 ? '' : 's'} need attention`;
  if (waiting > 0) return `${isSyncing ? 'Syncing' : 'Waiting to sync'}: ${waiting} ${waiting === 1 ? 'change' : 'changes'}`;
  return 'All changes synced';
}

/** "1 Pending Action Queued", "2 Pending Actions Queued". */
export const pendingActionsBadge = (n: number) => `${n} Pending ${n === 1 ? 'Action' : 'Actions'} Queued`;

/** Session and term as display texts (the school context holds them as given). */
export function periodText(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number') return String(value);
  if (value && typeof value === 'object') {
    const v = value as { session?: unknown; term?: unknown; name?: unknown };
    for (const field of [v.session, v.term, v.name]) if (typeof field === 'string' && field) return field;
  }
  return '';
}

/** The school name in the header: the user's school record, else the school context's, else the default. */
export function headerSchoolName(userSchool: unknown, contextSchool: unknown): string {
  const nameOf = (s: unknown) => {
    const name = s && typeof s === 'object' ? (s as { schoolName?: unknown }).schoolName : undefined;
    return typeof name === 'string' && name !== '' ? name : undefined;
  };
  return nameOf(userSchool) ?? nameOf(contextSchool) ?? 'Zenlora School';
}

/** This build's version, from the build's version setting. */
export const APP_VERSION: string = __ZENLORA_VERSION__;
