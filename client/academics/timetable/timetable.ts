// The timetable's reads and writes: one class's week for a session and term (never another
// week's answer passed off as this one's), and the save through the kit's sendWrite. React-free,
// so the flows are tested against a fake network.
import { apiClient } from '../../core/apiClient';
import { mutationQueue } from '../../core/mutationQueue';
import {
  describeLoadError,
  exactAnswer,
  NotSavedOfflineError,
  notSent,
  offlineMarks,
  pendingWritesOf,
  sendWrite,
  type WriteResult,
} from '../../workspace/kit';
import {
  OtherWeekError,
  queuedWeek,
  saveBody,
  saveWrite,
  TEXTS,
  weekBase,
  weekKey,
  weekOf,
  weekQuery,
  type LoadedWeek,
  type TimeSlot,
  type WeekChoice,
} from './rules';

export const WEEK_PATH = '/timetable/get';

export interface WeekLoad extends LoadedWeek {
  fromOfflineCopy: boolean;
  cachedAt: string | null;
}

const statusOf = (err: unknown) => (err as { response?: { status?: number } } | null)?.response?.status;

/** The chosen week. A class with no timetable yet (404) is an empty week. */
export async function loadWeek(choice: WeekChoice, signal?: AbortSignal): Promise<WeekLoad> {
  const key = weekKey(choice);
  if (!key) throw new Error('No week is chosen.');
  let answer;
  try {
    answer = exactAnswer(await apiClient.request({ method: 'GET', url: WEEK_PATH, params: weekQuery(choice), signal }));
  } catch (err) {
    if (statusOf(err) === 404) return { key, slots: [], fromOfflineCopy: false, cachedAt: null };
    throw err;
  }
  const marks = offlineMarks(answer);
  return { ...weekOf(answer.data, choice), fromOfflineCopy: marks.fromOfflineCache, cachedAt: marks.cachedAt };
}

/** What a failed load shows: nothing for a 404, else the reason in the user's words. */
export function weekLoadError(error: unknown): string | null {
  if (!error || statusOf(error) === 404) return null;
  if (error instanceof NotSavedOfflineError) return TEXTS.notSavedOffline;
  if (error instanceof OtherWeekError) return TEXTS.failedLoad;
  return describeLoadError(error, TEXTS.failedLoad);
}

/** Said when a save is stopped because the week shown was loaded for another choice. */
export const OTHER_WEEK_TEXT = 'The timetable shown is not the one chosen. Refresh the timetable and try again.';

/** The periods shown for a week as loaded: its saves still waiting in the queue laid over it. */
export const shownWeek = (choice: WeekChoice, loaded: LoadedWeek & { fromOfflineCopy?: boolean }) =>
  queuedWeek(
    pendingWritesOf(mutationQueue.getState().mutations, 'general'),
    choice,
    loaded.slots,
    loaded.fromOfflineCopy,
  )?.slots ?? loaded.slots;

/**
 * Sends the whole week of the choice, based on the week as loaded. Refused without sending when
 * the loaded week is another choice's (the choice changed after it was loaded).
 *
 * The periods it is based on are those shown (the week with its queued saves laid over it), not
 * only those loaded: a period an earlier queued save added is one the user saw, so if a colleague
 * removes it before this save is merged it stays removed, and one the user took away is a removal.
 */
export function saveWeek(
  choice: WeekChoice,
  slots: readonly TimeSlot[],
  loaded: LoadedWeek & { fromOfflineCopy?: boolean },
): Promise<WriteResult> {
  if (weekKey(choice) !== loaded.key) return Promise.resolve(notSent(OTHER_WEEK_TEXT));
  return sendWrite({
    meta: saveWrite(saveBody(choice, slots), weekBase({ ...loaded, slots: shownWeek(choice, loaded) })),
    refusedText: TEXTS.failedSave,
    queuedText: TEXTS.queued,
  });
}
