// A teacher's own score sheets of the current term, kept in the offline copy by every sync-down,
// so a sheet opens (and scores can be typed) in a classroom without signal even if it was never
// opened before. A teacher has a handful; each is read as the score sheet reads it.
import { apiClient, fetchWholeList } from '../apiClient';

export const SHEET_PATH = '/result/get-assignment';
export const ALLOCATIONS_PATH = '/subject-class/get';
const BATCH = 4;

const TERM_NAMES: Record<string, string> = { '1st': 'First Term', '2nd': 'Second Term', '3rd': 'Third Term' };

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const text = (value: unknown) => (typeof value === 'string' ? value.trim() : '');
const nameOf = (value: unknown, field: string) => (isRecord(value) ? text(value[field]) : text(value));
const termText = (value: unknown) => {
  const code = nameOf(value, 'term');
  return TERM_NAMES[code.toLowerCase()] ?? code;
};

/** Allocations of one page, whether grouped by section (`classes`) or listed flat. */
function allocationsOf(body: unknown): unknown[] | undefined {
  const data = isRecord(body) ? body.data : undefined;
  if (!Array.isArray(data)) return undefined;
  return (data as unknown[]).flatMap((g): unknown[] =>
    isRecord(g) && Array.isArray(g.classes) ? (g.classes as unknown[]) : [g],
  );
}

/** The ids of the teacher's allocations in the current session and term (names as the school context holds them). */
export function currentAllocations(
  list: readonly unknown[],
  teacherId: string,
  session: unknown,
  term: unknown,
): string[] {
  const s = text(session);
  const t = termText(term);
  return list
    .filter(isRecord)
    .filter(
      (a) => nameOf(a.teacher, '_id') === teacherId && nameOf(a.session, 'session') === s && termText(a.term) === t,
    )
    .map((a) => text(a._id))
    .filter(Boolean);
}

/** Reads each of the teacher's current sheets once, a few at a time; failures are left to the next sync. */
export async function prefetchTeacherSheets(teacherId: string, session: unknown, term: unknown): Promise<number> {
  if (!teacherId || !text(session) || !termText(term)) return 0;
  const list = await fetchWholeList(ALLOCATIONS_PATH, { teacher: teacherId, limit: 200 }, allocationsOf);
  const ids = currentAllocations(list.items, teacherId, session, term);
  for (let at = 0; at < ids.length; at += BATCH)
    await Promise.allSettled(ids.slice(at, at + BATCH).map((id) => apiClient.get(SHEET_PATH, { subjectClass: id })));
  return ids.length;
}
