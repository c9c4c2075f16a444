// The fees screen's rules: schedules and payments as the server sends them, the headline figures over
// the whole ledger, the search, the schedule form's checks and body, what a verification answer
// means, and the receipt. React-free and tested on their own.
import type { MutationMeta } from '../../core/mutationQueue';
import { parseNaira, periodText, type PendingState, type PendingWrite } from '../../workspace/kit';

export const SCHEDULES_LIST = { url: '/schoolfees', params: { limit: 100 } } as const;
export const TRANSACTIONS_LIST = { url: '/payment/get-all-school-fees-transaction', params: { limit: 200 } } as const;
export const SECTIONS_LIST = { url: '/section', params: { limit: 100 } } as const;
export const VERIFY_PATH = '/payment/verify-paystack-payment';
export const receiptPath = (id: string) => `/payment/receipt/${encodeURIComponent(id)}`;

export const TEXTS = {
  failedLoad: 'Failed to load school fees data.',
  failedCreate: 'Could not create fee schedule.',
  verifyFallback: 'Transaction reference not found or unverified',
  verifyNeedsNetwork: 'Verifying a payment needs an internet connection. Nothing was checked.',
  verifiedHeading: 'Payment Verified Successfully',
  failedHeading: 'Verification Failed',
  savedCopy: 'Showing the saved copy of this payment. Some details appear only when online.',
  queuedSchedule: 'Fee schedule saved on this computer. It will be created when you are back online.',
  scheduleCreated: 'Fee schedule created.',
  noTransactions: 'No payment transactions yet',
  noSchedules: 'No fee schedules yet',
  noSchedulesHint: 'Create a billing schedule for a section/term/session.',
  choosePeriod: 'Choose the section, session and term.',
  chooseDates: 'Choose the opening date and the due date.',
  datesOrder: 'The opening date may not fall after the due date.',
} as const;

type Raw = Record<string, unknown>;
const isRecord = (v: unknown): v is Raw => typeof v === 'object' && v !== null && !Array.isArray(v);
const text = (v: unknown) => (typeof v === 'string' ? v : '');
const amountOf = (v: unknown) => {
  const n = typeof v === 'number' ? v : Number(v);
  return Number.isFinite(n) ? n : 0;
};
const nameOr = (v: unknown, key: string) => (isRecord(v) && text(v[key]) !== '' ? text(v[key]) : '—');
/** The date part of an ISO 8601 text. */
export const datePart = (v: unknown) => text(v).split('T')[0];

export interface FeeSchedule {
  _id: string;
  session: string;
  term: string;
  section: string;
  amount: number;
  lateFees: number;
  openDate: string;
  closeDate: string;
  status: 'active' | 'inactive';
}

export function scheduleOf(raw: unknown): FeeSchedule {
  const r = isRecord(raw) ? raw : {};
  return {
    _id: text(r._id),
    session: nameOr(r.session, 'session'),
    term: nameOr(r.term, 'term'),
    section: nameOr(r.section, 'name'),
    amount: amountOf(r.amount),
    lateFees: amountOf(r.lateFees),
    openDate: datePart(r.openDate),
    closeDate: datePart(r.closeDate),
    status: r.status === 'active' ? 'active' : 'inactive',
  };
}

export interface FeeTransaction {
  _id: string;
  reference: string;
  studentName: string;
  classCode: string;
  amount: number;
  section: string;
  term: string;
  session: string;
  date: string;
  createdAt: string;
  status: string;
  registrationNumber: string;
}

/** First, middle and last names, the empty ones left out; "Student" when none is given. */
export function studentNameOf(student: unknown): string {
  const s = isRecord(student) ? student : {};
  const name = [s.firstName, s.middleName, s.lastName]
    .map(text)
    .filter((p) => p !== '')
    .join(' ');
  return name || 'Student';
}

