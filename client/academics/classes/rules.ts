// The class arms' rules, free of React and the network: section names, who is form master of
// each arm, the search and section filter, the bulk arms' names, and the exact bodies every
// write sends.
import type { MutationMeta } from '../../core/mutationQueue';
import { personName, type ClassRecord, type NamedPerson } from '../../workspace/kit';

export interface SectionRecord {
  _id: string;
  name?: string;
}

export interface ClassArm extends ClassRecord {
  code?: string;
  subclass?: string;
  section?: { _id?: string; name?: string } | string | null;
  status?: string;
  createdBy?: NamedPerson | string | null;
  /** As the server sent it (an id or a record) until worked out from the history. */
  formMaster?: unknown;
  updatedAt?: string;
  createdAt?: string;
}

/** An arm as the cards show it: its form master's name worked out. */
export interface ShownArm extends ClassArm {
  formMasterName: string;
}

export interface Assignment {
  isCurrent?: boolean;
  class?: { _id?: string } | string | null;
  teacher?: NamedPerson | null;
}

export interface Teacher {
  _id: string;
  firstName?: string;
  surname?: string;
  email?: string;
  staffType?: string;
}

export interface PeriodRecord {
  _id: string;
  session?: string;
  term?: string;
}

export const ALL = 'ALL';
export const PAGE_SIZE = 9;

// ---- the lists ------------------------------------------------------------------------------

export const CLASSES_LIST = { url: '/class', params: { limit: 200 } } as const;
export const SECTIONS_LIST = { url: '/section', params: { limit: 100 } } as const;
export const TEACHERS_LIST = { url: '/staff', params: { staffType: 'teacher', limit: 200 } } as const;
export const HISTORY_URL = '/teacherClass/history';

const records = <T>(value: unknown): T[] | undefined =>
  Array.isArray(value) ? (value.filter((r) => r && typeof r === 'object') as T[]) : undefined;
const field = (body: unknown, name: string) => (body as Record<string, unknown> | null)?.[name];

/** One page of GET /class: section groups, each holding `classes`; a group without one gives nothing. */
export function pickClasses(body: unknown): ClassArm[] | undefined {
  const groups = records<{ classes?: unknown }>(field(body, 'data'));
  return groups?.flatMap((g) => records<ClassArm>(g.classes) ?? []).filter((c) => typeof c._id === 'string');
}
export const pickSections = (body: unknown) => records<SectionRecord>(field(body, 'sections'));
export const pickTeachers = (body: unknown) =>
  records<Teacher>(field(body, 'staffMembers')) ?? records<Teacher>(field(body, 'data'));
export const pickHistory = (body: unknown) => records<Assignment>(field(body, 'data'));

// ---- reading an arm -------------------------------------------------------------------------

const text = (value: unknown) => (typeof value === 'string' ? value : '');

/** The section's name, from its record or its text; "General Section" without one. */
export function sectionNameOf(cls: Pick<ClassArm, 'section'>): string {
  const s = cls.section;
  const name = typeof s === 'string' ? s : s && typeof s === 'object' ? text(s.name) : '';
  return name.trim() ? name : 'General Section';
}

const idOf = (value: unknown) =>
  typeof value === 'string' ? value : value && typeof value === 'object' ? text((value as { _id?: unknown })._id) : '';

/** Arm id → form master's name, from the assignments in force; a later one for an arm wins. */
export function formMasters(history: readonly Assignment[]): Map<string, string> {
  const out = new Map<string, string>();
  for (const a of history) {
    const classId = idOf(a.class);
    if (a.isCurrent !== true || !classId) continue;
    out.set(classId, personName(a.teacher) || 'Assigned Teacher');
  }
  return out;
}

/** The name of the form master the server sent with the arm: a name, a person record, or nothing. */
function sentFormMaster(value: unknown): string {
  // A bare record id names nobody the user would know.
  if (typeof value === 'string') return /^[0-9a-f]{24}$/i.test(value) ? '' : value;
  return value && typeof value === 'object' ? personName(value) : '';
}

/** The arms with their form masters: from the history when it could be read, else as the server sent them. */
export function withFormMasters(classes: readonly ClassArm[], masters: Map<string, string> | null): ShownArm[] {
  return classes.map((c) => ({
    ...c,
    formMasterName: (masters ? masters.get(c._id) : sentFormMaster(c.formMaster)) || 'Unassigned',
  }));
}

/** The search (not trimmed, lower case) over code, arm, section and form master, and the section choice. */
export function filterArms(arms: readonly ShownArm[], search: string, section: string): ShownArm[] {
  const wanted = search.toLowerCase();
  return arms.filter((a) => {
    if (section !== ALL && sectionNameOf(a).toLowerCase() !== section.toLowerCase()) return false;
    if (!wanted) return true;
    return [text(a.code), text(a.subclass), sectionNameOf(a), a.formMasterName].some((t) =>
      t.toLowerCase().includes(wanted),
    );
  });
}

/** "JSS 1 (Gold)" on a card and in the assignment dialog; the code alone without an arm. */
export const armTitle = (cls: Pick<ClassArm, 'code' | 'subclass'>) =>
  text(cls.subclass).trim() ? `${text(cls.code)} (${text(cls.subclass)})` : text(cls.code);

export const deleteQuestion = (cls: Pick<ClassArm, 'code' | 'subclass'>) =>
  `Delete class arm ${text(cls.code)}${text(cls.subclass) ? ` "${text(cls.subclass)}"` : ''}? This cannot be undone.`;

export const teacherLabel = (t: Teacher) =>
  `${[text(t.firstName), text(t.surname)].filter(Boolean).join(' ')}${t.email ? ` (${t.email})` : ''}`;

