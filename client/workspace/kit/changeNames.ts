// What a queued write is called where a person reads it (the footer's panel of offline changes):
// "Admission of Ada Okafor", never "POST /student/create". One entry per write, in its screen's
// block; a write without an entry is named by its kind and feature.
//
// To add a write: one entry with its method, its path (`{id}` for one segment; the query is not
// matched) and a function naming it from the queued entry (payload, entity id, display snapshot).
import type { QueuedMutation } from '../../core/mutationQueue';
import { schoolStore } from '../../core/schoolStore';
import { classLabel } from './classes';
import { formatCalendarDay } from './dates';
import { personName } from './people';

type Change = Pick<
  QueuedMutation,
  'feature' | 'operation' | 'method' | 'path' | 'payload' | 'entityId' | 'displaySnapshot'
>;

interface ChangeName {
  method: QueuedMutation['method'];
  path: string;
  name: (change: Change) => string;
}

const record = (value: unknown): Record<string, unknown> =>
  value && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {};

/** `n thing` / `n things`. */
export const countOf = (n: number, one: string, many = `${one}s`) => `${n} ${n === 1 ? one : many}`;

/** The person a write is about: its payload's names, else its snapshot's `name`, else `fallback`. */
function whom(change: Change, fallback: string): string {
  const fromPayload = personName(record(change.payload));
  if (fromPayload) return fromPayload;
  const snapshot = record(change.displaySnapshot).name;
  return typeof snapshot === 'string' && snapshot.trim() !== '' ? snapshot.trim() : fallback;
}

function className(id: unknown): string {
  const found = schoolStore.getState().classes.find((c) => c._id === id);
  return found ? classLabel(found) : 'one class';
}

const listLength = (value: unknown) => (Array.isArray(value) ? value.length : 0);

/** ` “title”` of a record named by its own text (a notice's headline): the payload's, else the snapshot's; else nothing. */
function titled(change: Change, field: string): string {
  for (const value of [record(change.payload)[field], record(change.displaySnapshot).name])
    if (typeof value === 'string' && value.trim() !== '') return ` “${value.trim()}”`;
  return '';
}

const query = (path: string, name: string) => new URLSearchParams(path.split('?')[1] ?? '').get(name);

export const changeNames: readonly ChangeName[] = [
  // Students directory
  { method: 'POST', path: '/student/create', name: (c) => `Admission of ${whom(c, 'a student')}` },
  {
    method: 'POST',
    path: '/student/bulk-create',
    name: (c) => `Admission of ${countOf(listLength(c.payload), 'student')} from a spreadsheet`,
  },
  { method: 'PUT', path: '/student/update/{id}', name: (c) => `Changes to ${whom(c, 'a student')}'s record` },
  {
    method: 'PATCH',
    path: '/student/deactivate/{id}',
    name: (c) => `${query(c.path, 'status') === 'inactive' ? 'Deactivation' : 'Activation'} of ${whom(c, 'a student')}`,
  },
  {
    method: 'POST',
    path: '/student/promote',
    name: (c) => {
      const body = record(c.payload);
      return `Promotion from ${className(body.fromClassId)} to ${className(body.toClassId)}`;
    },
  },
  {
    method: 'POST',
    path: '/student/graduate',
    name: (c) => `Graduation of ${countOf(listLength(record(c.payload).studentIds), 'student')}`,
  },

  // Staff management
  { method: 'POST', path: '/staff/create', name: (c) => `New staff account for ${whom(c, 'a staff member')}` },
  {
    method: 'POST',
    path: '/staff/bulk-create',
    name: (c) => `Import of ${countOf(listLength(record(c.payload).staffArray), 'staff member')} from a spreadsheet`,
  },
  { method: 'PUT', path: '/staff/{id}', name: (c) => `Changes to ${whom(c, 'a staff member')}'s account` },
  {
    method: 'PATCH',
    path: '/staff/deactivate/{id}',
    name: (c) =>
      `${query(c.path, 'status') === 'inactive' ? 'Deactivation' : 'Activation'} of ${whom(c, 'a staff account')}`,
  },

  // Applications and admissions
  {
    method: 'POST',
    path: '/application',
    name: (c) => `Opening of the admission cycle${titled(c, 'title')}`,
  },
  {
    method: 'PATCH',
    path: '/application/{id}/close',
    name: (c) => `Closing of the admission cycle${titled(c, 'title')}`,
  },
  {
    method: 'PATCH',
    path: '/application/{id}/reopen',
    name: (c) => `Reopening of the admission cycle${titled(c, 'title')}`,
  },
  {
    method: 'PATCH',
    path: '/admission/{id}/status',
    name: (c) => {
      const status = record(c.payload).applicationStatus;
      const what = status === 'approved' ? 'Approval' : status === 'rejected' ? 'Decline' : 'Decision';
      return `${what} of ${whom(c, 'an applicant')}'s application`;
    },
  },

  // Timetables, attendance, the school calendar
  { method: 'POST', path: '/timetable/manage', name: (c) => `Timetable of ${className(record(c.payload).class)}` },
  {
    method: 'PUT',
    path: '/attendance/register',
    name: (c) => {
      const body = record(c.payload);
      const day = typeof body.date === 'string' ? ` for ${formatCalendarDay(body.date)}` : '';
      return `Register of ${className(body.classId)}${day}`;
    },
  },
  { method: 'POST', path: '/calendar', name: (c) => `New calendar event${titled(c, 'title')}` },
  {
    method: 'PUT',
    path: '/calendar/{id}',
    name: (c) => `Changes to the calendar event${titled(c, 'title')}`,
  },
  {
    method: 'DELETE',
    path: '/calendar/{id}',
    name: (c) => `Removal of the calendar event${titled(c, 'title')}`,
  },

  // Notices
  { method: 'POST', path: '/notification', name: (c) => `New notice${titled(c, 'header')}` },
  { method: 'PUT', path: '/notification/{id}', name: (c) => `Changes to the notice${titled(c, 'header')}` },
  {
    method: 'PATCH',
    path: '/notification/{id}',
    name: (c) =>
      `${query(c.path, 'status') === 'inactive' ? 'Turning off' : 'Turning on'} the notice${titled(c, 'header')}`,
  },
  {
    method: 'DELETE',
    path: '/notification/{id}',
    name: (c) => `Removal of the notice${titled(c, 'header')}`,
  },

  // Academic periods, classes, subjects

  // Score sheets, results and report cards

  // Fees, payments, expenses, inventory
];

const FEATURE_WORDS: Record<QueuedMutation['feature'], string> = {
  students: 'the students directory',
  fees: 'school fees',
  results: 'results',
  classes: 'classes',
  expenses: 'expenses',
  attendance: 'attendance',
  general: 'school records',
};

const OPERATION_WORDS: Record<QueuedMutation['operation'], string> = {
  CREATE: 'An addition to',
  UPDATE: 'A change to',
  DELETE: 'A removal from',
  RECORD: 'An entry in',
};

const segments = (path: string) => path.split('?')[0].split('/').filter(Boolean);

function matches(pattern: string, path: string): boolean {
  const want = segments(pattern);
  const got = segments(path);
  return want.length === got.length && want.every((s, i) => (s.startsWith('{') && s.endsWith('}')) || s === got[i]);
}

/** The plain name of a queued write. */
export function describeChange(change: Change): string {
  const entry = changeNames.find((n) => n.method === change.method && matches(n.path, change.path));
  if (entry) return entry.name(change);
  return `${OPERATION_WORDS[change.operation] ?? 'A change to'} ${FEATURE_WORDS[change.feature] ?? 'school records'}`;
}
