// The staff directory's rules, free of React and the network: which roles the signed-in member may
// give, whose account they may manage, and how a spreadsheet row becomes a new member, with every
// row an import would lose or the server would refuse named before anything is sent.
// The kit's pieces by their own modules, so the server's contract tests can hold these rules to it
// without the rest of the kit (whose index pulls in the web view's globals).
import { baseFromRecord, type WriteBase } from '../../core/mutationQueue/conflicts';
import type { MutationMeta } from '../../core/mutationQueue';
import { nameSnapshot } from '../../workspace/kit/nameSnapshot';
import { personName } from '../../workspace/kit/people';
import { editedBody, worsePending, type PendingState, type PendingWrite } from '../../workspace/kit/pendingWrites';
import { headRoles, ROLE_KEYS, type RoleHolder, type RoleKey } from '../../workspace/kit/roles';
import { sheetText, type SheetRow } from '../../workspace/kit/spreadsheet';

// ---- roles --------------------------------------------------------------------------------------

/** The roles a school head may give: every role but `director`. */
export const HEAD_GIVABLE_ROLES: readonly RoleKey[] = ROLE_KEYS.filter((r) => r !== 'director');
/** The roles any other staff manager may give, and the only members they may manage. */
export const MANAGER_GIVABLE_ROLES: readonly RoleKey[] = ['teacher', 'non-academic', 'librarian', 'counselor'];
export const DELEGABLE_PERMISSIONS: readonly RoleKey[] = ['exam-officer', 'finance-officer', 'admin-officer'];

const lowerText = (value: unknown) => (typeof value === 'string' ? value.trim().toLowerCase() : '');

const isDirector = (person: RoleHolder | null | undefined) =>
  person?.isUniversalDirector === true || lowerText(person?.staffType) === 'director';

/** A member who is neither a universal director nor a school head. */
export function isRestricted(user: RoleHolder | null | undefined): boolean {
  if (user?.isUniversalDirector === true) return false;
  return !(headRoles as readonly string[]).includes(lowerText(user?.staffType));
}

export const givableRoles = (user: RoleHolder | null | undefined): readonly RoleKey[] =>
  isRestricted(user) ? MANAGER_GIVABLE_ROLES : HEAD_GIVABLE_ROLES;

/**
 * Whether the user may edit, reset or switch the member: a director's account by a director alone
 * (the server refuses anyone else), any other by a head, and only the four plain roles by other
 * managers.
 */
export function mayManage(user: RoleHolder | null | undefined, member: RoleHolder | null | undefined): boolean {
  if (!user) return false;
  if (isDirector(member)) return isDirector(user);
  if (!isRestricted(user)) return true;
  return (MANAGER_GIVABLE_ROLES as readonly string[]).includes(lowerText(member?.staffType));
}

/** "head master": a role key as the role choices show it (its first hyphen a blank). */
export const roleLabel = (role: string) => role.replace('-', ' ');

const folded = (text: string) => text.toLowerCase().replace(/[\s_-]+/g, '');

/**
 * The role key a spreadsheet's "Role" cell names, case, blanks, hyphens and underscores aside:
 * "Head Master", "head-master", "HEADMASTER" and "head_master" are all `head-master`. Null for a
 * text that names no role.
 */
export function roleKeyOf(cell: string): RoleKey | null {
  const key = folded(cell.trim());
  if (key === '') return null;
  return ROLE_KEYS.find((r) => folded(r) === key) ?? null;
}

// ---- spreadsheet import -------------------------------------------------------------------------

/** Read as the cells' shown text, so 08031234567 keeps its 0 and a numeric staff ID is text. */
export const IMPORT_TEXT_COLUMNS = ['Staff ID', 'Phone', 'Email'] as const;

/** One member of `staffArray`, as the server takes it. */
export interface StaffImportRow {
  firstName: string;
  surname: string;
  staffId: string;
  gender: string;
  phoneNumber: string;
  email: string;
  staffType: string;
}

export interface ParsedStaffRow extends StaffImportRow {
  /** The "Role" cell as typed, for the preview; never sent. */
  roleCell: string;
  /** The row's number in the spreadsheet (the header is row 1); never sent. */
  sheetRow: number;
  /** Why the row cannot be imported: its role; the fields it lacks are found by importPlan. */
  roleProblem?: string;
}

