// The fees screen's requests beyond its lists: the schedule write through the write queue, the
// verification (online only, never from a saved copy) and the receipt. React-free, tested against a
// fake network behind the real API client and write queue.
import { apiClient, offlineCopyOf, serverMessage } from '../../core/apiClient';
import { hasServerAnswer, notSent, sendWrite, type WriteResult } from '../../workspace/kit';
import {
  receiptOf,
  receiptPath,
  scheduleBody,
  TEXTS,
  VERIFY_PATH,
  verifyResultOf,
  writes,
  type FeeReceipt,
  type ScheduleForm,
  type VerifyResult,
} from './rules';

export function createSchedule(form: ScheduleForm): Promise<WriteResult> {
  const checked = scheduleBody(form);
  if (!checked.ok) return Promise.resolve(notSent(checked.message));
  return sendWrite({
    meta: writes.createSchedule(checked.value),
    refusedText: TEXTS.failedCreate,
    queuedText: TEXTS.queuedSchedule,
  });
}

/**
 * Asks the server about a payment reference. An answer the API client took from its offline copy
 * is not an answer about this payment now, so it counts as no answer at all.
 */
export async function verifyReference(reference: string): Promise<VerifyResult> {
  try {
    const answer = await apiClient.get(VERIFY_PATH, { reference: reference.trim() });
    if (offlineCopyOf(answer) !== null) return { success: false, message: TEXTS.verifyNeedsNetwork };
    return verifyResultOf(answer.data);
  } catch (err) {
    if (!hasServerAnswer(err)) return { success: false, message: TEXTS.verifyNeedsNetwork };
    return { success: false, message: serverMessage(err) ?? TEXTS.verifyFallback };
  }
}

export interface ReceiptLoad {
  receipt: FeeReceipt;
  /** The server could not be asked: the row's saved copy is shown. */
  savedCopy: boolean;
}

export async function loadReceipt(id: string, fallback: FeeReceipt, signal?: AbortSignal): Promise<ReceiptLoad> {
  try {
    const answer = await apiClient.request({ method: 'GET', url: receiptPath(id), signal });
    const body = answer.data as { data?: unknown } | null;
    return { receipt: receiptOf(fallback, body?.data), savedCopy: offlineCopyOf(answer) !== null };
  } catch (err) {
    if (signal?.aborted) throw err;
    return { receipt: fallback, savedCopy: true };
  }
}
