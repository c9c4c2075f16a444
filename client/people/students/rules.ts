// The students directory's rules, free of React and the network: who passes the filters, how a
// spreadsheet row becomes an admission and finds its class, what an import must hold before it is
// sent, who graduates, and the exact records every write sends.
import { baseFromRecord, type MutationMeta, type WriteBase } from '../../core/mutationQueue';
import {
  classLabel,
  findClassByText,
  editedBody,
  personName,
  sheetText,
  worsePending,
  type ClassRecord,
  type PendingState,
  type PendingWrite,
  type SheetRow,
} from '../../workspace/kit';

export type { ClassRecord };

export interface SectionRecord {
  _id?: string;
  name?: string;
}

export interface Student {
  _id: string;
  firstName?: string;
  middleName?: string;
  lastName?: string;
  registrationNumber?: string;
  email?: string;
  gender?: string;
  class?: ClassRecord | string | null;
  section?: SectionRecord | string | null;
  status?: string;
  nextOfKin?: { fullName?: string; phoneNumber?: string; relationship?: string } | null;
}

export interface SessionRecord {
  _id: string;
  session?: string;
}

// ---- the three lists ------------------------------------------------------------------------

/** What the directory asks for; the sync prefetches the same, so offline copies answer it. */
export { STUDENTS_READ as STUDENTS_LIST, STUDENTS_SAVED_KEY } from '../../workspace/kit';
export const CLASSES_LIST = { url: '/class', params: { limit: 200 } } as const;
export const SESSIONS_LIST = { url: '/session', params: { limit: 100 } } as const;

const listIn = <T>(value: unknown): T[] | undefined => (Array.isArray(value) ? (value as T[]) : undefined);
export const pickStudents = (body: unknown) => listIn<Student>((body as { students?: unknown } | null)?.students);
export const pickSessions = (body: unknown) => listIn<SessionRecord>((body as { sessions?: unknown } | null)?.sessions);
/** One page of GET /class is a list of section groups, each holding `classes`. */
export const pickClassGroups = (body: unknown) =>
  listIn<{ classes?: unknown }>((body as { data?: unknown } | null)?.data);
export function classesOfGroups(groups: readonly { classes?: unknown }[]): ClassRecord[] {
  return groups.flatMap((g) => listIn<ClassRecord>(g?.classes) ?? []).filter((c) => c && typeof c === 'object');
}

// ---- reading a student ----------------------------------------------------------------------

const text = (value: unknown) => (typeof value === 'string' ? value : '');

export const classIdOf = (cls: Student['class']): string =>
  typeof cls === 'string' ? cls : cls && typeof cls === 'object' ? text(cls._id) : '';

const classOf = (s: Student): ClassRecord | null => (s.class && typeof s.class === 'object' ? s.class : null);

/** The record of a class's or student's section, when the server sent one rather than an id. */
export function sectionRecord(value: unknown): SectionRecord | null {
  return value && typeof value === 'object' && !Array.isArray(value) ? value : null;
}

/** The class as every screen writes it ("JSS1 A", the kit's label), "N/A" without a class: the
 *  table and the profile say it the same way. */
export function studentClassText(s: Student): string {
  return classLabel(classOf(s)) || 'N/A';
}

/** "Okafor, Ada Chioma": the table's and profile's form, the middle name last. */
export const directoryName = (s: Student) => `${text(s.lastName)}, ${text(s.firstName)} ${text(s.middleName)}`.trim();

export const isActive = (s: Student) => text(s.status).toLowerCase() === 'active';

/** The row action's new status: an active student is deactivated, anyone else (graduated too) activated. */
export const nextStatus = (s: Student): 'active' | 'inactive' => (isActive(s) ? 'inactive' : 'active');

export type StatusTone = 'green' | 'indigo' | 'red';
export function statusTone(s: Student): StatusTone {
  const status = text(s.status).toLowerCase();
  return status === 'active' ? 'green' : status === 'graduated' ? 'indigo' : 'red';
}

// ---- search and filters ---------------------------------------------------------------------

export interface StudentFilters {
  search: string;
  /** `ALL` or a class id. */
  classId: string;
  /** `ALL`, `male` or `female`. */
  gender: string;
  /** `ALL`, `active`, `inactive` or `graduated`. */
  status: string;
}

