// The settings screen's rules, free of React and the network: which tabs a role sees, the records
// read from the answers, the exam windows' times, the grading scale's checks, the bodies sent and
// what each edit was based on.
import type { WriteBase } from '../../core/mutationQueue';
import {
  baseFromRecord,
  canSee,
  MB,
  PICTURE_KINDS,
  STANDARD_SCALE,
  type GradeBand,
  type RoleHolder,
  type UploadPolicy,
} from '../../workspace/kit';

// ---- tabs ---------------------------------------------------------------------------------------

export type TabId = 'profile' | 'school-info' | 'exam-settings' | 'school-settings' | 'bank-details' | 'updates';

const HEADS = ['director', 'principal', 'head-master', 'head-mistress'] as const;

export const TABS: readonly { id: TabId; label: string; roles?: readonly string[] }[] = [
  { id: 'profile', label: 'Profile' },
  { id: 'school-info', label: 'School Info', roles: HEADS },
  { id: 'exam-settings', label: 'Exam Settings', roles: [...HEADS, 'exam-officer'] },
  { id: 'school-settings', label: 'Grading & Ranking', roles: HEADS },
  { id: 'bank-details', label: 'Bank Details', roles: ['director'] },
  { id: 'updates', label: 'App Updates' },
];

/** The role compared is the staff type in lower case, or director for a universal director. */
export function tabsFor(user: RoleHolder | null | undefined) {
  const role =
    user?.isUniversalDirector === true
      ? 'director'
      : typeof user?.staffType === 'string'
        ? user.staffType.toLowerCase()
        : '';
  return TABS.filter((t) => !t.roles || (role !== '' && canSee({ staffType: role }, t.roles)));
}

/** How long a banner stays. */
export const BANNER_MS = 3500;

// ---- texts ----------------------------------------------------------------------------------------

export const TEXTS = {
  title: 'Settings',
  loadFailed: (what: string) => `Could not load ${what}.`,
  tryAgain: 'Try again',
  avatarHint: 'Click the camera icon to update your profile picture',
  changeAvatar: 'Change Avatar',
  noUrl: 'File upload did not return URL',
  avatarSaved: 'Profile picture updated successfully',
  avatarFailed: 'Avatar upload failed',
  readOnly: 'This information is read-only and can only be updated by the system administrator.',
  enterCurrent: 'Please enter your current password',
  tooShort: 'New password must be at least 6 characters',
  mismatch: 'New passwords do not match',
  passwordSaved: 'Password updated successfully',
  passwordFailed: 'Failed to update password',
  schoolSaved: 'School information updated successfully',
  schoolFailed: 'Failed to update school info',
  noLogo: 'Please select a logo file first',
  logoNoUrl: 'Logo upload failed',
  logoSaved: 'School logo updated successfully',
  logoFailed: 'Failed to update logo',
  noExamSettings: 'No exam portal settings configured yet. Click "+ Create Exam Settings" to setup.',
  caToggleFailed: 'Toggle CA portal failed',
  examToggleFailed: 'Toggle Exam portal failed',
  examDeleted: 'Exam settings deleted',
  examDeleteFailed: 'Failed to delete exam settings',
  choosePeriod: 'Choose the session and term.',
  datesSaved: 'Exam dates updated',
  examCreated: 'Exam settings created successfully',
  examSaveFailed: 'Failed to save exam settings',
  settingsSaved: 'School settings updated successfully',
  settingsFailed: 'Failed to save school settings',
  scoreNeeded: 'Every grade needs a minimum score from 0 to 100.',
  scaleSaved: 'Grading scale saved',
  scaleReset: 'Grading reset to the standard scale',
  scaleFailed: 'Failed to save grading scale',
  noAccounts: 'No bank accounts registered. Click "+ Add Bank Details" to configure settlement accounts.',
  accountRequired: 'Account number and name are required',
  accountDigits: 'The account number must be exactly 10 digits',
  chooseBank: 'Choose the bank from the list',
  bankSaved: 'Bank details saved successfully',
  bankFailed: 'Failed to save bank details',
  loadingSettings: 'Loading the school settings… They can be saved once they have loaded.',
} as const;

// ---- records --------------------------------------------------------------------------------------

type Rec = Record<string, unknown>;

/** What tells one read of a record from the next: its version (a form starts afresh on each). */
export const stampOf = (raw: Rec | undefined) =>
  raw ? (typeof raw.updatedAt === 'string' ? raw.updatedAt : 'loaded') : 'none';
