// The class arms' rules, free of React and the network: section names, who is form master of
// each arm, the search and section filter, the bulk arms' names, and the exact bodies every
// write sends.
import { baseFromRecord, type MutationMeta } from '../../core/mutationQueue';
import {
  editedBody,
  personName,
  worsePending,
  type ClassRecord,
  type NamedPerson,
  type PendingState,
  type PendingWrite,
} from '../../workspace/kit';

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
  /** A change of this arm (or the arm itself) waits on this computer, or was refused on replay. */
  pending?: PendingState;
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

// ---- queued writes in place ------------------------------------------------------------------

const payloadOf = (p: PendingWrite) => (p.payload && !Array.isArray(p.payload) ? p.payload : {});

/**
 * The arms with the queued writes laid over them: new arms as cards of their own, an edit with its
 * new values, a deletion, an edit or a form master marked on its arm; until the server takes them.
 */
export function armsWithPending(
  arms: readonly ShownArm[],
  pending: readonly PendingWrite[],
  sections: readonly SectionRecord[],
): ShownArm[] {
  const out = arms.map((a) => ({ ...a }));
  const mark = (arm: ShownArm | undefined, state: PendingState) => {
    if (arm) arm.pending = worsePending(arm.pending, state);
  };
  for (const p of pending) {
    const body = payloadOf(p);
    if (p.method === 'POST' && p.path === '/class') {
      const section = sections.find((s) => s._id === body.sectionId);
      out.push({
        _id: p.localId,
        code: text(body.code),
        subclass: text(body.subclass),
        section: section ?? null,
        formMasterName: 'Unassigned',
        pending: p.state,
      });
    } else if (p.method === 'POST' && p.path === '/class/bulk') {
      const rows = Array.isArray(body.classes) ? (body.classes as Array<Record<string, unknown>>) : [];
      rows.forEach((r, i) =>
        out.push({
          _id: `${p.localId}-${i}`,
          code: text(r.code),
          subclass: text(r.subclass),
          section: text(r.section),
          formMasterName: 'Unassigned',
          pending: p.state,
        }),
      );
    } else if (p.method === 'PUT' && p.entityId) {
      // Only what the edit changed: the rest of its body is the old copy it was made on.
      const edit = editedBody(
        p,
        arms.find((a) => a._id === p.entityId),
      );
      const arm = out.find((a) => a._id === p.entityId);
      if (arm) {
        if ('code' in edit) arm.code = text(edit.code);
        if ('subclass' in edit) arm.subclass = text(edit.subclass);
        if (text(edit.section)) arm.section = text(edit.section);
      }
      mark(arm, p.state);
    } else if (p.method === 'DELETE' && p.entityId) {
      mark(
        out.find((a) => a._id === p.entityId),
        p.state,
      );
    } else if (p.path === '/teacherClass/assign') {
      mark(
        out.find((a) => a._id === body.classId),
        p.state,
      );
    }
  }
  return out;
}

/** A card that stands for an arm still waiting on this computer: nothing can be done to it yet. */
export const isQueuedArm = (arm: ShownArm) => arm.pending !== undefined && arm._id.startsWith('offline-');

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

export function assignBody(classId: string, form: AssignForm): Record<string, string> | null {
  if (!classId || !form.teacherId || !form.sessionId || !form.termId) return null;
  return { classId, teacherId: form.teacherId, termId: form.termId, sessionId: form.sessionId };
}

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
  // Based on the arm as shown: a colleague's newer change is merged, never overwritten.
  edit: (cls: ClassArm, body: Record<string, string>): MutationMeta => ({
    ...classes,
    operation: 'UPDATE',
    method: 'PUT',
    path: `/class/${idInPath(cls._id)}`,
    payload: body,
    entityId: cls._id,
    base: baseFromRecord(cls, Object.keys(body), {
      at: { section: 'section.name' },
      labels: { section: 'Section', code: 'Class code', subclass: 'Arm' },
    }),
  }),
  remove: (id: string): MutationMeta => ({
    ...classes,
    operation: 'DELETE',
    method: 'DELETE',
    path: `/class/${idInPath(id)}`,
    entityId: id,
  }),
  // The form master is a field of the arm: the assignment is based on the arm's version and its
  // master then, so two heads assigning different masters offline meet as a clash.
  assign: (cls: ClassArm, body: Record<string, string>): MutationMeta => ({
    ...classes,
    operation: 'UPDATE',
    method: 'POST',
    path: '/teacherClass/assign',
    payload: body,
    base: baseFromRecord(cls, ['teacherId'], {
      at: { teacherId: 'formMaster._id' },
      labels: { teacherId: 'Form master' },
    }),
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