export const ALL = 'ALL';
export const NO_FILTERS: StudentFilters = { search: '', classId: ALL, gender: ALL, status: ALL };

/** The status filter's choices, as the table's badges name them. */
export const STATUS_CHOICES = [
  [ALL, 'All Statuses'],
  ['active', 'Active'],
  ['inactive', 'Inactive'],
  ['graduated', 'Graduated'],
] as const;

/**
 * The words of a search: blanks and commas part them, so "Okoro Fatima" and "Okoro, Fatima" (as
 * the list shows her) both find Fatima Okoro, and blanks around the text count for nothing.
 */
export const searchWords = (search: string) =>
  search
    .toLowerCase()
    .split(/[\s,]+/)
    .filter(Boolean);

const collapseBlanks = (value: string) => value.replace(/\s+/g, ' ');

interface SearchKeys {
  name: string;
  reg: string;
}

// Built once per student record: a keystroke over ten thousand students only compares texts.
const keysCache = new WeakMap<Student, SearchKeys>();
function searchKeys(s: Student): SearchKeys {
  let keys = keysCache.get(s);
  if (!keys) {
    const name = collapseBlanks(`${text(s.firstName)} ${text(s.middleName)} ${text(s.lastName)}`.toLowerCase());
    keys = { name, reg: collapseBlanks(text(s.registrationNumber).toLowerCase()) };
    keysCache.set(s, keys);
  }
  return keys;
}

/**
 * The students that pass the search and the filters, in server order. Every word searched must be
 * part of the student's names (any of them, in any order) or of the registration number.
 */
export function filterStudents<S extends Student>(students: readonly S[], filters: StudentFilters): S[] {
  const words = searchWords(filters.search);
  const byClass = filters.classId !== ALL;
  const byGender = filters.gender !== ALL;
  const byStatus = filters.status !== ALL;
  return students.filter((s) => {
    if (byClass && classIdOf(s.class) !== filters.classId) return false;
    if (byGender && text(s.gender).toLowerCase() !== filters.gender) return false;
    if (byStatus && text(s.status).toLowerCase() !== filters.status) return false;
    if (words.length === 0) return true;
    const keys = searchKeys(s);
    return words.every((w) => keys.name.includes(w) || keys.reg.includes(w));
  });
}

/** Students placed in a class, whatever their status. */
export const studentsOfClass = (students: readonly Student[], classId: string) =>
  classId ? students.filter((s) => classIdOf(s.class) === classId) : [];

// ---- promotion and graduation ---------------------------------------------------------------

/** A copy of the set with the item in it (on) or out of it. */
export function toggled<T>(set: ReadonlySet<T>, item: T, on: boolean): Set<T> {
  const next = new Set(set);
  if (on) next.add(item);
  else next.delete(item);
  return next;
}

/** Who the server moves: the class's active students not excluded. */
export const promotedStudents = (students: readonly Student[], classId: string, excluded: ReadonlySet<string>) =>
  studentsOfClass(students, classId).filter((s) => isActive(s) && !excluded.has(s._id));

/** How many the server says it moved (`data.promotedCount`), else how many were sent to move. */
export function promotedCount(body: unknown, sent: number): number {
  const count = (body as { data?: { promotedCount?: unknown } } | null)?.data?.promotedCount;
  return typeof count === 'number' ? count : sent;
}

/** "Promote ({n}) Students": the class's students minus the excluded ones, never below 0. */
export const promotionCount = (inClass: number, excluded: number) => Math.max(0, inClass - excluded);

export interface PromotionChoice {
  sessionId: string;
  fromClassId: string;
  toClassId: string;
  excludedStudents: readonly string[];
}

export function promotionBody(choice: PromotionChoice): Record<string, unknown> {
  const body: Record<string, unknown> = {};
  if (choice.sessionId) body.sessionId = choice.sessionId;
  body.fromClassId = choice.fromClassId;
  body.toClassId = choice.toClassId;
  body.excludedStudents = [...choice.excludedStudents];
  return body;
}

/** Why a promotion cannot be sent, or null: both classes chosen, and not the same one. */
export function promotionProblem(choice: Pick<PromotionChoice, 'fromClassId' | 'toClassId'>): string | null {
  if (!choice.fromClassId || !choice.toClassId) return TEXTS.selectBothClasses;
  if (choice.fromClassId === choice.toClassId) return TEXTS.sameClass;
  return null;
}

