// The expenses ledger's writes: every one through the write queue, refusals worded for the dialog or
// message box. React-free, tested against a fake network behind the real API client and queue.
import type { MutationMeta } from '../../core/mutationQueue';
import { sendWrite } from '../../workspace/kit';
import { expenseBody, rejectionBody, TEXTS, writes, type Expense, type ExpenseForm } from './rules';

/** A write the server refused, or one the checks stopped before sending: the text to show. */
export class RefusedWrite extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'RefusedWrite';
  }
}

/** Sent (`queued` false) or saved on this computer for later. */
export interface WriteReport {
  queued: boolean;
  notice: string | null;
}

async function send(meta: MutationMeta, refusedText: string, queuedText: string): Promise<WriteReport> {
  const result = await sendWrite({ meta, refusedText, queuedText });
  if (result.outcome === 'refused') throw new RefusedWrite(result.message);
  return result.outcome === 'queued' ? { queued: true, notice: result.notice } : { queued: false, notice: null };
}

function checked(form: ExpenseForm) {
  const body = expenseBody(form);
  if (!body.ok) throw new RefusedWrite(body.message);
  return body.value;
}

export const recordExpense = (form: ExpenseForm) =>
  send(writes.record(checked(form)), TEXTS.failedRecord, TEXTS.queuedRecord);

export const updateExpense = (expense: Expense, form: ExpenseForm) =>
  send(writes.update(expense, checked(form)), TEXTS.failedUpdate, TEXTS.queuedUpdate);

export const approveExpense = (expense: Expense, note: string) =>
  send(writes.approve(expense, note), TEXTS.failedApprove, TEXTS.queuedDecision);

/** Refused before sending when the note is empty. */
export function rejectExpense(expense: Expense, note: string): Promise<WriteReport> {
  const body = rejectionBody(note);
  if (!body) return Promise.reject(new RefusedWrite(TEXTS.noteRequired));
  return send(writes.reject(expense, body), TEXTS.failedReject, TEXTS.queuedDecision);
}