const isRec = (v: unknown): v is Rec => typeof v === 'object' && v !== null && !Array.isArray(v);
const text = (v: unknown) => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');

export interface StaffProfile {
  firstName: string;
  surname: string;
  otherName: string;
  email: string;
  phoneNumber: string;
  gender: string;
  staffType: string;
  image: string;
}

/** Shown for what the profile lacks (before it loads, when it failed, or when the record lacks it). */
export const PROFILE_PLACEHOLDER: StaffProfile = {
  firstName: 'Adaeze',
  surname: 'Okafor',
  otherName: 'Chioma',
  email: 'adaeze.okafor@school.ng',
  phoneNumber: '+234 800 000 0000',
  gender: 'male',
  staffType: 'Director',
  image: '',
};

/** `/staff/me`: `staffMember`, else `data`. */
export function profileOf(body: unknown): Partial<StaffProfile> | null {
  const b = isRec(body) ? body : {};
  const rec = isRec(b.staffMember) ? b.staffMember : isRec(b.data) ? b.data : null;
  if (!rec) return null;
  const out: Partial<StaffProfile> = {};
  for (const k of Object.keys(PROFILE_PLACEHOLDER) as (keyof StaffProfile)[]) {
    const v = text(rec[k]).trim();
    if (v) out[k] = v;
  }
  return out;
}

export const profileShown = (p: Partial<StaffProfile> | null | undefined): StaffProfile => ({
  ...PROFILE_PLACEHOLDER,
  ...(p ?? {}),
});

export interface SchoolForm {
  schoolName: string;
  address: string;
  phoneNumber: string;
  email: string;
  motto: string;
  state: string;
  lga: string;
}
export const SCHOOL_FIELDS: readonly (keyof SchoolForm)[] = [
  'schoolName',
  'address',
  'phoneNumber',
  'email',
  'motto',
  'state',
  'lga',
];

export interface SchoolRecord extends SchoolForm {
  _id: string;
  logo: string;
  raw: Rec;
}

/** `/schools/director/school`: `data`, else `school`; missing texts become empty text. */
export function schoolOf(body: unknown): SchoolRecord | null {
  const b = isRec(body) ? body : {};
  const rec = isRec(b.data) ? b.data : isRec(b.school) ? b.school : null;
  if (!rec) return null;
  const form = Object.fromEntries(SCHOOL_FIELDS.map((k) => [k, text(rec[k])])) as unknown as SchoolForm;
  return { ...form, _id: text(rec._id), logo: text(rec.logo), raw: rec };
}

const SCHOOL_LABELS: Record<keyof SchoolForm, string> = {
  schoolName: 'School Name',
  address: 'Address',
  phoneNumber: 'Phone Number',
  email: 'Email',
  motto: 'Motto',
  state: 'State',
  lga: 'LGA',
};

/** The school form's edit: the values as typed, based on the record shown. */
export const schoolBase = (school: SchoolRecord): WriteBase | undefined =>
  baseFromRecord(school.raw, SCHOOL_FIELDS, { labels: SCHOOL_LABELS });
export const logoBase = (school: SchoolRecord): WriteBase | undefined =>
  baseFromRecord(school.raw, ['logo'], { labels: { logo: 'Logo' } });

export const PICTURE_POLICY: UploadPolicy = { kinds: PICTURE_KINDS, maxBytes: 5 * MB };

// ---- exam settings -----------------------------------------------------------------------------

export interface PortalWindow {
  isOpen: boolean;
  openDate: string;
  closeDate: string;
}

export interface ExamSetting {
  _id: string;
  termName: string;
  sessionName: string;
  ca: PortalWindow;
  exam: PortalWindow;
  raw: Rec;
}

const windowOf = (v: unknown): PortalWindow => {
  const w = isRec(v) ? v : {};
  return { isOpen: w.isOpen === true, openDate: text(w.openDate), closeDate: text(w.closeDate) };
};

const TERM_NAMES: Record<string, string> = { '1st': 'First Term', '2nd': 'Second Term', '3rd': 'Third Term' };
/** A term record's or text's name as shown: "First Term" for the code 1st. */
export function termTitle(v: unknown): string {
  const t = isRec(v) ? text(v.term) : text(v);
  return TERM_NAMES[t] ?? t;
}
const sessionTitle = (v: unknown) => (isRec(v) ? text(v.session) : '');

