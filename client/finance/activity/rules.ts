// The activity log's pure rules: the page asked of the server, the search over the page received,
// the grouping by day and the texts of an entry.

export interface LogStaff {
  _id?: string;
  firstName?: string;
  otherName?: string;
  surname?: string;
  staffType?: string;
}

export interface ActivityLogEntry {
  _id: string;
  module?: string;
  action?: string;
  details?: string;
  status?: string;
  createdAt?: string;
  userId?: LogStaff | string | null;
}

export const LOGS_URL = '/activity-logs/school';
export const START_PAGE_SIZE = 10;
export const ALL = 'all';

export const MODULES = [
  'auth',
  'staff',
  'student',
  'class',
  'subject',
  'fees',
  'result',
  'exam',
  'expense',
  'session',
  'term',
] as const;
export const STATUSES = [
  [ALL, 'All Statuses'],
  ['success', 'Successful'],
  ['failed', 'Failed'],
] as const;

export const TEXTS = {
  loading: 'Loading activity logs…',
  failedLoad: 'Failed to load activity logs.',
  noMatch: 'No activities match your criteria',
  noMatchHint: 'Try resetting search query or module filters',
  searchHint: 'Search actions or staff name...',
} as const;

export interface LogFilters {
  module: string;
  status: string;
}

/** `module` and `status` only when one is chosen. */
export function pageParams(page: number, pageSize: number, filters: LogFilters): Record<string, string | number> {
  const params: Record<string, string | number> = { page, limit: pageSize };
  if (filters.module !== ALL) params.module = filters.module;
  if (filters.status !== ALL) params.status = filters.status;
  return params;
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** `data.activities` (else none) and `data.totalActivities` (else 0). */
export function pickLogPage(body: unknown): { items: ActivityLogEntry[]; total: number } {
  const data = isRecord(body) && isRecord(body.data) ? body.data : {};
  const items = Array.isArray(data.activities)
    ? (data.activities as unknown[]).filter(isRecord).map((e) => e as unknown as ActivityLogEntry)
    : [];
  const total = Number(data.totalActivities);
  return { items, total: Number.isFinite(total) && total >= 0 ? total : 0 };
}

// ---- the entry's texts -----------------------------------------------------------------------

const text = (v: unknown) => (typeof v === 'string' ? v.trim() : '');
const staffOf = (e: ActivityLogEntry): LogStaff | null => (isRecord(e.userId) ? e.userId : null);

export type BadgeTone = 'indigo' | 'green' | 'blue' | 'purple' | 'grey';

const capitalised = (s: string) => s.replace(/\b\w/g, (c) => c.toUpperCase());

/** The module's badge: its label, each word capitalised, and colour. */
export function moduleBadge(module: unknown): { label: string; tone: BadgeTone } {
  const key = text(module).toLowerCase();
  if (key === 'result' || key === 'exam') return { label: 'Results', tone: 'indigo' };
  if (key === 'fees' || key === 'school_fees_payment' || key === 'expense') return { label: 'Finance', tone: 'green' };
  if (key === 'student') return { label: 'Students', tone: 'blue' };
  if (key === 'school_settings' || key === 'exam_settings') return { label: 'Settings', tone: 'purple' };
  if (key === 'auth') return { label: 'Authentication', tone: 'grey' };
  return { label: capitalised(text(module).replace(/_/g, ' ')), tone: 'grey' };
}

export const moduleOption = (key: string) => key.replace(/_/g, ' ');

/** "Ngozi Okafor": the first name, else "Staff", and the surname, else nothing. */
export function staffName(e: ActivityLogEntry): string {
  const s = staffOf(e);
  return `${text(s?.firstName) || 'Staff'} ${text(s?.surname)}`.trimEnd();
}

export const staffType = (e: ActivityLogEntry): string => text(staffOf(e)?.staffType);

const two = (n: number) => String(n).padStart(2, '0');

/** Hours and minutes in local time, two digits each. */
export function timeOf(iso: unknown): string {
  const d = new Date(text(iso));
  return Number.isNaN(d.getTime()) ? '' : `${two(d.getHours())}:${two(d.getMinutes())}`;
}

export const isSuccess = (e: ActivityLogEntry) => e.status === 'success';

// ---- the search over the page received --------------------------------------------------------

const squeeze = (s: string) => s.toLowerCase().replace(/\s+/g, ' ').trim();

/**
 * The entry's staff member by every whole name a user may type: first and surname, with the other
 * name between or after, surname first, or one name alone.
 */
function nameForms(s: LogStaff | null): string[] {
  if (!s) return [];
  const first = text(s.firstName);
  const other = text(s.otherName);
  const surname = text(s.surname);
  return [
    [first, other, surname],
    [first, surname],
    [first, surname, other],
    [surname, first, other],
    [surname, first],
    [other, surname],
  ].map((parts) => parts.filter(Boolean).join(' '));
}

/**
 * Whether the entry passes the search: the text (case and runs of blanks ignored) in its action,
 * its details, or the staff member's whole name.
 */
export function matchesSearch(e: ActivityLogEntry, search: string): boolean {
  const q = squeeze(search);
  if (!q) return true;
  return [text(e.action), text(e.details), ...nameForms(staffOf(e))].some((t) => squeeze(t).includes(q));
}

// ---- grouping by day ------------------------------------------------------------------------

export interface DayGroup {
  heading: string;
  entries: ActivityLogEntry[];
}

const dayKey = (d: Date) => `${d.getFullYear()}-${d.getMonth()}-${d.getDate()}`;

/** "Today", "Yesterday", else the date as Mon Jan 05 2026 (local days). */
export function dayHeading(date: Date, now: Date): string {
  if (dayKey(date) === dayKey(now)) return 'Today';
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1);
  if (dayKey(date) === dayKey(yesterday)) return 'Yesterday';
  return date.toDateString();
}

/** The entries in the server's order, grouped by local day, groups in order of their first entry. */
export function groupByDay(entries: readonly ActivityLogEntry[], now: Date): DayGroup[] {
  const groups = new Map<string, DayGroup>();
  for (const e of entries) {
    const d = new Date(text(e.createdAt));
    const valid = !Number.isNaN(d.getTime());
    const key = valid ? dayKey(d) : '';
    let group = groups.get(key);
    if (!group) {
      group = { heading: valid ? dayHeading(d, now) : 'Undated', entries: [] };
      groups.set(key, group);
    }
    group.entries.push(e);
  }
  return [...groups.values()];
}
