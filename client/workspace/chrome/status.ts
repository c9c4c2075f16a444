// Texts of the chrome's indicators, from the stores' figures.
import type { QueuedMutation } from '../../core/mutationQueue';

/** The footer's queue summary: rejected writes first, then waiting ones, else all synced. */
export function queueSummary(mutations: readonly Pick<QueuedMutation, 'status'>[], isSyncing: boolean): string {
  const failed = mutations.filter((m) => m.status === 'FAILED').length;
  const waiting = mutations.length - failed;
  if (failed > 0) return failed === 1 ? '1 change needs attention' : `${failed} changes need attention`;
  if (waiting > 0)
    return `${isSyncing ? 'Syncing' : 'Waiting to sync'}: ${waiting} ${waiting === 1 ? 'change' : 'changes'}`;
  return 'All changes synced';
}

/** The school name in the header: the user's school record, else the school context's, else the default. */
export function headerSchoolName(userSchool: unknown, contextSchool: unknown): string {
  const nameOf = (s: unknown) => {
    const name = s && typeof s === 'object' ? (s as { schoolName?: unknown }).schoolName : undefined;
    return typeof name === 'string' && name !== '' ? name : undefined;
  };
  return nameOf(userSchool) ?? nameOf(contextSchool) ?? 'Zenlora School';
}