function genderOf(cell: string): string {
  const g = cell.toLowerCase();
  if (g === 'male' || g === 'female') return g === 'male' ? 'Male' : 'Female';
  return cell || 'Male';
}

/**
 * A spreadsheet row as a new member. "Full Name" is split at blanks when there is no "First Name"
 * or "Surname" ("Last Name"): its first word is the first name, the rest the surname. A blank role
 * is `teacher`; a role the school does not know, or one the user may not give, is the row's
 * problem.
 */
export function importRowOf(row: SheetRow, user: RoleHolder | null | undefined, sheetRow = 0): ParsedStaffRow {
  const words = sheetText(row, 'Full Name').split(/\s+/).filter(Boolean);
  const roleCell = sheetText(row, 'Role');
  const role = roleCell === '' ? 'teacher' : roleKeyOf(roleCell);
  const out: ParsedStaffRow = {
    firstName: sheetText(row, 'First Name') || words[0] || '',
    surname: sheetText(row, 'Surname', 'Last Name') || words.slice(1).join(' '),
    staffId: sheetText(row, 'Staff ID'),
    gender: genderOf(sheetText(row, 'Gender')),
    phoneNumber: sheetText(row, 'Phone'),
    email: sheetText(row, 'Email'),
    staffType: role ?? '',
    roleCell,
    sheetRow,
  };
  if (role === null) out.roleProblem = `"${roleCell}" is not a role of the school.`;
  else if (!givableRoles(user).includes(role)) out.roleProblem = `You may not give the role ${role}.`;
  return out;
}

/** A row the import leaves out, with the reason the preview shows. */
export interface RefusedRow {
  sheetRow: number;
  name: string;
  reason: string;
}

const REQUIRED: readonly [keyof StaffImportRow, string][] = [
  ['firstName', 'First Name'],
  ['surname', 'Surname'],
  ['staffId', 'Staff ID'],
  ['phoneNumber', 'Phone'],
];

const rowPlace = (sheetRow: number) => (sheetRow > 0 ? `row ${sheetRow}` : 'an earlier row');

/**
 * The rows an import sends and those it leaves out, each with its reason: a missing field, a role
 * refused, or a staff ID or e-mail already used by an earlier row (the server takes the rows all
 * or none, so one repeat would refuse the whole import).
 */
export function importPlan(parsed: readonly ParsedStaffRow[]): { rows: StaffImportRow[]; refused: RefusedRow[] } {
  const rows: StaffImportRow[] = [];
  const refused: RefusedRow[] = [];
  // Staff IDs and e-mails are both sign-in names: neither may repeat the other.
  const logins = new Map<string, number>();
  for (const r of parsed) {
    const name = `${r.firstName} ${r.surname}`.trim() || '—';
    const missing = REQUIRED.filter(([field]) => r[field] === '').map(([, label]) => label);
    let reason = missing.length > 0 ? `It has no ${missing.join(', ')}.` : r.roleProblem;
    if (!reason) {
      for (const login of [r.staffId, r.email]) {
        const seen = login === '' ? undefined : logins.get(login.toLowerCase());
        if (seen !== undefined) {
          reason = `${login} is already used by ${rowPlace(seen)}.`;
          break;
        }
      }
    }
    if (reason) {
      refused.push({ sheetRow: r.sheetRow, name, reason });
      continue;
    }
    for (const login of [r.staffId, r.email]) if (login !== '') logins.set(login.toLowerCase(), r.sheetRow);
    const { roleCell: _cell, sheetRow: _row, roleProblem: _problem, ...row } = r;
    rows.push(row);
  }
  return { rows, refused };
}

/** "Row 4 (Ada Obi): You may not give the role principal." */
export const refusedRowText = (r: RefusedRow) =>
  `${r.sheetRow > 0 ? `Row ${r.sheetRow}` : 'A row'} (${r.name}): ${r.reason}`;

// ---- the directory's list -----------------------------------------------------------------------

export interface StaffRecord {
  _id: string;
  firstName?: string;
  surname?: string;
  otherName?: string;
  staffId?: string;
  email?: string;
  phoneNumber?: string;
  gender?: string;
  staffType?: string;
  permissions?: string[];
  status?: string;
  isUniversalDirector?: boolean;
  updatedAt?: string;
  classAssign?: { class?: unknown }[];
  subjectAssign?: { subject?: unknown }[];
}

