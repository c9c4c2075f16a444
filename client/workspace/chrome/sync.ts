import { apiClient } from '../../core/apiClient';
import { mutationQueue } from '../../core/mutationQueue';
import { syncDown } from '../../core/sync';

/** A manual sync: replay the write queue, wait for it, then refresh the local copy. */
export async function manualSync(): Promise<void> {
  await mutationQueue.getState().processQueue(apiClient);
  await syncDown();
}

/** The queue replay alone (the footer's "Sync now"). */
export async function replayQueue(): Promise<void> {
  await mutationQueue.getState().processQueue(apiClient);
}
