// The staff directory's rules, free of React and the network: which roles the signed-in member may
// give, whose account they may manage, and how a spreadsheet row becomes a new member, with every
// row an import would lose or the server would refuse named before anything is sent.
// The roles and the sheet reader by their own modules, so the server's contract tests can hold these
// rules to it without the rest of the kit.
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