export function transactionOf(raw: unknown): FeeTransaction {
  const r = isRecord(raw) ? raw : {};
  const student = isRecord(r.studentId) ? r.studentId : {};
  const fee = isRecord(r.schoolFeesId) ? r.schoolFeesId : {};
  return {
    _id: text(r._id),
    reference: text(r.reference),
    studentName: studentNameOf(student),
    classCode: isRecord(student.class) ? text(student.class.code) : '',
    amount: amountOf(r.amount),
    section: nameOr(fee.section, 'name'),
    term: nameOr(fee.term, 'term'),
    session: nameOr(fee.session, 'session'),
    date: datePart(r.createdAt),
    createdAt: text(r.createdAt),
    status: text(r.status),
    registrationNumber: text(student.registrationNumber),
  };
}

export const pickSchedules = (body: unknown): unknown[] | undefined =>
  isRecord(body) && Array.isArray(body.schoolFeess) ? body.schoolFeess : undefined;
export const pickTransactions = (body: unknown): unknown[] | undefined =>
  isRecord(body) && Array.isArray(body.data) ? body.data : undefined;

export interface SectionRecord {
  _id: string;
  name?: string;
}
export const pickSections = (body: unknown): SectionRecord[] | undefined =>
  isRecord(body) && Array.isArray(body.sections) ? (body.sections as SectionRecord[]) : undefined;

export interface FeeFigures {
  revenue: number;
  transactions: number;
  schedules: number;
}

/** Over every loaded payment and schedule (the whole lists), whatever the search or filter. */
export function feeFigures(transactions: readonly FeeTransaction[], schedules: readonly FeeSchedule[]): FeeFigures {
  let revenue = 0;
  for (const t of transactions) if (t.status === 'successful') revenue += t.amount;
  return { revenue: Math.round(revenue), transactions: transactions.length, schedules: schedules.length };
}

export const ALL_STATUSES = 'ALL';
export const STATUS_OPTIONS = [
  { value: ALL_STATUSES, label: 'All Statuses' },
  { value: 'successful', label: 'Successful' },
  { value: 'pending', label: 'Pending' },
  { value: 'cancelled', label: 'Cancelled' },
] as const;

export function filterTransactions(list: readonly FeeTransaction[], search: string, status: string): FeeTransaction[] {
  const q = search.trim().toLowerCase();
  return list.filter(
    (t) =>
      (status === ALL_STATUSES || t.status === status) &&
      (q === '' || t.studentName.toLowerCase().includes(q) || t.reference.toLowerCase().includes(q)),
  );
}

export const capitalised = (s: string) => (s ? s[0].toUpperCase() + s.slice(1) : s);
export type Tone = 'green' | 'amber' | 'red' | 'grey';
export const transactionTone = (status: string): Tone =>
  status === 'successful' ? 'green' : status === 'pending' ? 'amber' : 'red';

/** "2025/2026 • First Term" style badge of the school's current period, or null when it knows neither. */
export function periodBadge(session: unknown, term: unknown): string | null {
  const s = periodText(session),
    t = periodText(term);
  if (!s && !t) return null;
  return `${s || '—'} • ${t || '—'}`;
}

// ---- the schedule form -----------------------------------------------------------------------

export interface ScheduleForm {
  section: string;
  session: string;
  term: string;
  amount: string;
  lateFees: string;
  openDate: string;
  closeDate: string;
}

export const emptyScheduleForm: ScheduleForm = {
  section: '',
  session: '',
  term: '',
  amount: '',
  lateFees: '',
  openDate: '',
  closeDate: '',
};

/** After a save (sent or queued) the amounts are emptied; the choices and dates stay for the next one. */
export const scheduleFormAfterSave = (form: ScheduleForm): ScheduleForm => ({ ...form, amount: '', lateFees: '' });

export interface ScheduleBody {
  session: string;
  term: string;
  section: string;
  amount: number;
  lateFees: number;
  openDate: string;
  closeDate: string;
}

export type Checked<T> = { ok: true; value: T } | { ok: false; message: string };