/** Teachers only, whatever list answered: an offline copy of the whole staff list holds everyone. */
export const onlyTeachers = (staff: readonly Teacher[]) =>
  staff.filter((s) => text(s.staffType).toLowerCase() === 'teacher');

// ---- the forms ------------------------------------------------------------------------------

/**
 * The arm names of the bulk form: split on commas, trimmed, blanks dropped, and each name once
 * whatever its case (the first spelling kept), so the count shown is the number of arms sent.
 */
export function bulkArmNames(typed: string): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const part of typed.split(',')) {
    const name = part.trim();
    const key = name.toLowerCase();
    if (!name || seen.has(key)) continue;
    seen.add(key);
    out.push(name);
  }
  return out;
}

export interface AddForm {
  sectionId: string;
  code: string;
  subclass: string;
}
export interface BulkForm {
  level: string;
  names: string;
  section: string;
}
export interface EditForm {
  code: string;
  subclass: string;
  sectionId: string;
}
export interface AssignForm {
  teacherId: string;
  sessionId: string;
  termId: string;
}

export function addBody(form: AddForm): Record<string, string> | null {
  const code = form.code.trim();
  if (!code || !form.sectionId) return null;
  const subclass = form.subclass.trim();
  return subclass ? { sectionId: form.sectionId, code, subclass } : { sectionId: form.sectionId, code };
}

export function bulkBody(form: BulkForm): { classes: Array<Record<string, string>> } | null {
  const names = bulkArmNames(form.names);
  const code = form.level.trim();
  if (names.length === 0 || !code || !form.section) return null;
  return { classes: names.map((subclass) => ({ section: form.section, code, subclass })) };
}

/** The edit form of an arm: its section by record id, else by a section of that name, else none. */
export function editFormOf(cls: ClassArm, sections: readonly SectionRecord[]): EditForm {
  const s = cls.section;
  let sectionId = s && typeof s === 'object' ? text(s._id) : '';
  if (!sectionId && typeof s === 'string') sectionId = sections.find((x) => x.name === s)?._id ?? '';
  return { code: text(cls.code), subclass: text(cls.subclass), sectionId };
}

export function editBody(form: EditForm, sections: readonly SectionRecord[]): Record<string, string> | null {
  const code = form.code.trim();
  const section = sections.find((s) => s._id === form.sectionId);
  if (!code || !section) return null;
  return { section: text(section.name), code, subclass: form.subclass.trim() };
}

/** The base of an edit: the arm's version and, for each field the body sends, its value then. */
export function editBase(cls: ClassArm, body: Record<string, string>) {
  const before: Record<string, unknown> = {
    section: sectionNameOf(cls) === 'General Section' ? '' : sectionNameOf(cls),
    code: text(cls.code),
    subclass: text(cls.subclass),
  };
  return {
    version: cls.updatedAt ?? cls.createdAt,
    fields: Object.fromEntries(Object.keys(body).map((k) => [k, before[k]])),
  };
}

export function assignBody(classId: string, form: AssignForm): Record<string, string> | null {
  if (!classId || !form.teacherId || !form.sessionId || !form.termId) return null;
  return { classId, teacherId: form.teacherId, termId: form.termId, sessionId: form.sessionId };
}

/** The form master is a field of the arm: an assignment is based on the arm's version and its master then. */
export const assignBase = (cls: ClassArm) => ({
  version: cls.updatedAt ?? cls.createdAt,
  fields: { formMaster: idOf(cls.formMaster) },
});

// ---- the writes -----------------------------------------------------------------------------

const classes = { feature: 'classes' } as const;
const idInPath = (id: string) => encodeURIComponent(id);

export const writes = {
  add: (body: Record<string, string>): MutationMeta => ({
    ...classes,
    operation: 'CREATE',
    method: 'POST',
    path: '/class',
    payload: body,
  }),
  bulk: (body: { classes: Array<Record<string, string>> }): MutationMeta => ({
    ...classes,
    operation: 'CREATE',
    method: 'POST',
    path: '/class/bulk',
    payload: body,
  }),
  edit: (id: string, body: Record<string, string>): MutationMeta => ({
    ...classes,
    operation: 'UPDATE',
    method: 'PUT',
    path: `/class/${idInPath(id)}`,
    payload: body,
    entityId: id,
  }),
  remove: (id: string): MutationMeta => ({
    ...classes,
    operation: 'DELETE',
    method: 'DELETE',
    path: `/class/${idInPath(id)}`,
    entityId: id,
  }),
  assign: (body: Record<string, string>): MutationMeta => ({
    ...classes,
    operation: 'UPDATE',
    method: 'POST',
    path: '/teacherClass/assign',
    payload: body,
  }),
};

// ---- texts ----------------------------------------------------------------------------------

export const TEXTS = {
  title: 'Classes, Arms & Streams',
  subtitle: 'Academic divisions, classroom allocations, and designated form masters',
  loading: 'Loading classes…',
  failedLoad: 'Failed to load classes.',
  failedAdd: 'Could not create class arm.',
  failedBulk: 'Could not generate bulk class arms.',
  failedEdit: 'Could not update class arm.',
  failedDelete: 'Could not delete class arm.',
  failedAssign: 'Could not assign form master.',
  noneFound: 'No classes found',
  noneFoundHint: 'Try adjusting your search criteria or create a new class arm.',
  armCount: (n: number) => `Creates ${n} distinct arms automatically`,
  queuedAdd: 'Class arm saved on this computer. It will be created when you are back online.',
  queuedBulk: 'Class arms saved on this computer. They will be created when you are back online.',
  queuedEdit: 'Changes saved on this computer. They will be sent when you are back online.',
  queuedDelete: 'Deletion saved on this computer. The arm is deleted when you are back online.',
  queuedAssign: 'Form master saved on this computer. The assignment is sent when you are back online.',
} as const;
