// One wording for failed requests, in plain words: the server's reason, else "can't reach the
// school server" when no server answered, else the screen's own fallback. Never an address, a port,
// an HTTP verb or a program's internal text.
import { failureText, IncompleteListError, readableServerMessage, UNREACHABLE_TEXT } from '../../core/apiClient';
import { WriteNotKeptError } from '../../core/mutationQueue';
import { NotSavedOfflineError } from './offlineCopy';

export { UNREACHABLE_TEXT };

/** For a job that needs the server while the program knows it is offline. */
export const OFFLINE_NEEDED_TEXT = 'You appear to be offline. This needs an internet connection.';

/** Whether the failure came with an answer from the server (any status). */
export function hasServerAnswer(error: unknown): boolean {
  return typeof error === 'object' && error !== null && (error as { response?: unknown }).response != null;
}

/**
 * The text a screen shows for a failed request: the server's `message` when it answered with a
 * readable one; with no answer at all (no network, time-out) the unreachable text; else (a refusal
 * without a reason, a fault in the program) the screen's own fallback.
 */
export function describeRequestError(error: unknown, fallback: string): string {
  // Met no server and could not be kept on this computer either: the user must not think it saved.
  if (error instanceof WriteNotKeptError) return error.message;
  return failureText(error, fallback);
}

export const PARTIAL_LIST_TEXT = 'Only part of the list could be loaded. Refresh to try again.';
export const LIST_NOT_SAVED_TEXT = 'This list was not saved for offline use. Connect to the internet to load it.';

/**
 * The text of a failed load: the server's `message`, else what happened in the user's words (no
 * connection, only part of a list, not saved offline), else the fallback ("Failed to load
 * students."). Never an internal text: no paths, page numbers, transport texts or program errors.
 */
export function describeLoadError(error: unknown, fallback: string): string {
  const message = readableServerMessage(error);
  if (message) return message;
  if (error instanceof IncompleteListError) return PARTIAL_LIST_TEXT;
  if (error instanceof NotSavedOfflineError) return LIST_NOT_SAVED_TEXT;
  return failureText(error, fallback);
}
