import { authStore } from '../../core/authStore';
import { mutationQueue } from '../../core/mutationQueue';

export const unsentWritesQuestion = (n: number) =>
  `${n} change(s) made offline have not reached the server yet. Signing out now discards them. Sign out anyway?`;

/**
 * The user's own sign-out (account menu, password screen). Asks first with the system's
 * confirmation box when writes made offline still wait, since signing out discards them.
 * Completes with true when the session ended, false when the user kept it.
 */
export async function confirmSignOut(): Promise<boolean> {
  // Every entry is discarded, refused ones included, so every entry counts.
  const waiting = mutationQueue.getState().mutations.length;
  if (waiting > 0 && !window.confirm(unsentWritesQuestion(waiting))) return false;
  await authStore.getState().logout();
  return true;
}