/** The active students of the final-year class; each graduates unless unticked. */
export const graduationCandidates = (students: readonly Student[], classId: string) =>
  studentsOfClass(students, classId).filter(isActive);

/** The ids that graduate: the candidates still ticked. */
export const graduatingIds = (candidates: readonly Student[], unticked: ReadonlySet<string>) =>
  candidates.filter((s) => !unticked.has(s._id)).map((s) => s._id);

// ---- the admission and edit forms -----------------------------------------------------------

export interface AdmissionForm {
  firstName: string;
  lastName: string;
  middleName: string;
  gender: string;
  registrationNumber: string;
  classId: string;
  address: string;
  city: string;
  state: string;
  guardianName: string;
  guardianPhone: string;
  relationship: string;
  email: string;
  guardianEmail: string;
}

export const emptyAdmission = (): AdmissionForm => ({
  firstName: '',
  lastName: '',
  middleName: '',
  gender: 'male',
  registrationNumber: '',
  classId: '',
  address: '',
  city: '',
  state: '',
  guardianName: '',
  guardianPhone: '',
  relationship: '',
  email: '',
  guardianEmail: '',
});

/** After an admission every field is emptied but gender and class, for the next child of the class. */
export const admissionAfterSave = (form: AdmissionForm): AdmissionForm => ({
  ...emptyAdmission(),
  gender: form.gender,
  classId: form.classId,
});

export const canSubmitAdmission = (f: AdmissionForm) =>
  f.firstName.trim() !== '' && f.lastName.trim() !== '' && f.registrationNumber.trim() !== '' && f.classId !== '';

/** The chosen class's section id, when the class record holds its section as a record. */
function sectionIdOf(classes: readonly ClassRecord[], classId: string): string | undefined {
  const section = sectionRecord(classes.find((c) => c._id === classId)?.section);
  return section && typeof section._id === 'string' && section._id !== '' ? section._id : undefined;
}

export function admissionBody(f: AdmissionForm, classes: readonly ClassRecord[]): Record<string, unknown> {
  const body: Record<string, unknown> = {
    firstName: f.firstName.trim(),
    lastName: f.lastName.trim(),
    middleName: f.middleName.trim(),
    gender: f.gender,
    registrationNumber: f.registrationNumber.trim(),
    address: f.address.trim(),
    city: f.city.trim(),
    state: f.state.trim(),
    class: f.classId,
  };
  const section = sectionIdOf(classes, f.classId);
  if (section) body.section = section;
  body.nextOfKinFullname = f.guardianName.trim();
  body.nextOfKinPhoneNumber = f.guardianPhone.trim();
  body.nextOfKinRelationship = f.relationship.trim();
  if (f.email.trim()) body.email = f.email.trim();
  if (f.guardianEmail.trim()) body.nextOfKinEmail = f.guardianEmail.trim();
  return body;
}

export interface EditForm {
  firstName: string;
  lastName: string;
  middleName: string;
  gender: string;
  classId: string;
  guardianName: string;
  guardianPhone: string;
  relationship: string;
}

export function editFormOf(s: Student): EditForm {
  return {
    firstName: text(s.firstName),
    lastName: text(s.lastName),
    middleName: text(s.middleName),
    gender: text(s.gender).toLowerCase() || 'male',
    classId: classIdOf(s.class),
    guardianName: text(s.nextOfKin?.fullName),
    guardianPhone: text(s.nextOfKin?.phoneNumber),
    relationship: text(s.nextOfKin?.relationship),
  };
}

export const canSubmitEdit = (f: EditForm) => f.firstName.trim() !== '' && f.lastName.trim() !== '';

export function editBody(f: EditForm, classes: readonly ClassRecord[]): Record<string, unknown> {
  const body: Record<string, unknown> = {
    firstName: f.firstName.trim(),
    lastName: f.lastName.trim(),
    middleName: f.middleName.trim(),
    gender: f.gender,
  };
  if (f.classId) {
    body.class = f.classId;
    const section = sectionIdOf(classes, f.classId);
    if (section) body.section = section;
  }
  body.nextOfKinFullname = f.guardianName.trim();
  body.nextOfKinPhoneNumber = f.guardianPhone.trim();
  body.nextOfKinRelationship = f.relationship.trim();
  return body;
}

