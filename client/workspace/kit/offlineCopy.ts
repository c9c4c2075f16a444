// Answers served from the offline cache, and which of them may be shown as the data asked for.
import { offlineCopyOf, type ApiResponse } from '../../core/apiClient';

export interface OfflineMarks {
  /** Served from the offline cache at all. */
  fromOfflineCache: boolean;
  /** Served from another query's copy (same path, other parameters): not the data asked for. */
  approximate: boolean;
  cachedAt: string | null;
}

/** Reads the marks the API client puts on an offline answer (a header for any body, fields on records). */
export function offlineMarks(response: Pick<ApiResponse, 'data' | 'headers'>): OfflineMarks {
  const body = response.data as {
    _fromOfflineCache?: unknown;
    _offlineApproximate?: unknown;
    _cachedAt?: unknown;
  } | null;
  const record = typeof body === 'object' && body !== null && !Array.isArray(body) ? body : {};
  const copy = offlineCopyOf(response as ApiResponse);
  const fromOfflineCache = copy !== null || record._fromOfflineCache === true;
  const approximate = copy === 'approximate' || record._offlineApproximate === true;
  return {
    fromOfflineCache,
    approximate: fromOfflineCache && approximate,
    cachedAt: typeof record._cachedAt === 'string' ? record._cachedAt : null,
  };
}

/** Thrown by the kit's loaders for an approximate offline answer, so no screen shows it as its own. */
export class NotSavedOfflineError extends Error {
  constructor(readonly url: string) {
    super(`${url} was not saved for offline use.`);
    this.name = 'NotSavedOfflineError';
  }
}

/** The answer, unless it is another query's offline copy. */
export function exactAnswer<R extends Pick<ApiResponse, 'data' | 'headers' | 'config'>>(response: R): R {
  if (offlineMarks(response).approximate) throw new NotSavedOfflineError(String(response.config?.url ?? ''));
  return response;
}
