// Records the palette finds besides pages: students, by any order of the parts of their name or by
// registration number, from the copy of the directory kept on this computer (no request per key).
import { GraduationCap } from 'lucide-react';
import { cacheKey } from '../../core/apiClient';
import { offlineCache } from '../../core/offlineCache';
import { classLabel, personNameSurnameFirst, STUDENTS_READ, STUDENTS_SAVED_KEY } from '../kit';
import type { PaletteCommand } from './navigation';

interface StudentRecord {
  _id?: unknown;
  firstName?: unknown;
  middleName?: unknown;
  lastName?: unknown;
  registrationNumber?: unknown;
  class?: unknown;
}

// Where the directory's list is kept: its own saved copy (the students screen's), else the pages
// the sync-down read.
const SAVED_KEY = STUDENTS_SAVED_KEY;
const LIST = STUDENTS_READ;
const MAX_PAGES = 200;

const listOf = (body: unknown): unknown[] | undefined => {
  if (Array.isArray(body)) return body as unknown[];
  const students = (body as { students?: unknown } | null)?.students;
  return Array.isArray(students) ? (students as unknown[]) : undefined;
};

/** The students kept on this computer, or none. */
export function keptStudents(): StudentRecord[] {
  const saved = listOf(offlineCache.get(SAVED_KEY)?.data);
  if (saved) return saved as StudentRecord[];
  const out: unknown[] = [];
  for (let page = 1; page <= MAX_PAGES; page++) {
    const params = page === 1 ? LIST.params : { ...LIST.params, page };
    const items = listOf(offlineCache.get(cacheKey(LIST.url, params))?.data);
    if (!items) break;
    out.push(...items);
    if (items.length < LIST.params.limit) break;
  }
  return out as StudentRecord[];
}

const text = (value: unknown) => (typeof value === 'string' ? value.trim().toLowerCase() : '');
const words = (value: string) =>
  value
    .toLowerCase()
    .split(/[\s,]+/)
    .filter(Boolean);

/**
 * Whether the search finds the student: every word of it is part of one of the student's names
 * (in any order, commas and blanks ignored), or the search is part of the registration number.
 */
export function studentMatches(student: StudentRecord, search: string): boolean {
  const wanted = words(search);
  if (wanted.length === 0) return false;
  const reg = text(student.registrationNumber);
  const squeezed = search.trim().toLowerCase().replace(/\s+/g, '');
  if (reg && squeezed.length >= 3 && reg.includes(squeezed)) return true;
  const names = [student.firstName, student.middleName, student.lastName].flatMap((n) => words(text(n)));
  return wanted.every((w) => names.some((n) => n.includes(w)));
}

/** Up to `limit` students the search finds, as palette rows opening their profile. */
export function studentCommands(search: string, limit = 8): PaletteCommand[] {
  if (search.trim().length < 2) return [];
  const found: PaletteCommand[] = [];
  for (const student of keptStudents()) {
    if (found.length >= limit) break;
    if (typeof student._id !== 'string' || !studentMatches(student, search)) continue;
    const cls = student.class && typeof student.class === 'object' ? classLabel(student.class) : '';
    found.push({
      id: `student-${student._id}`,
      title: personNameSurnameFirst(student),
      category: 'Student',
      detail: [typeof student.registrationNumber === 'string' ? student.registrationNumber : '', cls]
        .filter(Boolean)
        .join(' · '),
      icon: GraduationCap,
      action: { kind: 'ask', tab: 'students', action: 'profile', args: { id: student._id } },
    });
  }
  return found;
}
