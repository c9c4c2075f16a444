// The expenses ledger's rules: expenses as the server sends them, the headline sums over the whole
// ledger, the search and filters, the form's checks and body, and the four writes. React-free.
import type { MutationMeta } from '../../core/mutationQueue';
import {
  baseFromRecord,
  editedBody,
  parseNaira,
  worsePending,
  type PendingState,
  type PendingWrite,
} from '../../workspace/kit';

export const EXPENSES_LIST = { url: '/expenses', params: { limit: 200 } } as const;
export const SECTIONS_LIST = { url: '/section', params: { limit: 100 } } as const;

export const TEXTS = {
  failedLoad: 'Failed to load expenses.',
  failedRecord: 'Could not record expense.',
  failedUpdate: 'Could not update expense.',
  failedApprove: 'Could not approve expense.',
  failedReject: 'Could not reject expense.',
  noteRequired: 'A rejection note is required.',
  reasonRequired: 'Enter the expense purpose or reason.',
  choosePeriod: 'Choose the section, session and term.',
  noRecords: 'No expense records found',
  noRecordsHint: 'Adjust your filter or click "New Expense" to record expenditure.',
  queuedRecord: 'Expense saved on this computer. It will be recorded when you are back online.',
  queuedUpdate: 'Changes saved on this computer. They will be sent when you are back online.',
  queuedDecision: 'Decision saved on this computer. It will be sent when you are back online.',
} as const;

type Raw = Record<string, unknown>;
const isRecord = (v: unknown): v is Raw => typeof v === 'object' && v !== null && !Array.isArray(v);
const text = (v: unknown) => (typeof v === 'string' ? v : '');

export interface PersonRecord {
  _id?: string;
  firstName?: string;
  surname?: string;
}

export interface Expense {
  id: string;
  reason: string;
  amountSpent: number;
  section: Raw | null;
  term: Raw | null;
  session: Raw | null;
  status: string;
  date: string;
  note: string;
  createdBy: PersonRecord | null;
  approvedBy: PersonRecord | null;
  rejectedBy: PersonRecord | null;
  /** The record as sent: the version and base values of an edit or decision come from it. */
  raw: Raw;
}

const recordOrNull = (v: unknown) => (isRecord(v) ? v : null);

export function expenseOf(raw: unknown): Expense {
  const r = isRecord(raw) ? raw : {};
  const amount = typeof r.amountSpent === 'number' ? r.amountSpent : Number(r.amountSpent);
  return {
    id: text(r._id),
    reason: text(r.reason),
    amountSpent: Number.isFinite(amount) ? amount : 0,
    section: recordOrNull(r.section),
    term: recordOrNull(r.term),
    session: recordOrNull(r.session),
    status: text(r.status),
    date: text(r.createdAt).split('T')[0],
    note: text(r.note),
    createdBy: recordOrNull(r.createdBy),
    approvedBy: recordOrNull(r.approvedBy),
    rejectedBy: recordOrNull(r.rejectedBy),
    raw: r,
  };
}

export const pickExpenses = (body: unknown): unknown[] | undefined =>
  isRecord(body) && Array.isArray(body.expenses) ? body.expenses : undefined;

/** First name and surname, the empty ones left out; "—" without a record. */
export function personText(p: PersonRecord | null | undefined): string {
  if (!p) return '—';
  return [text(p.firstName), text(p.surname)].filter(Boolean).join(' ') || '—';
}

export const sectionName = (e: Expense) => text(e.section?.name) || '—';
export const termName = (e: Expense) => text(e.term?.term) || '—';
export const decidedBy = (e: Expense) => personText(e.approvedBy ?? e.rejectedBy);

export interface ExpenseFigures {
  total: number;
  entries: number;
  approved: number;
  pending: number;
  pendingCount: number;
}

/** Over every loaded expense, whatever the search and filters; each sum rounded once. */
export function expenseFigures(list: readonly Expense[]): ExpenseFigures {
  let total = 0,
    approved = 0,
    pending = 0,
    pendingCount = 0;
  for (const e of list) {
    total += e.amountSpent;
    if (e.status === 'approved') approved += e.amountSpent;
    if (e.status === 'pending') {
      pending += e.amountSpent;
      pendingCount++;
    }
  }
  return {
    total: Math.round(total),
    entries: list.length,
    approved: Math.round(approved),
    pending: Math.round(pending),
    pendingCount,
  };
}

export const STATUS_FILTERS = ['all', 'approved', 'pending', 'rejected'] as const;
export const ALL_SECTIONS = 'All';

export interface ExpenseFilters {
  search: string;
  status: string;
  section: string;
}

export const NO_FILTERS: ExpenseFilters = { search: '', status: 'all', section: ALL_SECTIONS };

export function filterExpenses(list: readonly Expense[], f: ExpenseFilters): Expense[] {
  const q = f.search.trim().toLowerCase();
  return list.filter((e) => {
    const found =
      q === '' ||
      e.reason.toLowerCase().includes(q) ||
      personText(e.createdBy).toLowerCase().includes(q) ||
      e.note.toLowerCase().includes(q);
    return (
      found &&
      (f.status === 'all' || e.status === f.status) &&
      (f.section === ALL_SECTIONS || text(e.section?.name) === f.section)
    );
  });
}

export type Tone = 'green' | 'amber' | 'red' | 'grey';
export const statusTone = (status: string): Tone =>
  status === 'approved' ? 'green' : status === 'pending' ? 'amber' : status === 'rejected' ? 'red' : 'grey';

// ---- the form --------------------------------------------------------------------------------

export interface ExpenseForm {
  reason: string;
  amount: string;
  section: string;
  session: string;
  term: string;
}

export const emptyExpenseForm: ExpenseForm = { reason: '', amount: '', section: '', session: '', term: '' };

