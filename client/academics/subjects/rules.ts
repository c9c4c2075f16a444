// The curriculum's rules, free of React and the network: how subjects and allocations are read and
// shown, the search, the export's rows, how a spreadsheet row becomes a subject and what an import
// must hold, the allocation form, and the exact bodies every write sends.
import { baseFromRecord, type MutationMeta } from '../../core/mutationQueue';
import {
  classLabel,
  editedBody,
  worsePending,
  type PendingState,
  type PendingWrite,
  type SheetRow,
} from '../../workspace/kit';

export interface NameParts {
  firstName?: string;
  surname?: string;
}

export interface Subject {
  _id: string;
  subjectName?: string;
  subjectCode?: string;
  section?: { _id?: string; name?: string } | null;
  status?: string;
  createdBy?: NameParts | string | null;
  updatedAt?: string;
  createdAt?: string;
}

export interface Allocation {
  _id: string;
  subject?: { _id?: string; subjectName?: string; subjectCode?: string } | null;
  class?: { _id?: string; code?: string; subclass?: string } | null;
  teacher?: (NameParts & { _id?: string }) | string | null;
  session?: { session?: string } | null;
  term?: { term?: string } | null;
  status?: string;
}

export interface Section {
  _id: string;
  name?: string;
}
export interface SessionRecord {
  _id: string;
  session?: string;
}
export interface TermRecord {
  _id: string;
  term?: string;
  session?: unknown;
}
export interface ClassArm {
  _id: string;
  code?: string;
  subclass?: string;
}

export type View = 'subjects' | 'assignments' | 'my-subjects';
export const PAGE_SIZE = 10;

// ---- the lists ------------------------------------------------------------------------------

export const SUBJECTS_LIST = { url: '/subject', params: { limit: 200 } } as const;
export const ALLOCATIONS_LIST = { url: '/subject-class/get', params: { limit: 200 } } as const;
export const ownAllocationsList = (teacherId: string) =>
  ({ url: '/subject-class/get', params: { teacher: teacherId, limit: 200 } }) as const;
export const SECTIONS_LIST = { url: '/section', params: { limit: 100 } } as const;
export const CLASSES_LIST = { url: '/class', params: { limit: 200 } } as const;

const records = <T extends { _id: string }>(value: unknown): T[] | undefined =>
  Array.isArray(value)
    ? (value.filter((r) => r && typeof r === 'object' && typeof (r as { _id?: unknown })._id === 'string') as T[])
    : undefined;
const field = (body: unknown, name: string) => (body as Record<string, unknown> | null)?.[name];
const groupsOf = <T extends { _id: string }>(body: unknown): T[] | undefined => {
  const groups = field(body, 'data');
  if (!Array.isArray(groups)) return undefined;
  return groups.flatMap((g) => records<T>(field(g, 'classes')) ?? []);
};

export const pickSubjects = (body: unknown) => records<Subject>(field(body, 'data'));
export const pickAllocations = (body: unknown) => groupsOf<Allocation>(body);
export const pickSections = (body: unknown) => records<Section>(field(body, 'sections'));
export const pickClasses = (body: unknown) => groupsOf<ClassArm>(body);

// ---- display --------------------------------------------------------------------------------

const text = (value: unknown) => (typeof value === 'string' ? value : '');

/** First name and surname; "—" when there is no person. */
export function staffName(person: unknown): string {
  if (!person || typeof person !== 'object') return '—';
  const p = person as NameParts;
  return [text(p.firstName).trim(), text(p.surname).trim()].filter(Boolean).join(' ') || '—';
}

/** The first two characters of the code, else of the name, in capitals. */
export const subjectBadge = (s: Pick<Subject, 'subjectCode' | 'subjectName'>) =>
  (text(s.subjectCode) || text(s.subjectName)).slice(0, 2).toUpperCase();

export const sectionOfSubject = (s: Subject) => text(s.section?.name) || 'All Sections';

/** Name, code or section name containing the search text, in lower case; a text of blanks keeps all. */
export function searchSubjects<S extends Subject>(subjects: readonly S[], search: string): S[] {
  if (!search.trim()) return [...subjects];
  const wanted = search.toLowerCase();
  return subjects.filter((s) =>
    [text(s.subjectName), text(s.subjectCode), text(s.section?.name)].some((t) => t.toLowerCase().includes(wanted)),
  );
}