/** What the directory asks for; the sync prefetches the same for the school's managers. */
export const STAFF_LIST = { url: '/staff', params: { limit: 300 } } as const;

export const pickStaff = (body: unknown): StaffRecord[] | undefined => {
  const list = (body as { staffMembers?: unknown } | null)?.staffMembers;
  return Array.isArray(list) ? (list as StaffRecord[]) : undefined;
};

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** "Ada Chioma Obi": first, other and surname, empty parts left out. */
export const staffName = (m: StaffRecord) =>
  personName({ firstName: m.firstName, otherName: m.otherName, surname: m.surname });

/** "JSS1 A" for each assigned class the server expanded. */
export function assignedClasses(m: StaffRecord): string[] {
  const out: string[] = [];
  for (const entry of Array.isArray(m.classAssign) ? m.classAssign : []) {
    const cls = isObject(entry) ? entry.class : undefined;
    if (!isObject(cls)) continue;
    const label = `${text(cls.code)} ${text(cls.subclass)}`.trim();
    if (label) out.push(label);
  }
  return out;
}

/** The names of the assigned subjects the server expanded. */
export function assignedSubjects(m: StaffRecord): string[] {
  const out: string[] = [];
  for (const entry of Array.isArray(m.subjectAssign) ? m.subjectAssign : []) {
    const subject = isObject(entry) ? entry.subject : undefined;
    if (isObject(subject) && typeof subject.subjectName === 'string' && subject.subjectName)
      out.push(subject.subjectName);
  }
  return out;
}

export const isActive = (m: StaffRecord) => text(m.status).toLowerCase() === 'active';
export const nextStatus = (m: StaffRecord): 'active' | 'inactive' => (isActive(m) ? 'inactive' : 'active');

/** The two letters of the card's badge: the full name's first two characters. */
export const staffInitials = (m: StaffRecord) => staffName(m).slice(0, 2).toUpperCase();

// ---- search and filter --------------------------------------------------------------------------

export const ALL = 'ALL';
/** The role filter: `director`, then every role a head may give. */
export const ROLE_FILTER: readonly RoleKey[] = ['director', ...HEAD_GIVABLE_ROLES];

export interface StaffFilters {
  search: string;
  /** `ALL` or a role key, compared with `staffType` as it stands. */
  role: string;
}
export const NO_FILTERS: StaffFilters = { search: '', role: ALL };

/** Members whose name, e-mail, staff ID or an assigned subject holds the search text, in server order. */
export function filterStaff<M extends StaffRecord>(members: readonly M[], filters: StaffFilters): M[] {
  const needle = filters.search.trim().toLowerCase();
  return members.filter((m) => {
    if (filters.role !== ALL && m.staffType !== filters.role) return false;
    if (needle === '') return true;
    return [staffName(m), text(m.email), text(m.staffId), ...assignedSubjects(m)].some((t) =>
      t.toLowerCase().includes(needle),
    );
  });
}

// ---- the add and edit form ----------------------------------------------------------------------

export interface StaffForm {
  firstName: string;
  surname: string;
  otherName: string;
  email: string;
  phoneNumber: string;
  gender: string;
  staffId: string;
  staffType: string;
  permissions: string[];
}

export const emptyStaffForm = (): StaffForm => ({
  firstName: '',
  surname: '',
  otherName: '',
  email: '',
  phoneNumber: '',
  gender: 'Male',
  staffId: '',
  staffType: 'teacher',
  permissions: [],
});

export const staffFormOf = (m: StaffRecord): StaffForm => ({
  firstName: text(m.firstName),
  surname: text(m.surname),
  otherName: text(m.otherName),
  email: text(m.email),
  phoneNumber: text(m.phoneNumber),
  gender: text(m.gender) || 'Male',
  staffId: text(m.staffId),
  staffType: text(m.staffType),
  permissions: Array.isArray(m.permissions) ? m.permissions.filter((p) => typeof p === 'string') : [],
});

export const canSubmitStaff = (f: StaffForm) =>
  f.firstName.trim() !== '' && f.surname.trim() !== '' && f.staffId.trim() !== '';