/** The request body, or the first thing wrong with the form. */
export function scheduleBody(form: ScheduleForm): Checked<ScheduleBody> {
  if (!form.section || !form.session || !form.term) return { ok: false, message: TEXTS.choosePeriod };
  const amount = parseNaira(form.amount, 'Fee amount', { min: 1 });
  if (!amount.ok) return amount;
  const late = parseNaira(form.lateFees, 'Late penalty', { min: 0, optional: true });
  if (!late.ok) return late;
  if (!form.openDate || !form.closeDate) return { ok: false, message: TEXTS.chooseDates };
  // YYYY-MM-DD texts compare as dates.
  if (form.openDate > form.closeDate) return { ok: false, message: TEXTS.datesOrder };
  return {
    ok: true,
    value: {
      session: form.session,
      term: form.term,
      section: form.section,
      amount: amount.value,
      lateFees: late.value,
      openDate: form.openDate,
      closeDate: form.closeDate,
    },
  };
}

export const writes = {
  createSchedule: (body: ScheduleBody): MutationMeta => ({
    feature: 'fees',
    operation: 'CREATE',
    method: 'POST',
    path: '/schoolfees/create',
    payload: { ...body },
  }),
};

// ---- verification ----------------------------------------------------------------------------

export interface VerifyResult {
  success: boolean;
  message: string;
}

/**
 * What a verification answer says. Only `success` exactly true is a verified payment: false, a
 * missing field or any other value is a failure, so money is never reported received on a guess.
 */
export function verifyResultOf(body: unknown): VerifyResult {
  const b = isRecord(body) ? body : {};
  const message = text(b.message);
  if (b.success === true) return { success: true, message };
  return { success: false, message: message || TEXTS.verifyFallback };
}

// ---- receipts --------------------------------------------------------------------------------

export interface ReceiptSchool {
  schoolName: string;
  logo: string;
  motto: string;
  address: string;
  phoneNumber: string;
  email: string;
}

export interface FeeReceipt {
  reference: string;
  amount: number;
  status: string;
  date: string;
  studentName: string;
  registrationNumber: string;
  classCode: string;
  section: string;
  term: string;
  session: string;
  feeAmount: number;
  method: string;
  source: string;
  tellerReference: string;
  note: string;
  recordedBy: string;
  school: ReceiptSchool | null;
}

function schoolOf(raw: unknown, logoKey: 'logo' | 'schoolLogo'): ReceiptSchool | null {
  if (!isRecord(raw)) return null;
  return {
    schoolName: text(raw.schoolName),
    logo: text(raw[logoKey]),
    motto: logoKey === 'logo' ? text(raw.motto) : '',
    address: text(raw.address),
    phoneNumber: logoKey === 'logo' ? text(raw.phoneNumber) : '',
    email: text(raw.email),
  };
}

/** Shown at once from the row, with the school of the signed-in staff member when it is a record. */
export function fallbackReceipt(row: FeeTransaction, staffSchool: unknown): FeeReceipt {
  return {
    reference: row.reference,
    amount: row.amount,
    status: row.status,
    date: row.createdAt || row.date,
    studentName: row.studentName,
    registrationNumber: row.registrationNumber,
    classCode: row.classCode,
    section: row.section,
    term: row.term,
    session: row.session,
    feeAmount: 0,
    method: '',
    source: '',
    tellerReference: '',
    note: '',
    recordedBy: '',
    school: schoolOf(staffSchool, 'schoolLogo'),
  };
}