// ---- edits of a record a colleague may change meanwhile ------------------------------------

/** Where a student record keeps what the edit sends under other names. */
const EDIT_FIELDS_AT = {
  nextOfKinFullname: 'nextOfKin.fullName',
  nextOfKinPhoneNumber: 'nextOfKin.phoneNumber',
  nextOfKinRelationship: 'nextOfKin.relationship',
};
/** The fields' names in the footer's panel of changes made on the server too. */
const FIELD_LABELS = {
  firstName: 'First name',
  middleName: 'Middle name',
  lastName: 'Last name',
  gender: 'Gender',
  class: 'Class',
  section: 'Section',
  nextOfKinFullname: 'Guardian name',
  nextOfKinPhoneNumber: 'Guardian phone',
  nextOfKinRelationship: 'Relationship',
  status: 'Status',
};

/** What an edit was based on: the record as the screen showed it (its version and values). */
export const editBase = (shown: Student, body: Record<string, unknown>) =>
  baseFromRecord(shown, Object.keys(body), { at: EDIT_FIELDS_AT, labels: FIELD_LABELS });
export const statusBase = (shown: Student) => baseFromRecord(shown, ['status'], { labels: FIELD_LABELS });

// ---- spreadsheet import ---------------------------------------------------------------------

/** Read as the cells' shown text, so 08031234567 keeps its 0 and a numeric registration number is text. */
export const IMPORT_TEXT_COLUMNS = ['Registration Number', 'Reg No', 'Guardian Phone'] as const;

export interface ImportRow {
  firstName: string;
  lastName: string;
  middleName: string;
  gender: string;
  registrationNumber: string;
  address: string;
  city: string;
  state: string;
  classCode: string;
  sectionName?: string;
  /** The matched class itself, so the server places the row in that arm and not the first of its level. */
  class?: string;
  subclass?: string;
  email?: string;
  nextOfKinEmail?: string;
  nextOfKinFullname: string;
  nextOfKinPhoneNumber: string;
  nextOfKinRelationship: string;
}

export interface ParsedRow extends ImportRow {
  /** Shown in the preview only; never sent. */
  label: string;
  /** The row's number in the spreadsheet (the header is row 1); never sent. */
  sheetRow: number;
}

const cell = sheetText;

export interface ClassMatch {
  classCode: string;
  sectionName?: string;
  classId?: string;
  subclass?: string;
  label: string;
}

/**
 * The class a spreadsheet's class cell names: the first class whose label matches it (case and
 * blanks ignored, so "jss 1a" is JSS1 A), else the first whose code does. A class whose section is
 * not a record gives no section name, and such a row counts as not matching.
 */
export function resolveClassCell(cellText: string, classes: readonly ClassRecord[]): ClassMatch {
  const found = findClassByText(classes, cellText);
  if (!found) return { classCode: cellText, label: cellText };
  const section = sectionRecord(found.section);
  const match: ClassMatch = { classCode: text(found.code), classId: found._id, label: classLabel(found) };
  if (section && typeof section.name === 'string' && section.name !== '') match.sectionName = section.name;
  if (text(found.subclass)) match.subclass = text(found.subclass);
  return match;
}

export function importRowOf(row: SheetRow, classes: readonly ClassRecord[], sheetRow = 0): ParsedRow {
  const match = resolveClassCell(cell(row, 'Class', 'Class Code'), classes);
  const out: ParsedRow = {
    firstName: cell(row, 'First Name'),
    lastName: cell(row, 'Last Name'),
    middleName: cell(row, 'Middle Name'),
    // A blank gender is a problem of the row, never read as male.
    gender: cell(row, 'Gender').toLowerCase(),
    registrationNumber: cell(row, 'Registration Number', 'Reg No'),
    address: cell(row, 'Address'),
    city: cell(row, 'City'),
    state: cell(row, 'State'),
    classCode: match.classCode,
    nextOfKinFullname: cell(row, 'Guardian Name'),
    nextOfKinPhoneNumber: cell(row, 'Guardian Phone'),
    nextOfKinRelationship: cell(row, 'Relationship') || 'Parent',
    label: match.label,
    sheetRow,
  };
  if (match.sectionName) out.sectionName = match.sectionName;
  if (match.classId && match.sectionName) {
    out.class = match.classId;
    if (match.subclass) out.subclass = match.subclass;
  }
  const email = cell(row, 'Email', 'Student Email');
  if (email) out.email = email;
  const guardianEmail = cell(row, 'Guardian Email');
  if (guardianEmail) out.nextOfKinEmail = guardianEmail;
  return out;
}

