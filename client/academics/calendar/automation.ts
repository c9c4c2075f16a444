// Automation builds only: the calendar's writes on window.__ZENLORA_AUTOMATION_HOOKS__, so the chaos
// run adds, edits and deletes events through the same write path as the screen.
import { deleteEvent, saveEvent } from './calendar';
import { emptyForm, formOf } from './rules';

if (__ZENLORA_AUTOMATION__ && typeof window !== 'undefined') {
  window.__ZENLORA_AUTOMATION_HOOKS__ = {
    ...(window.__ZENLORA_AUTOMATION_HOOKS__ ?? {}),
    calendar: { saveEvent, deleteEvent, emptyForm, formOf },
  };
}
