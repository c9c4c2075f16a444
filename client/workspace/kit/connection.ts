// This build's version, the API server as screens name it, and the school context's period texts.
import { API_BASE_URL, apiClient } from '../../core/apiClient';

/** This build's version, from the build's version setting (the footer, the settings status card). */
export const APP_VERSION: string = __ZENLORA_VERSION__;

/** The API base URL requests go to now (the build's, unless a test pointed the client elsewhere). */
export const apiBaseUrl = (): string => apiClient.instance.defaults.baseURL ?? API_BASE_URL;

/** The host name of the API base URL ("127.0.0.1", "api.school.ng"). */
export function apiHost(base: string = apiBaseUrl()): string {
  try {
    return new URL(base).hostname;
  } catch {
    return base;
  }
}

/** The API base URL without its scheme prefix. */
export const apiWithoutScheme = (base: string = apiBaseUrl()) => base.replace(/^[a-z][a-z0-9+.-]*:\/\//i, '');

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
