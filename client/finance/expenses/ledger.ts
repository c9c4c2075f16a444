// The expenses ledger's writes: every one through the kit's sendWrite (sent, queued or refused),
// the form's checks first. React-free, tested against a fake network behind the real API client.
import { notSent, sendWrite, type WriteResult } from '../../workspace/kit';
import { expenseBody, rejectionBody, TEXTS, writes, type Expense, type ExpenseForm } from './rules';

export function recordExpense(form: ExpenseForm): Promise<WriteResult> {
  const body = expenseBody(form);
  if (!body.ok) return Promise.resolve(notSent(body.message));
  return sendWrite({
    meta: writes.record(body.value),
    refusedText: TEXTS.failedRecord,
    queuedText: TEXTS.queuedRecord,
  });
}

export function updateExpense(expense: Expense, form: ExpenseForm): Promise<WriteResult> {
  const body = expenseBody(form);
  if (!body.ok) return Promise.resolve(notSent(body.message));
  return sendWrite({
    meta: writes.update(expense, body.value),
    refusedText: TEXTS.failedUpdate,
    queuedText: TEXTS.queuedUpdate,
  });
}

export const approveExpense = (expense: Expense, note: string) =>
  sendWrite({
    meta: writes.approve(expense, note),
    refusedText: TEXTS.failedApprove,
    queuedText: TEXTS.queuedDecision,
  });

/** Refused before sending when the note is empty. */
export function rejectExpense(expense: Expense, note: string): Promise<WriteResult> {
  const body = rejectionBody(note);
  if (!body) return Promise.resolve(notSent(TEXTS.noteRequired));
  return sendWrite({
    meta: writes.reject(expense, body),
    refusedText: TEXTS.failedReject,
    queuedText: TEXTS.queuedDecision,
  });
}
