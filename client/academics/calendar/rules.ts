// The school calendar's rules, free of React and the network: events as the server sends them, the
// one day rule (the list, the form and the same-day test all read an event's day the same way),
// the form's checks and body, the three writes, and queued writes laid over the list.
import type { MutationMeta } from '../../core/mutationQueue';
import { baseFromRecord, editedBody, formatCalendarDay, nameSnapshot, type PendingWrite } from '../../workspace/kit';

export const CALENDAR_LIST = { url: '/calendar', params: { limit: 500 } } as const;

export const CATEGORIES = [
  ['holiday', 'Holiday / break'],
  ['exam', 'Exams / tests'],
  ['meeting', 'Meeting (PTA, staff)'],
  ['event', 'School event'],
  ['other', 'Other'],
] as const;
export type Category = (typeof CATEGORIES)[number][0];

export const TITLE_LIMIT = 120;
export const DETAILS_LIMIT = 500;

export const TEXTS = {
  title: 'School Calendar',
  subtitle: 'Holidays, breaks, meetings and exam days. Upcoming events show on the dashboard.',
  add: 'Add event',
  loading: 'Loading calendar…',
  noEvents: 'No events yet',
  noEventsHint: 'Add holidays, mid-term breaks, PTA meetings and exam days.',
  failedLoad: 'Could not load the calendar.',
  failedSave: 'Could not save the event.',
  failedDelete: 'Could not delete the event.',
  required: 'Title and start date are required.',
  endBeforeStart: 'The end date must be on or after the start date.',
  saved: 'Event saved.',
  deleted: 'Event deleted.',
  queuedSave: 'Saved on this computer. It will sync when you are back online.',
  queuedDelete: 'Deletion will sync when you are back online.',
  addTitle: 'Add event',
  editTitle: 'Edit event',
  deleteTitle: 'Delete event?',
} as const;

export const deleteText = (title: string) => `“${title}” will be removed from the school calendar.`;

export interface CalendarEvent {
  _id: string;
  title?: string;
  description?: string;
  category?: string;
  startDate?: unknown;
  endDate?: unknown;
  updatedAt?: string;
}

export const pickEvents = (body: unknown): CalendarEvent[] | undefined => {
  const list = Array.isArray(body) ? body : (body as { data?: unknown } | null)?.data;
  return Array.isArray(list)
    ? (list as CalendarEvent[]).filter((e) => e && typeof e === 'object' && typeof e._id === 'string')
    : undefined;
};

// ---- the one day rule ---------------------------------------------------------------------------

/**
 * An event's day: the calendar day it was stored as (the YYYY-MM-DD a date text starts with, never
 * moved by a time zone); a time with no such day in front is taken by its UTC day. Empty for none.
 */
export function eventDay(value: unknown): string {
  if (value === null || value === undefined || value === '') return '';
  if (typeof value === 'string') {
    const day = /^\s*(\d{4}-\d{2}-\d{2})(?![\d])/.exec(value);
    if (day) return day[1];
  }
  if (typeof value !== 'string' && typeof value !== 'number') return '';
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? '' : date.toISOString().slice(0, 10);
}

/** The "Date" column: the start day, or "{start} – {end}" when the event ends on another day. */
export function dateText(event: CalendarEvent): string {
  const start = eventDay(event.startDate);
  const end = eventDay(event.endDate);
  const shown = formatCalendarDay(start);
  return end && end !== start ? `${shown} – ${formatCalendarDay(end)}` : shown;
}

export const categoryLabel = (category: unknown): string =>
  CATEGORIES.find(([value]) => value === category)?.[1] ?? (typeof category === 'string' ? category : '');

// ---- the form -------------------------------------------------------------------------------------

export interface EventForm {
  title: string;
  description: string;
  category: string;
  startDate: string;
  endDate: string;
}

export const emptyForm = (): EventForm => ({
  title: '',
  description: '',
  category: 'event',
  startDate: '',
  endDate: '',
});

const isCategory = (v: unknown): v is Category => CATEGORIES.some(([value]) => value === v);

export const formOf = (event: CalendarEvent): EventForm => ({
  title: event.title ?? '',
  description: event.description ?? '',
  category: isCategory(event.category) ? event.category : 'event',
  startDate: eventDay(event.startDate),
  endDate: eventDay(event.endDate),
});

export interface EventBody {
  [field: string]: unknown;
  title: string;
  description: string;
  category: string;
  startDate: string;
  endDate: string | null;
}

export type Checked = { ok: true; body: EventBody } | { ok: false; message: string };

export function checkForm(form: EventForm): Checked {
  const title = form.title.trim();
  if (!title || !form.startDate) return { ok: false, message: TEXTS.required };
  if (form.endDate && form.endDate < form.startDate) return { ok: false, message: TEXTS.endBeforeStart };
  return {
    ok: true,
    body: {
      title,
      description: form.description.trim(),
      category: form.category,
      startDate: form.startDate,
      endDate: form.endDate || null,
    },
  };
}

// ---- the writes -------------------------------------------------------------------------------------

export const eventPath = (id: string) => `/calendar/${encodeURIComponent(id)}`;

export const writes = {
  add: (body: EventBody): MutationMeta => ({
    feature: 'general',
    operation: 'CREATE',
    method: 'POST',
    path: CALENDAR_LIST.url,
    payload: body,
  }),
  /** Based on the event as shown: a colleague's newer change to a field is weighed, not overwritten. */
  update: (event: CalendarEvent, body: EventBody): MutationMeta => ({
    feature: 'general',
    operation: 'UPDATE',
    method: 'PUT',
    path: eventPath(event._id),
    payload: body,
    base: baseFromRecord(event, Object.keys(body), {
      labels: {
        title: 'Title',
        description: 'Details',
        category: 'Type',
        startDate: 'Start date',
        endDate: 'End date',
      },
      words: { category: Object.fromEntries(CATEGORIES) },
    }),
  }),
  remove: (event: CalendarEvent): MutationMeta => ({
    feature: 'general',
    operation: 'DELETE',
    method: 'DELETE',
    path: eventPath(event._id),
    ...nameSnapshot(event.title),
  }),
};

// ---- queued writes in place ---------------------------------------------------------------------------

export interface ShownEvent {
  event: CalendarEvent;
  /** A queued change of this event (or its queued addition or deletion), as the kit marks it. */
  pending?: PendingWrite['state'];
  /** Queued for deletion: shown struck through until the server takes it. */
  deleting?: boolean;
  /** A queued addition: not on the server yet, so it cannot be edited or deleted. */
  added?: boolean;
}

/**
 * The list with this computer's queued additions, edits and deletions laid over it, in queue order.
 * An edit shows only the fields it changed: the rest of its body is the old copy it was made on.
 */
export function withPending(events: readonly CalendarEvent[], pending: readonly PendingWrite[]): ShownEvent[] {
  const shown: ShownEvent[] = events.map((event) => ({ event }));
  for (const p of pending) {
    if (p.path === CALENDAR_LIST.url && p.method === 'POST') {
      shown.push({ event: { _id: p.localId, ...(p.payload as Partial<EventBody>) }, pending: p.state, added: true });
      continue;
    }
    const row = shown.find((s) => eventPath(s.event._id) === p.path);
    if (!row) continue;
    const read = events.find((e) => e._id === row.event._id);
    if (p.method === 'PUT') row.event = { ...row.event, ...(editedBody(p, read) as Partial<EventBody>) };
    if (p.method === 'DELETE') row.deleting = true;
    row.pending = row.pending === 'refused' || p.state === 'refused' ? 'refused' : 'waiting';
  }
  return shown;
}