/** `/exam-settings`: `data`, else `examSettings`, else an empty list. */
export function examSettingsOf(body: unknown): ExamSetting[] {
  const b = isRec(body) ? body : {};
  const list = Array.isArray(b.data) ? b.data : Array.isArray(b.examSettings) ? b.examSettings : [];
  return list.filter(isRec).map((r) => ({
    _id: text(r._id),
    termName: termTitle(r.term),
    sessionName: sessionTitle(r.session),
    ca: windowOf(r.ca),
    exam: windowOf(r.exam),
    raw: r,
  }));
}

/** The row as the server now holds it, in place of the one shown. */
export const replaceSetting = (list: readonly ExamSetting[], fresh: ExamSetting): ExamSetting[] =>
  list.map((s) => (s._id === fresh._id ? fresh : s));

const TIME = new Intl.DateTimeFormat('en-US', {
  month: 'short',
  day: '2-digit',
  year: 'numeric',
  hour: '2-digit',
  minute: '2-digit',
  hourCycle: 'h23',
});

/** "Jan 05, 2025, 14:30"; "Not set" when missing or unreadable. */
export function portalTime(iso: string): string {
  const d = iso ? new Date(iso) : null;
  return d && !Number.isNaN(d.getTime()) ? TIME.format(d) : 'Not set';
}

