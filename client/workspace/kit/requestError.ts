// One wording for failed requests.
import { serverMessage } from '../../core/apiClient';
import { WriteNotKeptError } from '../../core/mutationQueue';

export const OFFLINE_NEEDED_TEXT = 'You appear to be offline. This needs an internet connection.';

/** Whether the failure came with an answer from the server (any status). */
export function hasServerAnswer(error: unknown): boolean {
  return typeof error === 'object' && error !== null && (error as { response?: unknown }).response != null;
}

/**
 * The text a screen shows for a failed request: the server's `message` when it answered with one,
 * else the screen's own fallback; with no answer at all (no network, time-out) the offline text.
 */
export function describeRequestError(error: unknown, fallback: string): string {
  // Met no server and could not be kept on this computer either: the user must not think it saved.
  if (error instanceof WriteNotKeptError) return error.message;
  if (!hasServerAnswer(error)) return OFFLINE_NEEDED_TEXT;
  return serverMessage(error) ?? fallback;
}

/**
 * For loads that fall back to their own saved copy: the server's `message`, else the error's own
 * text, else the fallback ("Failed to load students.").
 */
export function describeLoadError(error: unknown, fallback: string): string {
  const own = error instanceof Error && error.message ? error.message : undefined;
  return serverMessage(error) ?? own ?? fallback;
}