/** The server's receipt over the fallback; the fallback unchanged when the answer holds no payment. */
export function receiptOf(fallback: FeeReceipt, data: unknown): FeeReceipt {
  const d = isRecord(data) ? data : {};
  const tx = d.transaction;
  if (!isRecord(tx)) return fallback;
  const student = isRecord(tx.studentId) ? tx.studentId : null;
  const fee = isRecord(tx.schoolFeesId) ? tx.schoolFeesId : {};
  const named = (v: unknown, key: string, otherwise: string) => {
    const n = nameOr(v, key);
    return n === '—' ? otherwise : n;
  };
  const recorder = isRecord(tx.recordedBy)
    ? [text(tx.recordedBy.firstName), text(tx.recordedBy.surname)].filter(Boolean).join(' ')
    : '';
  return {
    ...fallback,
    reference: text(tx.reference),
    amount: amountOf(tx.amount),
    status: text(tx.status),
    method: text(tx.method),
    source: text(tx.source),
    date: text(tx.createdAt) || fallback.date,
    studentName: student ? studentNameOf(student) : fallback.studentName,
    registrationNumber: student ? text(student.registrationNumber) : fallback.registrationNumber,
    section: named(fee.section, 'name', fallback.section),
    term: named(fee.term, 'term', fallback.term),
    session: named(fee.session, 'session', fallback.session),
    feeAmount: amountOf(fee.amount),
    tellerReference: text(tx.tellerReference) || fallback.tellerReference,
    note: text(tx.note) || fallback.note,
    recordedBy: recorder || fallback.recordedBy,
    school: schoolOf(d.school, 'logo') ?? fallback.school,
  };
}

export interface ReceiptLine {
  label: string;
  value: string;
  mono?: boolean;
}

/**
 * The label-and-value rows of a receipt, the empty ones left out. `money` and `when` format the
 * amounts and the time (the kit's helpers, passed in so the rows stay testable).
 */
export function receiptLines(
  r: FeeReceipt,
  money: (n: number) => string,
  when: (iso: string) => string,
): ReceiptLine[] {
  const period = [r.session, r.term].filter((p) => p && p !== '—').join(' · ');
  const method = r.method || (r.source === 'online' ? 'Online' : '');
  const lines: ReceiptLine[] = [
    { label: 'Receipt no.', value: r.reference, mono: true },
    { label: 'Date', value: r.date ? when(r.date) : '' },
    { label: 'Student', value: r.studentName },
    { label: 'Reg. number', value: r.registrationNumber },
    { label: 'Class', value: r.classCode },
    { label: 'Section', value: r.section === '—' ? '' : r.section },
    { label: 'Session / term', value: period },
    { label: 'Fee for the term', value: r.feeAmount ? money(r.feeAmount) : '' },
    { label: 'Payment method', value: method },
    { label: 'Teller / bank ref.', value: r.tellerReference },
    { label: 'Note', value: r.note },
    { label: 'Recorded by', value: r.recordedBy },
  ];
  return lines.filter((l) => l.value !== '');
}

/** The school's contact line: address, phone number and e-mail, those present, joined by " · ". */
export const schoolContact = (s: ReceiptSchool | null) =>
  s ? [s.address, s.phoneNumber, s.email].filter(Boolean).join(' · ') : '';

// ---- queued schedules in place ---------------------------------------------------------------

export interface ShownSchedule {
  schedule: FeeSchedule;
  pending?: PendingState;
}

/** Schedules created on this computer and not yet on the server, named from the loaded lists. */
export function pendingSchedules(
  pending: readonly PendingWrite[],
  lists: {
    sections: ReadonlyArray<{ _id: string; name?: string }>;
    sessions: ReadonlyArray<{ _id: string; session?: string }>;
    terms: ReadonlyArray<{ _id: string; term?: string }>;
  },
): ShownSchedule[] {
  return pending
    .filter((w) => w.operation === 'CREATE' && w.path === '/schoolfees/create')
    .map((w) => {
      const b = (w.payload ?? {}) as Record<string, unknown>;
      const find = <T extends { _id: string }>(list: readonly T[], id: unknown) => list.find((x) => x._id === id);
      return {
        schedule: scheduleOf({
          _id: w.localId,
          section: find(lists.sections, b.section),
          session: find(lists.sessions, b.session),
          term: find(lists.terms, b.term),
          amount: b.amount,
          lateFees: b.lateFees,
          openDate: b.openDate,
          closeDate: b.closeDate,
        }),
        pending: w.state,
      };
    });
}