/** The preview's class text: red when the row's class matched no class with a section. */
export const previewClassText = (r: ParsedRow) => r.label || r.classCode || '—';

/** A row left out of the import because it lacks a field every admission needs. */
export interface SkippedRow {
  sheetRow: number;
  missing: string[];
}

/** The rows an import sends (they have first name, last name and registration number) and those it leaves out. */
export function importPlan(parsed: readonly ParsedRow[]): { kept: ParsedRow[]; skipped: SkippedRow[] } {
  const kept: ParsedRow[] = [];
  const skipped: SkippedRow[] = [];
  for (const r of parsed) {
    const missing = [
      ...(r.firstName ? [] : ['First Name']),
      ...(r.lastName ? [] : ['Last Name']),
      ...(r.registrationNumber ? [] : ['Registration Number']),
    ];
    if (missing.length === 0) kept.push(r);
    else skipped.push({ sheetRow: r.sheetRow, missing });
  }
  return { kept, skipped };
}

/** "Row 4 is left out: it has no First Name, Registration Number." */
export const skippedRowText = (s: SkippedRow) =>
  `${s.sheetRow > 0 ? `Row ${s.sheetRow}` : 'A row'} is left out: it has no ${s.missing.join(', ')}.`;

export type ImportCheck =
  { kind: 'nothing' } | { kind: 'refused'; error: string } | { kind: 'ready'; rows: ImportRow[] };

/**
 * What an import sends: the rows with first name, last name and registration number (the others
 * are listed for the user, see importPlan), provided each has its address and guardian and a
 * class of the school; else the first problem, worded. Without the class
 * list no class can be checked, and the import says so rather than that no class matches.
 */
export function checkImport(parsed: readonly ParsedRow[], classesLoaded = true): ImportCheck {
  const { kept } = importPlan(parsed);
  if (kept.length === 0) return { kind: 'nothing' };
  if (!classesLoaded) return { kind: 'refused', error: TEXTS.importNeedsClasses };
  const incomplete = kept.filter((r) => !r.address || !r.city || !r.state || !r.nextOfKinFullname);
  if (incomplete.length > 0) {
    const e = incomplete[0];
    return {
      kind: 'refused',
      error: `${incomplete.length} row(s) are missing Address, City, State or Guardian Name (e.g. ${e.firstName} ${e.lastName}).`,
    };
  }
  const ungendered = kept.filter((r) => r.gender !== 'male' && r.gender !== 'female');
  if (ungendered.length > 0) return { kind: 'refused', error: TEXTS.importGender(ungendered.length, ungendered[0]) };
  const unmatched = kept.filter((r) => !r.sectionName);
  if (unmatched.length > 0) {
    const e = unmatched[0];
    return {
      kind: 'refused',
      error: `${unmatched.length} row(s) have a class that doesn't match any class in the school (e.g. "${e.classCode || 'blank'}").`,
    };
  }
  return { kind: 'ready', rows: kept.map(({ label: _label, sheetRow: _row, ...row }) => row) };
}

/** "{n} students admitted.": the server's count, else the rows sent. */
export function admittedText(body: unknown, sent: number): string {
  const count = (body as { createdCount?: unknown } | null)?.createdCount;
  return `${typeof count === 'number' ? count : sent} students admitted.`;
}

// ---- spreadsheet export ---------------------------------------------------------------------

export const EXPORT_FILE = 'Zenlora_Students_Roster.xlsx';
/** The tab strip's "Export CSV": the same columns as a CSV file. */
export const EXPORT_CSV_FILE = 'Zenlora_Students_Roster.csv';
export const EXPORT_SHEET = 'Students';
export const EXPORT_COLUMNS = [
  'Registration Number',
  'Full Name',
  'Gender',
  'Class',
  'Arm',
  'Section',
  'Status',
  'Guardian Name',
  'Guardian Phone',
] as const;

