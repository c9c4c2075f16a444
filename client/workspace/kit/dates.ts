// Dates travel as ISO 8601 texts; these are the only ways screens show or send them. Shown in the
// Nigerian order, day/month/year, whatever the desktop's own locale.

export const DATE_LOCALE = 'en-NG';
const DAY: Intl.DateTimeFormatOptions = { day: '2-digit', month: '2-digit', year: 'numeric' };
const CLOCK: Intl.DateTimeFormatOptions = { hour: '2-digit', minute: '2-digit' };

const asDate = (value: string | number | Date | null | undefined): Date | null => {
  if (value === null || value === undefined || value === '') return null;
  const date = value instanceof Date ? value : new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
};

/** Local date and time ("21/12/2026, 09:30"); the text itself when unreadable. */
export function formatDateTime(value: string | number | Date | null | undefined): string {
  const date = asDate(value);
  if (!date) return value === null || value === undefined ? '' : String(value);
  return date.toLocaleString(DATE_LOCALE, { ...DAY, ...CLOCK });
}

/** Local date only ("21/12/2026"). */
export function formatDate(value: string | number | Date | null | undefined): string {
  const date = asDate(value);
  if (!date) return value === null || value === undefined ? '' : String(value);
  return date.toLocaleDateString(DATE_LOCALE, DAY);
}

/** Hours and minutes, as the last sync time is shown. */
export function formatTime(value: string | number | Date | null | undefined): string {
  const date = asDate(value) ?? new Date();
  return date.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' });
}

/** YYYY-MM-DD in local time, what date inputs hold and send. */
export function toDateInput(value: string | number | Date | null | undefined): string {
  const date = asDate(value);
  if (!date) return '';
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

/**
 * A calendar day (YYYY-MM-DD) as "Thu, 23 Oct 2025". The day is drawn as it stands, in UTC, so
 * no desktop time zone moves it to the day before or after.
 */
export function formatCalendarDay(day: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(day);
  if (!m) return day;
  return new Date(Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]))).toLocaleDateString(DATE_LOCALE, {
    weekday: 'short',
    day: 'numeric',
    month: 'short',
    year: 'numeric',
    timeZone: 'UTC',
  });
}
