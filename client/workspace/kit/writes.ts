// What the user is told after a write sent through `mutationQueue.run`.
import type { RunResult } from '../../core/mutationQueue';

/** Said for every write that could not reach the server and waits on this computer. */
export const QUEUED_WRITE_TEXT = 'Saved on this computer. It will be sent when you are back online.';

export interface WriteOutcome {
  /** The write waits in the queue. */
  pending: boolean;
  /** What to show in the green notice; null when the screen shows nothing for a sent write. */
  notice: string | null;
}

/**
 * A queued write always says that it is saved here and sent later, never a plain success, so the
 * user does not enter it a second time (which the replay would turn into a duplicate).
 * `queued` lets a screen word it for its own record; `sent` is the notice for an applied write.
 */
export function writeOutcome(
  result: Pick<RunResult<unknown>, 'pending'>,
  texts: { sent?: string | null; queued?: string } = {},
): WriteOutcome {
  if (result.pending) return { pending: true, notice: texts.queued || QUEUED_WRITE_TEXT };
  return { pending: false, notice: texts.sent ?? null };
}
