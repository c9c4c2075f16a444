const UNITS = ['B', 'KB', 'MB', 'GB'] as const;

/** A byte count as the update dialog shows it: 1536 → "1.5 KB", 0 or less → "0 B". */
export function formatBytes(bytes: number): string {
  if (!(bytes > 0)) return '0 B';
  let unit = 0;
  while (unit < UNITS.length - 1 && bytes >= 1024 ** (unit + 1)) unit++;
  const value = Math.round((bytes / 1024 ** unit) * 10) / 10;
  return `${String(value)} ${UNITS[unit]}`;
}