export function exportRow(s: Student): Record<(typeof EXPORT_COLUMNS)[number], string> {
  const cls = classOf(s);
  const section = sectionRecord(s.section);
  return {
    'Registration Number': text(s.registrationNumber),
    // Single blanks: a student without a middle name is "Ada Okafor", as a search for her is typed.
    'Full Name': personName({ firstName: s.firstName, middleName: s.middleName, lastName: s.lastName }),
    Gender: text(s.gender),
    Class: text(cls?.code),
    Arm: text(cls?.subclass),
    Section: text(section?.name) || 'General',
    Status: text(s.status),
    'Guardian Name': text(s.nextOfKin?.fullName),
    'Guardian Phone': text(s.nextOfKin?.phoneNumber),
  };
}

// ---- the writes -----------------------------------------------------------------------------

const students = { feature: 'students' } as const;
const idInPath = (id: string) => encodeURIComponent(id);

export const writes = {
  admit: (body: Record<string, unknown>): MutationMeta => ({
    ...students,
    operation: 'CREATE',
    method: 'POST',
    path: '/student/create',
    payload: body,
  }),
  admitMany: (rows: ImportRow[]): MutationMeta => ({
    ...students,
    operation: 'CREATE',
    method: 'POST',
    path: '/student/bulk-create',
    payload: rows,
  }),
  edit: (id: string, body: Record<string, unknown>, base?: WriteBase): MutationMeta => ({
    ...students,
    operation: 'UPDATE',
    method: 'PUT',
    path: `/student/update/${idInPath(id)}`,
    payload: body,
    entityId: id,
    ...(base ? { base } : {}),
  }),
  // Sent in the queued form, query and no body, online too: the first attempt and a replay are one request.
  setStatus: (id: string, status: 'active' | 'inactive', base?: WriteBase): MutationMeta => ({
    ...students,
    operation: 'UPDATE',
    method: 'PATCH',
    path: `/student/deactivate/${idInPath(id)}?status=${status}`,
    entityId: id,
    ...(base ? { base } : {}),
  }),
  promote: (choice: PromotionChoice): MutationMeta => ({
    ...students,
    operation: 'UPDATE',
    method: 'POST',
    path: '/student/promote',
    payload: promotionBody(choice),
  }),
  graduate: (studentIds: string[]): MutationMeta => ({
    ...students,
    operation: 'UPDATE',
    method: 'POST',
    path: '/student/graduate',
    payload: { studentIds },
  }),
};

/** The password reset is online only and never queued. */
export const resetPasswordPath = (id: string) => `/student/${idInPath(id)}/reset-password`;

// ---- texts ----------------------------------------------------------------------------------

export const TEXTS = {
  queuedAdmission: 'Saved on this computer. The student is enrolled, and login details sent, when you are back online.',
  queuedAdmissionNoEmail:
    'Saved on this computer. The student is enrolled when you are back online; the sign-in details are then offered under "Changes made offline" in the status bar.',
  queuedImport: 'Import saved on this computer. It will run when you are back online.',
  queuedImportDetails: 'The new sign-in details are then offered under "Changes made offline" in the status bar.',
  queuedEdit: 'Saved on this computer. The changes are sent when you are back online.',
  queuedStatus: 'Saved on this computer. The new status is sent when you are back online.',
  queuedPromotion: 'Promotion saved on this computer. The students move to the target class when you are back online.',
  queuedGraduation: 'Graduation saved on this computer; it will sync when online.',
  graduated: (g: number) => `${g} student(s) graduated.`,
  confirmGraduation: (g: number) => `Mark ${g} student(s) as graduated? They will leave the active roll.`,
  confirmReset: (s: Student) => `Reset the portal password for ${text(s.firstName)} ${text(s.lastName)}?`,
  confirmDeactivate: (s: Student) =>
    `Deactivate ${text(s.firstName)} ${text(s.lastName)}? They cannot use the student portal until they are activated again.`,
  confirmPromotion: (n: number, from: string, to: string, session: string) =>
    `Promote ${n} active student(s) from ${from} to ${to}${session ? ` for ${session}` : ''}?`,
  promoted: (n: number, from: string, to: string) => `${n} student(s) promoted from ${from} to ${to}.`,
  resetNeedsNetwork: 'Resetting a password needs an internet connection.',
  passwordReset: 'Password reset.',
  selectBothClasses: 'Select both a current and target class.',
  sameClass: 'The target class must be another class than the current one.',
  failedLoad: 'Failed to load students.',
  failedEnroll: 'Could not enroll student.',
  failedUpdate: 'Could not update student record.',
  failedStatus: 'Could not update student status.',
  failedReset: 'Could not reset the password.',
  failedImport: 'Bulk admission failed.',
  failedParse: 'Failed to parse Excel file.',
  importGender: (k: number, r: ParsedRow) =>
    `${k} row(s) have no Gender, or one other than Male or Female (e.g. ${r.firstName} ${r.lastName}${r.sheetRow > 0 ? `, row ${r.sheetRow}` : ''}).`,
  importNeedsClasses:
    "The school's class list could not be loaded, so the classes in the file cannot be checked. Refresh the directory and try again.",
  failedPromotion: 'Promotion failed.',
  failedGraduation: 'Could not graduate students.',
  offlineCopy: 'Showing cached student records. Any new student registrations will automatically sync when connected.',
  noMatch: 'No students match your query. Try resetting filters.',
} as const;