/** The role choice: the roles the user may give, and a member's own role first when it is not one of them. */
export function roleChoices(user: RoleHolder | null | undefined, current?: string): string[] {
  const roles: string[] = [...givableRoles(user)];
  return current && !roles.includes(current) ? [current, ...roles] : roles;
}

/**
 * What the user may do to one member: the role table's write, the account rule of mayManage, and
 * never switching off one's own account (the server refuses it).
 */
export function cardGates(
  user: (RoleHolder & { _id?: unknown }) | null | undefined,
  member: StaffRecord,
  may: { edit: boolean; reset: boolean; status: boolean },
): { edit: boolean; reset: boolean; toggle: boolean } {
  const manage = mayManage(user, member);
  const self = typeof user?._id === 'string' && user._id === member._id;
  return {
    edit: may.edit && manage,
    reset: may.reset && manage,
    toggle: may.status && manage && !(self && isActive(member)),
  };
}

/** Delegating an office hands out its access: the server leaves it to the school's heads. */
export const mayDelegate = (user: RoleHolder | null | undefined) => !isRestricted(user);

export function addBody(f: StaffForm): Record<string, unknown> {
  const body: Record<string, unknown> = {
    firstName: f.firstName.trim(),
    surname: f.surname.trim(),
    otherName: f.otherName.trim(),
    email: f.email.trim(),
    phoneNumber: f.phoneNumber.trim(),
    gender: f.gender,
    staffType: f.staffType,
    staffId: f.staffId.trim(),
  };
  if (f.permissions.length > 0) body.permissions = [...f.permissions];
  return body;
}

export const editBody = (f: StaffForm): Record<string, unknown> => ({
  firstName: f.firstName.trim(),
  surname: f.surname.trim(),
  otherName: f.otherName.trim(),
  staffId: f.staffId.trim(),
  phoneNumber: f.phoneNumber.trim(),
  email: f.email.trim(),
  gender: f.gender,
  staffType: f.staffType,
});

/** The fields' names in the footer's panel of changes a colleague made meanwhile. */
const FIELD_LABELS = {
  firstName: 'First name',
  surname: 'Surname',
  otherName: 'Other name',
  staffId: 'Staff ID',
  phoneNumber: 'Phone',
  email: 'E-mail',
  gender: 'Gender',
  staffType: 'Role',
  status: 'Account status',
};

/** Values in the panel's words: a role as the role choice shows it, an account's state as its card does. */
const FIELD_WORDS = {
  staffType: Object.fromEntries(ROLE_KEYS.map((r) => [r, roleLabel(r)])),
  status: { active: 'Active', inactive: 'Inactive' },
};

/** What an edit was based on: the member as the screen showed them (version and values). */
export const editBase = (shown: StaffRecord, body: Record<string, unknown>) =>
  baseFromRecord(shown, Object.keys(body), { labels: FIELD_LABELS, words: FIELD_WORDS });
export const statusBase = (shown: StaffRecord) =>
  baseFromRecord(shown, ['status'], { labels: FIELD_LABELS, words: FIELD_WORDS });

// ---- the writes ---------------------------------------------------------------------------------

const general = { feature: 'general' } as const;
const idInPath = (id: string) => encodeURIComponent(id);

export const writes = {
  add: (body: Record<string, unknown>): MutationMeta => ({
    ...general,
    operation: 'CREATE',
    method: 'POST',
    path: '/staff/create',
    payload: body,
  }),
  addMany: (rows: StaffImportRow[]): MutationMeta => ({
    ...general,
    operation: 'CREATE',
    method: 'POST',
    path: '/staff/bulk-create',
    payload: { staffArray: rows },
  }),
  edit: (id: string, body: Record<string, unknown>, base?: WriteBase): MutationMeta => ({
    ...general,
    operation: 'UPDATE',
    method: 'PUT',
    path: `/staff/${idInPath(id)}`,
    payload: body,
    entityId: id,
    ...(base ? { base } : {}),
  }),
  // Sent in the queued form, query and no body, online too: the first attempt and a replay are one request.
  setStatus: (id: string, status: 'active' | 'inactive', base?: WriteBase, name?: string): MutationMeta => ({
    ...general,
    operation: 'UPDATE',
    method: 'PATCH',
    path: `/staff/deactivate/${idInPath(id)}?status=${status}`,
    entityId: id,
    ...(base ? { base } : {}),
    ...nameSnapshot(name),
  }),
};

