// Automation builds only: the timetable's own reads and writes on window.__ZENLORA_AUTOMATION_HOOKS__,
// so the chaos run saves weeks with the very bodies and bases the screen builds, through the same path.
import { newSlotId } from './rules';
import { loadWeek, saveWeek, shownWeek } from './timetable';

if (__ZENLORA_AUTOMATION__ && typeof window !== 'undefined') {
  window.__ZENLORA_AUTOMATION_HOOKS__ = {
    ...(window.__ZENLORA_AUTOMATION_HOOKS__ ?? {}),
    timetable: { loadWeek, saveWeek, newSlotId, shownWeek },
  };
}
