// Dates travel as ISO 8601 texts; these are the only ways screens show or send them.

const asDate = (value: string | number | Date | null | undefined): Date | null => {
  if (value === null || value === undefined || value === '') return null;
  const date = value instanceof Date ? value : new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
};

/** Local date and time ("21/12/2026, 09:30:00" in an en-GB desktop); the text itself when unreadable. */
export function formatDateTime(value: string | number | Date | null | undefined): string {
  const date = asDate(value);
  if (!date) return value === null || value === undefined ? '' : String(value);
  return date.toLocaleString();
}

/** Local date only. */
export function formatDate(value: string | number | Date | null | undefined): string {
  const date = asDate(value);
  if (!date) return value === null || value === undefined ? '' : String(value);
  return date.toLocaleDateString();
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
