// Automation builds only: the timetable's own reads and writes on window.__ZENLORA_AUTOMATION_HOOKS__,
// so the chaos run saves weeks with the very bodies and bases the screen builds, through the same path.
import { mutationQueue } from '../../core/mutationQueue';
import { pendingWritesOf } from '../../workspace/kit';
import { newSlotId, queuedWeek, type WeekChoice } from './rules';
import { loadWeek, saveWeek, type WeekLoad } from './timetable';

/** The periods the screen shows for a week as loaded: its queued saves laid over it. */
const shownWeek = (choice: WeekChoice, loaded: WeekLoad) =>
  queuedWeek(
    pendingWritesOf(mutationQueue.getState().mutations, 'general'),
    choice,
    loaded.slots,
    loaded.fromOfflineCopy,
  )?.slots ?? loaded.slots;

if (__ZENLORA_AUTOMATION__ && typeof window !== 'undefined') {
  window.__ZENLORA_AUTOMATION_HOOKS__ = {
    ...(window.__ZENLORA_AUTOMATION_HOOKS__ ?? {}),
    timetable: { loadWeek, saveWeek, newSlotId, shownWeek },
  };
}