/** The password reset is online only and never queued. */
export const resetPasswordPath = (id: string) => `/staff/${idInPath(id)}/reset-password`;

// ---- texts --------------------------------------------------------------------------------------

// A queued account gets its temporary password from the replay's answer, which the footer offers;
// nothing here promises an e-mail, which needs an address and a server that sends it.
const SIGN_IN_LATER =
  'its sign-in details are then offered under "Changes made offline" in the status bar. If none are offered, use "Reset Password" on the member\'s card once online.';
const SIGN_IN_LATER_MANY =
  'the new sign-in details are then offered under "Changes made offline" in the status bar. If none are offered, use "Reset Password" on each member\'s card once online.';

export const TEXTS = {
  queuedAdd: `Saved on this computer. The account is created when you are back online; ${SIGN_IN_LATER}`,
  queuedImport: `Import saved on this computer. It will run when you are back online; ${SIGN_IN_LATER_MANY}`,
  queuedEdit: 'Saved on this computer. The changes are sent when you are back online.',
  queuedStatus: 'Saved on this computer. The new status is sent when you are back online.',
  addedNoDetails:
    'Staff member added. The server sent no sign-in details: use "Reset Password" on their card to give them a password.',
  addedEmailed: (email: string) => `Staff member added. The server emailed the sign-in details to ${email}.`,
  imported: (n: number) => `${n} staff imported.`,
  importedNoDetails:
    'The server sent no sign-in details: use "Reset Password" on each new member\'s card to give them a password.',
  confirmToggle: (m: StaffRecord) => `Toggle account status for ${staffName(m)}?`,
  confirmReset: (m: StaffRecord) => `Reset the password for ${staffName(m)}? Their current password will stop working.`,
  resetNeedsNetwork: 'Resetting a password needs an internet connection.',
  passwordReset: 'Password reset.',
  failedLoad: 'Failed to load staff directory.',
  failedSave: 'Could not save staff member.',
  failedStatus: 'Could not update staff status.',
  failedReset: 'Could not reset the password.',
  failedImport: 'Bulk staff import failed.',
  failedParse: 'Invalid spreadsheet format.',
  failedExport: 'Could not export the staff directory.',
  noStaff: 'No staff found',
  noStaffHint: 'Try adjusting your search criteria or add a new staff member.',
} as const;

/** The directory's sign-in details dialog: the default title, logins headed "Email / staff ID". */
export const SIGN_IN_LABELS = { loginLabel: 'Email / staff ID' } as const;

/** Fallback name and login of one member's sign-in details: the e-mail, else the staff ID. */
export const signInFallback = (m: { firstName?: unknown; surname?: unknown; email?: unknown; staffId?: unknown }) => ({
  name: `${text(m.firstName)} ${text(m.surname)}`.trim(),
  login: text(m.email) || text(m.staffId),
});

/** The notice after an add the server took: none when it sent details (they are on screen). */
export function addedNotice(body: unknown, detailsShown: boolean, email: string): string | null {
  if (detailsShown) return null;
  return isObject(body) && body.emailSent === true && email ? TEXTS.addedEmailed(email) : TEXTS.addedNoDetails;
}

/** "{n} staff imported." when the server counts them, and a word when it sent no details. */
export function importedNotice(body: unknown, detailsShown: boolean): string | null {
  const count = isObject(body) ? body.createdCount : undefined;
  const parts = [typeof count === 'number' ? TEXTS.imported(count) : '', detailsShown ? '' : TEXTS.importedNoDetails];
  return parts.filter(Boolean).join(' ') || null;
}

// ---- spreadsheet export -------------------------------------------------------------------------

export const EXPORT_FILE = 'Zenlora_Faculty_Directory.xlsx';
export const EXPORT_SHEET = 'Staff';
export const EXPORT_COLUMNS = [
  'Staff ID',
  'Full Name',
  'Email',
  'Phone',
  'Role',
  'Assigned Subjects',
  'Assigned Classes',
  'Status',
] as const;

