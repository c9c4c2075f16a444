// The calendar's writes, each through the kit's sendWrite with the notice the screen shows when it
// is queued; the form's checks first. React-free.
import { notSent, sendWrite, type WriteResult } from '../../workspace/kit';
import { checkForm, TEXTS, writes, type CalendarEvent, type EventForm } from './rules';

/** Adds an event (`event` null) or saves the edit of one. */
export function saveEvent(event: CalendarEvent | null, form: EventForm): Promise<WriteResult> {
  const checked = checkForm(form);
  if (!checked.ok) return Promise.resolve(notSent(checked.message));
  return sendWrite({
    meta: event ? writes.update(event, checked.body) : writes.add(checked.body),
    refusedText: TEXTS.failedSave,
    queuedText: TEXTS.queuedSave,
  });
}

export const deleteEvent = (event: CalendarEvent): Promise<WriteResult> =>
  sendWrite({ meta: writes.remove(event), refusedText: TEXTS.failedDelete, queuedText: TEXTS.queuedDelete });