const pad = (n: number) => String(n).padStart(2, '0');
/** A stored time as a local date-time input value (YYYY-MM-DDTHH:MM); empty when missing or unreadable. */
export function toLocalInput(value: string | Date): string {
  const d = value instanceof Date ? value : value ? new Date(value) : null;
  if (!d || Number.isNaN(d.getTime())) return '';
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}`;
}
/** A local date-time input value as an ISO 8601 UTC time; undefined when empty or unreadable. */
export function fromLocalInput(value: string): string | undefined {
  if (!value) return undefined;
  const d = new Date(value);
  return Number.isNaN(d.getTime()) ? undefined : d.toISOString();
}

export interface DatesForm {
  caOpen: string;
  caClose: string;
  examOpen: string;
  examClose: string;
}

const DAY = 24 * 3600 * 1000;
export const newDates = (now: Date): DatesForm => ({
  caOpen: toLocalInput(now),
  caClose: toLocalInput(new Date(now.getTime() + 14 * DAY)),
  examOpen: toLocalInput(new Date(now.getTime() + 21 * DAY)),
  examClose: toLocalInput(new Date(now.getTime() + 28 * DAY)),
});
export const datesOf = (s: ExamSetting): DatesForm => ({
  caOpen: toLocalInput(s.ca.openDate),
  caClose: toLocalInput(s.ca.closeDate),
  examOpen: toLocalInput(s.exam.openDate),
  examClose: toLocalInput(s.exam.closeDate),
});

/** The windows sent; an empty time is left out. */
export function windowsBody(f: DatesForm) {
  const w = (open: string, close: string) => {
    const out: Record<string, string> = {};
    const o = fromLocalInput(open);
    const c = fromLocalInput(close);
    if (o) out.openDate = o;
    if (c) out.closeDate = c;
    return out;
  };
  return { ca: w(f.caOpen, f.caClose), exam: w(f.examOpen, f.examClose) };
}

export interface SessionOption {
  _id: string;
  session: string;
}
export interface TermOption {
  _id: string;
  term: string;
  status: string;
  session: unknown;
}

const sessionKeyOf = (term: TermOption): string | null => {
  const s = term.session;
  if (isRec(s)) return text(s._id) || null;
  return text(s) || null;
};

/** Whether the term belongs to the session: its session's id (or the id itself), or its name. */
export function termInSession(term: TermOption, session: SessionOption): boolean {
  const key = sessionKeyOf(term);
  return key === null || key === session._id || key === session.session;
}

/** The terms offered: of the chosen session (all while none is chosen); a term without session always. */
export const termsOffered = (terms: readonly TermOption[], sessions: readonly SessionOption[], sessionId: string) => {
  const session = sessions.find((s) => s._id === sessionId);
  return session ? terms.filter((t) => termInSession(t, session)) : [...terms];
};

/** The active term and its session; without one, no term and the first session. */
export function preselect(
  terms: readonly TermOption[],
  sessions: readonly SessionOption[],
): { sessionId: string; termId: string } {
  const active = terms.find((t) => t.status === 'active');
  if (!active) return { sessionId: sessions[0]?._id ?? '', termId: '' };
  const s = active.session;
  const sessionId = isRec(s) ? text(s._id) : (sessions.find((x) => x.session === text(s))?._id ?? '');
  return { sessionId, termId: active._id };
}

export const sessionsOf = (body: unknown): SessionOption[] =>
  (isRec(body) && Array.isArray(body.sessions) ? body.sessions : [])
    .filter(isRec)
    .map((s) => ({ _id: text(s._id), session: text(s.session) }));
export const termsOf = (body: unknown): TermOption[] =>
  (isRec(body) && Array.isArray(body.terms) ? body.terms : [])
    .filter(isRec)
    .map((t) => ({ _id: text(t._id), term: text(t.term), status: text(t.status), session: t.session }));

/** A switch names the row's version only: pressed on a stale row it is refused, never merged. */
export const portalBase = (s: ExamSetting): WriteBase | undefined => {
  const b = baseFromRecord(s.raw, []);
  return b ? { version: b.version } : undefined;
};

// ---- school settings ------------------------------------------------------------------------

export type NoOfCa = 2 | 3;
export type RankingMethod = 'position' | 'average';

export interface GeneralSettings {
  noOfCa: NoOfCa;
  hasBranches: boolean;
  numberOfBranches: number;
  rankingMethod: RankingMethod;
}

export interface SchoolSettings extends GeneralSettings {
  _id: string;
  gradeBands: GradeBand[] | null;
  raw: Rec;
}

/** What the tab shows before the settings have loaded (never sent: saving waits for the record). */
export const DEFAULT_GENERAL: GeneralSettings = {
  noOfCa: 2,
  hasBranches: true,
  numberOfBranches: 3,
  rankingMethod: 'position',
};

/** `/school-settings`: `data`. The number of CAs is 3 only when it says 3. */
export function schoolSettingsOf(body: unknown): SchoolSettings | null {
  const rec = isRec(body) && isRec(body.data) ? body.data : null;
  if (!rec) return null;
  const branches = Number(rec.numberOfBranches);
  const bands = Array.isArray(rec.gradeBands)
    ? rec.gradeBands
        .filter(isRec)
        .map((b) => ({ grade: text(b.grade), minScore: Number(b.minScore), remark: text(b.remark) }))
    : null;
  return {
    _id: text(rec._id),
    noOfCa: Number(rec.noOfCa) === 3 ? 3 : 2,
    hasBranches: rec.hasBranches === undefined ? true : rec.hasBranches === true,
    numberOfBranches: Number.isInteger(branches) && branches >= 1 ? branches : 3,
    rankingMethod: text(rec.rankingMethod).toLowerCase() === 'average' ? 'average' : 'position',
    gradeBands: bands && bands.length > 0 ? bands : null,
    raw: rec,
  };
}

export const rankingLabel = (m: RankingMethod) => (m === 'average' ? 'Average' : 'Position');

export interface GeneralForm {
  noOfCa: string;
  hasBranches: boolean;
  numberOfBranches: string;
  rankingMethod: RankingMethod;
}
export const generalForm = (g: GeneralSettings): GeneralForm => ({
  noOfCa: String(g.noOfCa),
  hasBranches: g.hasBranches,
  numberOfBranches: String(g.numberOfBranches),
  rankingMethod: g.rankingMethod,
});

/** The general settings sent, or why not. */
export function generalBody(f: GeneralForm): { body: GeneralSettings } | { error: string } {
  const noOfCa = Number(f.noOfCa);
  if (noOfCa !== 2 && noOfCa !== 3) return { error: 'Number of CA must be 2 or 3.' };
  const branches = Number(f.numberOfBranches.trim());
  if (!Number.isInteger(branches) || branches < 1)
    return { error: 'Number of Branches must be a whole number of at least 1.' };
  return { body: { noOfCa, hasBranches: f.hasBranches, numberOfBranches: branches, rankingMethod: f.rankingMethod } };
}

const GENERAL_LABELS = {
  noOfCa: 'Number of CA',
  hasBranches: 'Has Branches',
  numberOfBranches: 'Number of Branches',
  rankingMethod: 'Ranking Method',
};
export const generalBase = (s: SchoolSettings) =>
  baseFromRecord(s.raw, Object.keys(GENERAL_LABELS), { labels: GENERAL_LABELS });
/** The scale's save sends the general settings as loaded too: based on them, a colleague's newer ones win. */
export const gradingBase = (s: SchoolSettings) =>
  baseFromRecord(s.raw, [...Object.keys(GENERAL_LABELS), 'gradeBands'], {
    labels: { ...GENERAL_LABELS, gradeBands: 'Grading scale' },
  });

export interface GradeRow {
  grade: string;
  minScore: string;
  remark: string;
}
export const MIN_ROWS = 2;
export const MAX_ROWS = 12;
export const GRADE_LENGTH = 3;
export const REMARK_LENGTH = 40;

/** The rows shown: the school's bands when it has any, else the standard scale. */
export const gradeRows = (bands: readonly GradeBand[] | null): GradeRow[] =>
  (bands && bands.length > 0 ? bands : STANDARD_SCALE).map((b) => ({
    grade: b.grade,
    minScore: String(b.minScore),
    remark: b.remark ?? '',
  }));

/**
 * The scale to save from the rows shown, or why it cannot be: rows with an empty grade are dropped,
 * an empty score counts as 0; every score a number from 0 to 100, no two alike, one at 0, grades of
 * at most 3 characters, remarks of at most 40, 2 to 12 grades. A refusal names the row (as numbered
 * on screen).
 */
export function checkScale(rows: readonly GradeRow[]): { bands: GradeBand[] } | { error: string } {
  const bands: GradeBand[] = [];
  const seen = new Map<number, number>();
  for (const [i, row] of rows.entries()) {
    const grade = row.grade.trim().toUpperCase();
    if (!grade) continue;
    const n = i + 1;
    const typed = row.minScore.trim();
    const minScore = typed === '' ? 0 : Number(typed);
    if (!Number.isFinite(minScore)) return { error: TEXTS.scoreNeeded };
    if (minScore < 0 || minScore > 100)
      return { error: `Row ${n} (${grade}): the minimum score must be from 0 to 100.` };
    if (grade.length > GRADE_LENGTH)
      return { error: `Row ${n} (${grade}): a grade has at most ${GRADE_LENGTH} characters.` };
    const remark = row.remark.trim();
    if (remark.length > REMARK_LENGTH)
      return { error: `Row ${n} (${grade}): a remark has at most ${REMARK_LENGTH} characters.` };
    const twin = seen.get(minScore);
    if (twin !== undefined)
      return {
        error: `Row ${n} (${grade}) starts at ${minScore}, as row ${twin} does: each grade needs its own minimum score.`,
      };
    seen.set(minScore, n);
    bands.push({ grade, minScore, remark });
  }
  if (bands.length < MIN_ROWS) return { error: `A grading scale needs at least ${MIN_ROWS} grades.` };
  if (!seen.has(0)) return { error: 'The lowest grade must start at 0.' };
  return { bands };
}

// ---- bank details ---------------------------------------------------------------------------

export interface BankAccount {
  _id: string;
  bankName: string;
  accountNumber: string;
  accountName: string;
  bankCode: string;
  autoSettlement: boolean;
}

/** `data`: a list, or one record taken as a list of one. */
export function bankAccountsOf(body: unknown): BankAccount[] {
  const data = isRec(body) ? body.data : undefined;
  const list = Array.isArray(data) ? data : isRec(data) ? [data] : [];
  return list.filter(isRec).map((a) => ({
    _id: text(a._id),
    bankName: text(a.bankName),
    accountNumber: text(a.accountNumber),
    accountName: text(a.accountName),
    bankCode: text(a.bankCode),
    autoSettlement: a.autoSettlement === true,
  }));
}

export interface BankForm {
  bankCode: string;
  accountNumber: string;
  accountName: string;
  autoSettlement: boolean;
}

/** The account sent, with the chosen bank's name and code, or why not. */
export function bankBody(
  f: BankForm,
  banks: readonly { name: string; code: string }[],
): { body: Omit<BankAccount, '_id'> } | { error: string } {
  const number = f.accountNumber.trim();
  const name = f.accountName.trim();
  if (!number || !name) return { error: TEXTS.accountRequired };
  if (!/^\d{10}$/.test(number)) return { error: TEXTS.accountDigits };
  const bank = banks.find((b) => b.code === f.bankCode);
  if (!bank) return { error: TEXTS.chooseBank };
  return {
    body: {
      bankName: bank.name,
      accountNumber: number,
      accountName: name,
      bankCode: bank.code,
      autoSettlement: f.autoSettlement,
    },
  };
}

// ---- password -------------------------------------------------------------------------------

export function passwordRefusal(current: string, next: string, confirm: string): string | null {
  if (!current) return TEXTS.enterCurrent;
  if (next.length < 6) return TEXTS.tooShort;
  if (next !== confirm) return TEXTS.mismatch;
  return null;
}
