// Automation builds only: the calendar's writes on window.__ZENLORA_AUTOMATION_HOOKS__, so the chaos
// run adds, edits and deletes events through the same write path as the screen, from the list as
// the screen shows it (this computer's queued changes laid over the last read).
import { mutationQueue } from '../../core/mutationQueue';
import { pendingWritesOf } from '../../workspace/kit';
import { deleteEvent, saveEvent } from './calendar';
import { CALENDAR_LIST, emptyForm, formOf, withPending, type CalendarEvent } from './rules';

const shownEvents = (events: readonly CalendarEvent[]) =>
  withPending(
    events,
    pendingWritesOf(mutationQueue.getState().mutations, 'general').filter((p) => p.path.startsWith(CALENDAR_LIST.url)),
  );

if (__ZENLORA_AUTOMATION__ && typeof window !== 'undefined') {
  window.__ZENLORA_AUTOMATION_HOOKS__ = {
    ...(window.__ZENLORA_AUTOMATION_HOOKS__ ?? {}),
    calendar: { saveEvent, deleteEvent, emptyForm, formOf, shownEvents },
  };
}
