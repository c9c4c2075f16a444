// The whole student list as this computer keeps it: what the students directory reads and saves,
// and what a register drawn up offline is made from. One read, one saved copy, for every screen.
import { heldSavedList, loadWholeListOrSaved } from './lists';

/** What the directory asks for; the sync prefetches the same, so offline copies answer it. */
export const STUDENTS_READ = { url: '/student', params: { limit: 500 } } as const;
/** The directory's own saved copy, the stand-in when even the offline cache has no answer. */
export const STUDENTS_SAVED_KEY = 'students_list';

export const pickStudentList = <T>(body: unknown): T[] | undefined => {
  const list = (body as { students?: unknown } | null)?.students;
  return Array.isArray(list) ? (list as T[]) : undefined;
};

/**
 * Every student, pages joined: from the server, else its offline copy, else the saved list. Its
 * `cachedAt` says when the copy shown was kept (null for the server's own answer).
 */
export const readKeptStudents = <T>(signal?: AbortSignal) =>
  loadWholeListOrSaved<T>(
    STUDENTS_READ.url,
    { ...STUDENTS_READ.params },
    pickStudentList<T>,
    STUDENTS_SAVED_KEY,
    signal,
  );

/** The list the last read gave, while it still is the saved copy: what a screen can draw at once,
 *  before the read it still makes. */
export const heldKeptStudents = <T>() => heldSavedList<T>(STUDENTS_SAVED_KEY);