export const allocationSubject = (a: Allocation) => {
  const name = text(a.subject?.subjectName);
  const code = text(a.subject?.subjectCode);
  return code ? `${name} (${code})` : name;
};
export const allocationClass = (a: Allocation) => classLabel(a.class ?? undefined);
export const allocationPeriod = (a: Allocation) => `${text(a.session?.session) || '—'} / ${text(a.term?.term) || '—'}`;

/** The results tab's title for an allocation's score sheet. */
export const sheetTitle = (a: Allocation) => {
  const name = text(a.subject?.subjectName);
  return name ? `${name} Sheet` : 'Score Sheet';
};

/** The allocations of one teacher, for an offline copy of the whole school's that stands in for them. */
export function allocationsOf(all: readonly Allocation[], teacherId: string): Allocation[] {
  return all.filter((a) => {
    const t = a.teacher;
    return (typeof t === 'string' ? t : text(t?._id)) === teacherId;
  });
}

// ---- queued writes in place ------------------------------------------------------------------

export type Shown<T> = T & { pending?: PendingState };
const bodyOf = (p: PendingWrite) => (p.payload && !Array.isArray(p.payload) ? p.payload : {});
const subjectOf = (b: Record<string, unknown>, id: string, state: PendingState): Shown<Subject> => ({
  _id: id,
  subjectName: text(b.subjectName),
  ...(text(b.subjectCode) ? { subjectCode: text(b.subjectCode) } : {}),
  section: text(b.section) ? { name: text(b.section) } : null,
  status: 'active',
  pending: state,
});

/** The subjects with queued writes laid over them: new ones as rows, edits with their values, all marked. */
export function subjectsWithPending(subjects: readonly Subject[], pending: readonly PendingWrite[]): Shown<Subject>[] {
  const out: Shown<Subject>[] = subjects.map((s) => ({ ...s }));
  for (const p of pending) {
    const body = bodyOf(p);
    if (p.method === 'POST' && p.path === '/subject') out.push(subjectOf(body, p.localId, p.state));
    else if (p.method === 'POST' && p.path === '/subject/bulk') {
      const rows = Array.isArray(body.subjects) ? (body.subjects as Array<Record<string, unknown>>) : [];
      rows.forEach((r, i) => out.push(subjectOf(r, `${p.localId}-${i}`, p.state)));
    } else if (p.entityId && (p.path.startsWith('/subject/update/') || p.path.startsWith('/subject/'))) {
      const subject = out.find((s) => s._id === p.entityId);
      if (!subject) continue;
      if (p.method === 'PUT') {
        // Only what the edit changed: the rest of its body is the old copy it was made on.
        const edit = editedBody(
          p,
          subjects.find((s) => s._id === subject._id),
        );
        if ('subjectName' in edit) subject.subjectName = text(edit.subjectName);
        if ('subjectCode' in edit) subject.subjectCode = text(edit.subjectCode);
        if (text(edit.section)) subject.section = { name: text(edit.section) };
      }
      subject.pending = worsePending(subject.pending, p.state);
    }
  }
  return out;
}

/** The allocations with queued new ones as rows of their own, from what they send and the lists shown. */
export function allocationsWithPending(
  allocations: readonly Allocation[],
  pending: readonly PendingWrite[],
  lists: {
    subjects: readonly Subject[];
    classes: readonly ClassArm[];
    sessions: readonly SessionRecord[];
    terms: readonly TermRecord[];
  },
): Shown<Allocation>[] {
  const out: Shown<Allocation>[] = [...allocations];
  for (const p of pending) {
    if (p.path !== '/subject-class/create') continue;
    const b = bodyOf(p);
    out.push({
      _id: p.localId,
      subject: lists.subjects.find((s) => s._id === b.subjectId) ?? { subjectName: text(b.subjectName) },
      class: lists.classes.find((c) => c._id === b.classId) ?? { code: text(b.classCode) },
      teacher: null,
      session: lists.sessions.find((s) => s._id === b.session) ?? null,
      term: lists.terms.find((t) => t._id === b.term) ?? null,
      status: 'active',
      pending: p.state,
    });
  }
  return out;
}