/** After a save the reason and amount are emptied; the choices stay for the next entry. */
export const formAfterSave = (f: ExpenseForm): ExpenseForm => ({ ...f, reason: '', amount: '' });

/** The edit form: an identifier only (no record) leaves its choice empty, to be chosen again. */
export function editFormOf(e: Expense): ExpenseForm {
  return {
    reason: e.reason,
    amount: String(e.amountSpent),
    section: text(e.section?._id),
    session: text(e.session?._id),
    term: text(e.term?._id),
  };
}

export interface ExpenseBody {
  session: string;
  section: string;
  term: string;
  amountSpent: number;
  reason: string;
}

export type Checked<T> = { ok: true; value: T } | { ok: false; message: string };

export function expenseBody(form: ExpenseForm): Checked<ExpenseBody> {
  const reason = form.reason.trim();
  if (!reason) return { ok: false, message: TEXTS.reasonRequired };
  const amount = parseNaira(form.amount, 'Amount spent', { min: 1 });
  if (!amount.ok) return amount;
  if (!form.section || !form.session || !form.term) return { ok: false, message: TEXTS.choosePeriod };
  return {
    ok: true,
    value: { session: form.session, section: form.section, term: form.term, amountSpent: amount.value, reason },
  };
}

/** The approval's body: the trimmed note, left out when empty. */
export const approvalBody = (note: string): Record<string, unknown> => (note.trim() ? { note: note.trim() } : {});

/** The rejection's body, or null when the note is empty (nothing is sent). */
export const rejectionBody = (note: string): Record<string, unknown> | null =>
  note.trim() ? { note: note.trim() } : null;

const expensePath = (id: string) => encodeURIComponent(id);

// The edit's fields as the server's record keeps them (periods come back as records).
const AT = { session: 'session._id', term: 'term._id', section: 'section._id' };
const LABELS = {
  reason: 'Purpose',
  amountSpent: 'Amount spent',
  session: 'Session',
  term: 'Term',
  section: 'Section',
  status: 'Approval',
};

/**
 * A decision names the state it sets (`status`) and is based on the expense as shown, so one that
 * reaches the server after a colleague's different decision is a clash for the user, never applied
 * over it. An edit is based on the state too: an edit made to a pending expense and replayed after
 * the decision is shown as a clash on "Approval", not slipped under the approval.
 */
const decisionBase = (e: Expense) => baseFromRecord(e.raw, ['status'], { labels: LABELS });

export const writes = {
  record: (body: ExpenseBody): MutationMeta => ({
    feature: 'expenses',
    operation: 'CREATE',
    method: 'POST',
    path: '/expenses',
    payload: { ...body },
  }),
  update: (e: Expense, body: ExpenseBody): MutationMeta => ({
    feature: 'expenses',
    operation: 'UPDATE',
    method: 'PUT',
    path: `/expenses/${expensePath(e.id)}`,
    payload: { ...body },
    entityId: e.id,
    base: baseFromRecord(e.raw, [...Object.keys(body), 'status'], { at: AT, labels: LABELS }),
  }),
  approve: (e: Expense, note: string): MutationMeta => ({
    feature: 'expenses',
    operation: 'UPDATE',
    method: 'PATCH',
    path: `/expenses/approve/${expensePath(e.id)}`,
    payload: { ...approvalBody(note), status: 'approved' },
    entityId: e.id,
    base: decisionBase(e),
  }),
  reject: (e: Expense, body: Record<string, unknown>): MutationMeta => ({
    feature: 'expenses',
    operation: 'UPDATE',
    method: 'PATCH',
    path: `/expenses/reject/${expensePath(e.id)}`,
    payload: { ...body, status: 'rejected' },
    entityId: e.id,
    base: decisionBase(e),
  }),
};

// ---- queued writes in place ------------------------------------------------------------------

export interface ShownExpense {
  expense: Expense;
  /** The row's change waits on this computer, or was refused on replay. */
  pending?: PendingState;
}

const idOfPath = (path: string) => decodeURIComponent(path.split('?')[0].split('/').pop() ?? '');

/**
 * The ledger as the user left it: queued new expenses as rows of their own, queued edits and
 * decisions laid over their rows, each marked. The headline figures stay those of the server.
 */
export function withPending(
  list: readonly Expense[],
  pending: readonly PendingWrite[],
  sections: ReadonlyArray<{ _id: string; name?: string }>,
): ShownExpense[] {
  const rows = list.map((expense): ShownExpense => ({ expense }));
  const byId = new Map(rows.map((r) => [r.expense.id, r]));
  const added: ShownExpense[] = [];
  for (const w of pending) {
    const body = (w.payload ?? {}) as Record<string, unknown>;
    if (w.operation === 'CREATE') {
      const section = sections.find((s) => s._id === body.section);
      added.push({
        expense: expenseOf({
          _id: w.localId,
          reason: body.reason,
          amountSpent: body.amountSpent,
          status: 'pending',
          section: section ? { _id: section._id, name: section.name } : undefined,
        }),
        pending: w.state,
      });
      continue;
    }
    const row = byId.get(w.entityId ?? idOfPath(w.path));
    if (!row) continue;
    const e = { ...row.expense };
    if (w.method === 'PUT') {
      // The server's record as read: earlier writes laid over the row leave it as it was.
      const edit = editedBody(w, row.expense.raw);
      if (typeof edit.reason === 'string') e.reason = edit.reason;
      if (typeof edit.amountSpent === 'number') e.amountSpent = edit.amountSpent;
    } else if (typeof body.status === 'string') {
      e.status = body.status;
      if (typeof body.note === 'string') e.note = body.note;
    }
    row.expense = e;
    row.pending = worsePending(row.pending, w.state);
  }
  return [...added, ...rows];
}