/** The directory's sign-in details dialog: the default title, logins headed "Reg. number". */
export const SIGN_IN_LABELS = { loginLabel: 'Reg. number' } as const;

/** A queued admission promises e-mailed login details only when there is an address to send them to. */
export const admissionQueuedText = (body: Record<string, unknown>) =>
  body.email || body.nextOfKinEmail ? TEXTS.queuedAdmission : TEXTS.queuedAdmissionNoEmail;

export const importQueuedText = (_rows: readonly ImportRow[]) => `${TEXTS.queuedImport} ${TEXTS.queuedImportDetails}`;

/** Fallback name and login of the sign-in details of one student. */
export const signInFallback = (s: { firstName?: string; lastName?: string; registrationNumber?: string }) => ({
  name: `${text(s.firstName)} ${text(s.lastName)}`,
  login: text(s.registrationNumber),
});

// ---- queued writes shown in place -----------------------------------------------------------

/** A row of the directory: a student as the server has it, or as the queued writes will make it. */
export interface ShownStudent extends Student {
  /** Changed by a queued write that is waiting, or that the server refused on replay. */
  pending?: PendingState;
  /** The server's reason, for a refused write. */
  pendingReason?: string;
  /** Admitted by a queued write: not on the server yet, so it has no id there to act on. */
  pendingAdmission?: boolean;
}

const PENDING_ID = 'pending:';
export const isPendingAdmission = (s: ShownStudent) => s.pendingAdmission === true;

const record = (value: unknown): Record<string, unknown> =>
  value && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {};

function classFor(id: unknown, classes: readonly ClassRecord[]): ClassRecord | string | null {
  if (typeof id !== 'string' || id === '') return null;
  return classes.find((c) => c._id === id) ?? id;
}

/** A student as an admission body (or import row) will create it. */
function admitted(body: Record<string, unknown>, id: string, classes: readonly ClassRecord[]): ShownStudent {
  const cls = classFor(body.class, classes) ?? (text(body.classCode) ? { _id: '', code: text(body.classCode) } : null);
  return {
    _id: id,
    firstName: text(body.firstName),
    middleName: text(body.middleName) || undefined,
    lastName: text(body.lastName),
    registrationNumber: text(body.registrationNumber),
    email: text(body.email) || undefined,
    gender: text(body.gender),
    class: cls,
    status: 'active',
    nextOfKin: {
      fullName: text(body.nextOfKinFullname),
      phoneNumber: text(body.nextOfKinPhoneNumber),
      relationship: text(body.nextOfKinRelationship),
    },
    pendingAdmission: true,
  };
}

