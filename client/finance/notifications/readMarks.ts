// Which notices the signed-in staff member has opened, kept on this computer only, one list per
// staff member. Reading or writing never fails the screen: an unreadable value counts as nothing
// read, and a write the storage refuses is let go.

export const READ_MARKS_PREFIX = 'zenlora-read-notifications-';
/** Only the last ones are written, so the list never grows without end. */
export const READ_MARKS_KEPT = 1000;

export const readMarksKey = (staffId: string | null | undefined) => READ_MARKS_PREFIX + (staffId || 'anon');

export function loadReadMarks(staffId: string | null | undefined): string[] {
  try {
    const raw = localStorage.getItem(readMarksKey(staffId));
    const parsed: unknown = raw ? JSON.parse(raw) : [];
    return Array.isArray(parsed) ? parsed.filter((id): id is string => typeof id === 'string') : [];
  } catch {
    return [];
  }
}

/** The marks with the new ones among `ids` added at the end, in the order marked; the last 1000 kept. */
export function addReadMarks(marks: readonly string[], ids: readonly string[]): string[] {
  const seen = new Set(marks);
  const added = ids.filter((id) => !seen.has(id) && seen.add(id));
  return added.length === 0 ? [...marks] : [...marks, ...added].slice(-READ_MARKS_KEPT);
}

export function saveReadMarks(staffId: string | null | undefined, marks: readonly string[]): void {
  try {
    localStorage.setItem(readMarksKey(staffId), JSON.stringify(marks.slice(-READ_MARKS_KEPT)));
  } catch {
    // Storage full or refused: the marks stay for this visit only.
  }
}
