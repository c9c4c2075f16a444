// Automation builds only: the fees screen's write on window.__ZENLORA_AUTOMATION_HOOKS__, so the
// chaos run creates fee schedules with the body the screen builds and through the same write path.
import { createSchedule } from './collections';
import { emptyScheduleForm } from './rules';

if (__ZENLORA_AUTOMATION__ && typeof window !== 'undefined') {
  window.__ZENLORA_AUTOMATION_HOOKS__ = {
    ...(window.__ZENLORA_AUTOMATION_HOOKS__ ?? {}),
    fees: { createSchedule, emptyScheduleForm },
  };
}
