// One wording for failed requests, in plain words: the server's reason, else "can't reach the
// school server" when no server answered, else the screen's own fallback. Never an address, a port,
// an HTTP verb or a program's internal text.
import { failureText, UNREACHABLE_TEXT } from '../../core/apiClient';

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
  return failureText(error, fallback);
}

/** For loads ("Failed to load students."): worded as any request is; an error's own text (a
 *  transport's "Could not connect to 127.0.0.1", a reader's page numbers) is never shown. */
export function describeLoadError(error: unknown, fallback: string): string {
  return failureText(error, fallback);
}
