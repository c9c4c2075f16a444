import { authStore } from '../../core/authStore';
import { mutationQueue } from '../../core/mutationQueue';
import { askQuestion } from '../kit';

export const unsentWritesQuestion = (n: number) =>
  `${n === 1 ? '1 change made offline has' : `${n} changes made offline have`} not reached the server yet. Signing out now discards ${n === 1 ? 'it' : 'them'}.`;

export const KEEP_WORKING = '_Keep working';
export const DISCARD_AND_SIGN_OUT = '_Discard and sign out';

/**
 * The user's own sign-out (account menu, password screen). Asks first, in the desktop's own
 * dialog with buttons that say what they do, when writes made offline still wait, since signing
 * out discards them. Completes with true when the session ended, false when the user kept it.
 */
export async function confirmSignOut(): Promise<boolean> {
  // Every entry is discarded, refused ones included, so every entry counts.
  const waiting = mutationQueue.getState().mutations.length;
  if (
    waiting > 0 &&
    !(await askQuestion({
      message: unsentWritesQuestion(waiting),
      cancel: KEEP_WORKING,
      confirm: DISCARD_AND_SIGN_OUT,
      destructive: true,
    }))
  )
    return false;
  await authStore.getState().logout();
  return true;
}