export const exportRow = (m: StaffRecord): Record<(typeof EXPORT_COLUMNS)[number], string> => ({
  'Staff ID': text(m.staffId),
  'Full Name': staffName(m),
  Email: text(m.email),
  Phone: text(m.phoneNumber),
  Role: text(m.staffType),
  'Assigned Subjects': assignedSubjects(m).join(', '),
  'Assigned Classes': assignedClasses(m).join(', '),
  Status: text(m.status),
});

// ---- queued writes shown in place ---------------------------------------------------------------

/** A card of the directory: a member as the server has them, or as the queued writes will make them. */
export interface ShownStaff extends StaffRecord {
  pending?: PendingState;
  pendingReason?: string;
  /** Added by a queued write: not on the server yet, so there is nothing there to act on. */
  pendingAdd?: boolean;
}

export const isPendingAdd = (m: ShownStaff) => m.pendingAdd === true;

function added(body: unknown, id: string): ShownStaff {
  const b = isObject(body) ? body : {};
  return {
    _id: id,
    firstName: text(b.firstName),
    surname: text(b.surname),
    otherName: text(b.otherName),
    email: text(b.email),
    phoneNumber: text(b.phoneNumber),
    gender: text(b.gender),
    staffId: text(b.staffId),
    staffType: text(b.staffType) || 'teacher',
    status: 'active',
    pendingAdd: true,
  };
}

const EDITED_FIELDS = [
  'firstName',
  'surname',
  'otherName',
  'staffId',
  'phoneNumber',
  'email',
  'gender',
  'staffType',
] as const;

const idAfter = (path: string, prefix: string) =>
  path.startsWith(prefix) ? decodeURIComponent(path.slice(prefix.length).split('?')[0]) : undefined;

/**
 * The directory as it will be once the queued staff writes are through: new members first, edits
 * and status changes applied in the order made, each changed card marked (a refusal outweighs a
 * wait). Members untouched keep their record object.
 */
export function withPendingStaff(members: readonly StaffRecord[], pending: readonly PendingWrite[]): ShownStaff[] {
  const mine = pending.filter((w) => w.path.startsWith('/staff/'));
  if (mine.length === 0) return members as ShownStaff[];
  const rows: ShownStaff[] = [...members];
  const index = new Map(rows.map((m, i) => [m._id, i]));
  const mark = (m: ShownStaff, w: PendingWrite): ShownStaff => ({
    ...m,
    pending: worsePending(m.pending, w.state),
    ...(w.state === 'refused' && w.reason ? { pendingReason: w.reason } : {}),
  });
  const change = (id: string | undefined, w: PendingWrite, how: (m: ShownStaff) => ShownStaff) => {
    const at = id === undefined ? undefined : index.get(id);
    if (at !== undefined) rows[at] = mark(how(rows[at]), w);
  };
  const add = (m: ShownStaff, w: PendingWrite) => {
    index.set(m._id, rows.length);
    rows.push(mark(m, w));
  };
  for (const w of mine) {
    if (w.method === 'POST' && w.path === '/staff/create') add(added(w.payload, `pending:${w.localId}`), w);
    else if (w.method === 'POST' && w.path === '/staff/bulk-create') {
      const list = isObject(w.payload) ? w.payload.staffArray : undefined;
      if (Array.isArray(list)) list.forEach((row, i) => add(added(row, `pending:${w.localId}:${i}`), w));
    } else if (w.method === 'PUT') {
      const id = w.entityId ?? idAfter(w.path, '/staff/');
      const body = editedBody(
        w,
        members.find((m) => m._id === id),
      );
      change(id, w, (m) => {
        const next: ShownStaff = { ...m };
        for (const f of EDITED_FIELDS) if (typeof body[f] === 'string') next[f] = body[f];
        return next;
      });
    } else if (w.method === 'PATCH' && w.path.startsWith('/staff/deactivate/')) {
      const status = new URLSearchParams(w.path.split('?')[1] ?? '').get('status');
      if (status) change(w.entityId ?? idAfter(w.path, '/staff/deactivate/'), w, (m) => ({ ...m, status }));
    }
  }
  return [...rows.filter(isPendingAdd), ...rows.filter((m) => !isPendingAdd(m))];
}