export const isQueuedRow = (row: { _id: string; pending?: PendingState }) =>
  row.pending !== undefined && row._id.startsWith('offline-');

// ---- export ---------------------------------------------------------------------------------

export const EXPORT_FILE = 'Zenlora_School_Subjects.xlsx';
export const EXPORT_SHEET = 'Curriculum';
export const EXPORT_COLUMNS = ['Subject Name', 'Subject Code', 'Section', 'Status', 'Created By'] as const;

export const exportRow = (s: Subject): SheetRow => ({
  'Subject Name': text(s.subjectName),
  'Subject Code': text(s.subjectCode),
  Section: sectionOfSubject(s),
  Status: text(s.status),
  'Created By': staffName(s.createdBy),
});

// ---- the subject form -----------------------------------------------------------------------

export interface SubjectForm {
  name: string;
  code: string;
  section: string;
}

export function subjectBody(form: SubjectForm): Record<string, string> | null {
  const subjectName = form.name.trim();
  if (!subjectName || !form.section) return null;
  const subjectCode = form.code.trim();
  return subjectCode ? { subjectName, subjectCode, section: form.section } : { subjectName, section: form.section };
}

/** The form an edit opens with: the subject's fields, its section's name else the first section's. */
export const editFormOf = (s: Subject, sections: readonly Section[]): SubjectForm => ({
  name: text(s.subjectName),
  code: text(s.subjectCode),
  section: text(s.section?.name) || text(sections[0]?.name),
});

export const nextStatus = (s: Subject): 'active' | 'inactive' => (s.status === 'active' ? 'inactive' : 'active');

// ---- spreadsheet import ---------------------------------------------------------------------

/** Codes and names are read as the cell's shown text: a code such as 001 keeps its zeros. */
export const IMPORT_TEXT_COLUMNS = ['Subject Name', 'Name', 'Subject Code', 'Code', 'Section'] as const;

export interface ImportRow {
  subjectName: string;
  subjectCode?: string;
  section: string;
}

function cell(row: SheetRow, ...columns: string[]): string {
  for (const column of columns) {
    const value = row[column];
    const shown = typeof value === 'string' ? value.trim() : typeof value === 'number' ? String(value) : '';
    if (shown !== '') return shown;
  }
  return '';
}

/** One row: "Subject Name" else "Name"; "Subject Code" else "Code"; "Section" else the first section. */
export function importRowOf(row: SheetRow, sections: readonly Section[]): ImportRow {
  const out: ImportRow = {
    subjectName: cell(row, 'Subject Name', 'Name'),
    section: cell(row, 'Section') || text(sections[0]?.name),
  };
  const code = cell(row, 'Subject Code', 'Code');
  if (code) out.subjectCode = code;
  return out;
}

export type ImportCheck =
  { kind: 'nothing' } | { kind: 'refused'; error: string } | { kind: 'ready'; rows: ImportRow[] };

/**
 * What an import sends, in file order: the rows with a name, provided each names a section of the
 * school and no name repeats within a section; else the first problem, worded, and nothing is sent.
 */
export function checkImport(rows: readonly ImportRow[], sections: readonly Section[]): ImportCheck {
  const kept = rows.filter((r) => r.subjectName && r.section);
  if (kept.length === 0) return { kind: 'nothing' };
  const known = new Map(sections.map((s) => [text(s.name).toLowerCase(), text(s.name)]));
  const unknown = kept.filter((r) => !known.has(r.section.toLowerCase()));
  if (unknown.length > 0)
    return {
      kind: 'refused',
      error: `${unknown.length} row(s) name a section the school does not have (e.g. "${unknown[0].section}").`,
    };
  const seen = new Set<string>();
  const repeated = kept.filter((r) => {
    const key = `${r.section.toLowerCase()}\n${r.subjectName.toLowerCase()}`;
    if (seen.has(key)) return true;
    seen.add(key);
    return false;
  });
  if (repeated.length > 0)
    return {
      kind: 'refused',
      error: `${repeated.length} row(s) repeat a subject of the same section (e.g. "${repeated[0].subjectName}").`,
    };
  // The server's own spelling of each section, so the rows match it exactly.
  return { kind: 'ready', rows: kept.map((r) => ({ ...r, section: known.get(r.section.toLowerCase()) ?? r.section })) };
}

