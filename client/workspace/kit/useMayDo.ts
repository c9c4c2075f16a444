// The gate a screen asks before offering a write: follows the signed-in user as it changes.
import { useCallback } from 'react';
import { authStore } from '../../core/authStore';
import { mayDo, type Action } from './roles';

/** `may('students.create')` is true when the signed-in user's role admits that write. */
export function useMayDo(): (action: Action) => boolean {
  const user = authStore((s) => s.user);
  return useCallback((action: Action) => mayDo(user, action), [user]);
}