/** The edit body's fields as the listed record holds them. */
function edited(s: ShownStudent, body: Record<string, unknown>, classes: readonly ClassRecord[]): ShownStudent {
  const next: ShownStudent = { ...s };
  if ('firstName' in body) next.firstName = text(body.firstName);
  if ('lastName' in body) next.lastName = text(body.lastName);
  if ('middleName' in body) next.middleName = text(body.middleName);
  if ('gender' in body) next.gender = text(body.gender);
  if ('class' in body) next.class = classFor(body.class, classes);
  next.nextOfKin = {
    ...(s.nextOfKin ?? {}),
    ...('nextOfKinFullname' in body ? { fullName: text(body.nextOfKinFullname) } : {}),
    ...('nextOfKinPhoneNumber' in body ? { phoneNumber: text(body.nextOfKinPhoneNumber) } : {}),
    ...('nextOfKinRelationship' in body ? { relationship: text(body.nextOfKinRelationship) } : {}),
  };
  return next;
}

const statusInPath = (path: string) => new URLSearchParams(path.split('?')[1] ?? '').get('status');
const idInEditPath = (path: string, prefix: string) =>
  path.startsWith(prefix) ? decodeURIComponent(path.slice(prefix.length).split('?')[0]) : undefined;

/**
 * The directory as it will be once the queued writes are through: admissions added (at the top), edits,
 * status changes, promotions and graduations applied in the order made, each changed row marked
 * (a refusal outweighs a wait). Students untouched keep their record object (the rows stay memoised).
 */
export function withPendingWrites(
  students: readonly Student[],
  pending: readonly PendingWrite[],
  classes: readonly ClassRecord[],
): ShownStudent[] {
  if (pending.length === 0) return students as ShownStudent[];
  const rows: ShownStudent[] = [...students];
  const index = new Map(rows.map((s, i) => [s._id, i]));
  const mark = (s: ShownStudent, w: PendingWrite): ShownStudent => {
    const state = worsePending(s.pending, w.state);
    const out: ShownStudent = { ...s, pending: state };
    if (w.state === 'refused' && w.reason) out.pendingReason = w.reason;
    return out;
  };
  const change = (id: string | undefined, w: PendingWrite, how: (s: ShownStudent) => ShownStudent) => {
    const at = id === undefined ? undefined : index.get(id);
    if (at !== undefined) rows[at] = mark(how(rows[at]), w);
  };
  const add = (s: ShownStudent, w: PendingWrite) => {
    index.set(s._id, rows.length);
    rows.push(mark(s, w));
  };

  for (const w of pending) {
    const path = w.path;
    if (w.method === 'POST' && path === '/student/create') {
      add(admitted(record(w.payload), `${PENDING_ID}${w.localId}`, classes), w);
    } else if (w.method === 'POST' && path === '/student/bulk-create' && Array.isArray(w.payload)) {
      w.payload.forEach((row, i) => add(admitted(record(row), `${PENDING_ID}${w.localId}:${i}`, classes), w));
    } else if (w.method === 'PUT' && path.startsWith('/student/update/')) {
      const id = w.entityId ?? idInEditPath(path, '/student/update/');
      const body = editedBody(
        w,
        students.find((s) => s._id === id),
      );
      change(id, w, (s) => edited(s, body, classes));
    } else if (w.method === 'PATCH' && path.startsWith('/student/deactivate/')) {
      const status = statusInPath(path);
      if (status) change(w.entityId ?? idInEditPath(path, '/student/deactivate/'), w, (s) => ({ ...s, status }));
    } else if (w.method === 'POST' && path === '/student/promote') {
      const body = record(w.payload);
      const from = text(body.fromClassId);
      const to = classFor(body.toClassId, classes);
      const excluded = new Set(Array.isArray(body.excludedStudents) ? body.excludedStudents : []);
      if (!from || !to) continue;
      for (const s of [...rows]) {
        if (classIdOf(s.class) === from && isActive(s) && !excluded.has(s._id))
          change(s._id, w, (r) => ({ ...r, class: to }));
      }
    } else if (w.method === 'POST' && path === '/student/graduate') {
      const ids = record(w.payload).studentIds;
      if (Array.isArray(ids))
        for (const id of ids) if (typeof id === 'string') change(id, w, (s) => ({ ...s, status: 'graduated' }));
    }
  }
  // Admissions first: the user who just admitted a pupil sees the new row without paging to the end.
  return [...rows.filter(isPendingAdmission), ...rows.filter((s) => !isPendingAdmission(s))];
}