// ---- the allocation form --------------------------------------------------------------------

export interface AllocationForm {
  subjectId: string;
  classId: string;
  teacherEmail: string;
  sessionId: string;
  termId: string;
}

export const subjectOptionLabel = (s: Subject) =>
  s.subjectCode ? `${text(s.subjectName)} (${s.subjectCode})` : text(s.subjectName);

/**
 * The arm and the subject go by their ids, so JSS 1 Diamond is never taken for the first arm
 * sharing its code; their names travel beside them for a server that reads those.
 */
export function allocationBody(
  form: AllocationForm,
  subjects: readonly Subject[],
  classes: readonly ClassArm[],
): Record<string, string> | null {
  const subject = subjects.find((s) => s._id === form.subjectId);
  const cls = classes.find((c) => c._id === form.classId);
  const teacherEmail = form.teacherEmail.trim();
  if (!subject || !cls || !teacherEmail || !form.sessionId || !form.termId) return null;
  return {
    classId: cls._id,
    subjectId: subject._id,
    classCode: text(cls.code),
    subjectName: text(subject.subjectName),
    teacherEmail,
    session: form.sessionId,
    term: form.termId,
  };
}

// ---- the writes -----------------------------------------------------------------------------

const general = { feature: 'general' } as const;
const idInPath = (id: string) => encodeURIComponent(id);

export const writes = {
  add: (body: Record<string, string>): MutationMeta => ({
    ...general,
    operation: 'CREATE',
    method: 'POST',
    path: '/subject',
    payload: body,
  }),
  // Edits are based on the subject as shown, so a colleague's newer change is merged, never overwritten.
  edit: (subject: Subject, body: Record<string, string>): MutationMeta => ({
    ...general,
    operation: 'UPDATE',
    method: 'PUT',
    path: `/subject/update/${idInPath(subject._id)}`,
    payload: body,
    entityId: subject._id,
    base: baseFromRecord(subject, Object.keys(body), {
      at: { section: 'section.name' },
      labels: { subjectName: 'Subject name', subjectCode: 'Subject code', section: 'Section' },
    }),
  }),
  // The empty body is sent online and on replay alike; the new status travels in the query.
  setStatus: (subject: Subject): MutationMeta => ({
    ...general,
    operation: 'UPDATE',
    method: 'PATCH',
    path: `/subject/${idInPath(subject._id)}/deactivate?status=${nextStatus(subject)}`,
    payload: {},
    entityId: subject._id,
    base: baseFromRecord(subject, ['status']),
  }),
  importMany: (rows: ImportRow[]): MutationMeta => ({
    ...general,
    operation: 'CREATE',
    method: 'POST',
    path: '/subject/bulk',
    payload: { subjects: rows },
  }),
  allocate: (body: Record<string, string>): MutationMeta => ({
    ...general,
    operation: 'CREATE',
    method: 'POST',
    path: '/subject-class/create',
    payload: body,
  }),
};

// ---- texts ----------------------------------------------------------------------------------

export const TEXTS = {
  title: 'School Curriculum & Subjects',
  subtitle: 'Subject directory, class assignments, and teacher assessment allocations',
  loading: 'Loading curriculum data…',
  failedLoad: 'Failed to load curriculum data.',
  failedSave: 'Could not save subject.',
  failedStatus: 'Could not update subject status.',
  failedImport: 'Bulk import failed.',
  failedParse: 'Invalid spreadsheet format.',
  failedAllocate: 'Could not assign subject to class.',
  failedExport: 'Could not export the curriculum.',
  queuedSubject: 'Subject saved on this computer. It will be sent when you are back online.',
  queuedImport: 'Import saved on this computer. It will run when you are back online.',
  queuedAllocation: 'Allocation saved on this computer. It will be sent when you are back online.',
  queuedStatus: 'Status change saved on this computer. It will be sent when you are back online.',
} as const;
