// The admissions screen's reads and writes: cycles and a cycle's applicants read whole, every write
// through the kit's sendWrite (sent, queued with its notice, or refused), the form's checks first.
// React-free, so the flows are tested against a fake network behind the real API client.
import { loadWholeList, notSent, sendWrite, type WriteResult } from '../../workspace/kit';
import {
  APPLICANTS_URL,
  applicantsOf,
  applicantsParams,
  cycleBody,
  CYCLES_LIST,
  pickCycles,
  TEXTS,
  writes,
  type Applicant,
  type AdmissionCycle,
  type CycleForm,
} from './rules';

export const readCycles = (signal?: AbortSignal) =>
  loadWholeList(CYCLES_LIST.url, { ...CYCLES_LIST.params }, pickCycles, signal);

/** One cycle's applicants, whole; an offline copy kept for another cycle is refused, not shown. */
export const readApplicants = (cycleId: string, signal?: AbortSignal) =>
  loadWholeList(APPLICANTS_URL, applicantsParams(cycleId), applicantsOf(cycleId), signal);

export function openCycle(form: CycleForm): Promise<WriteResult> {
  const body = cycleBody(form);
  if (!body.ok) return Promise.resolve(notSent(body.message));
  return sendWrite({
    meta: writes.openCycle(body.value),
    refusedText: TEXTS.failedCreate,
    queuedText: TEXTS.queuedCycle,
  });
}

/** Closes an open cycle, reopens any other (a draft has neither). */
export function toggleCycle(cycle: AdmissionCycle): Promise<WriteResult> {
  return sendWrite({
    meta: writes.toggleCycle(cycle, cycle.status === 'open' ? 'close' : 'reopen'),
    refusedText: TEXTS.failedCycleStatus,
    queuedText: TEXTS.queuedCycleStatus,
  });
}

export const approveApplicant = (applicant: Applicant): Promise<WriteResult> =>
  sendWrite({
    meta: writes.setStatus(applicant, 'approved', TEXTS.approvedNote),
    refusedText: TEXTS.failedStatus,
    queuedText: TEXTS.queuedDecision,
  });

/** Refused before sending when the reason is blank: a parent is always told why. */
export function declineApplicant(applicant: Applicant, reason: string): Promise<WriteResult> {
  const why = reason.trim();
  if (!why) return Promise.resolve(notSent('Enter the reason for rejection.'));
  return sendWrite({
    meta: writes.setStatus(applicant, 'rejected', why),
    refusedText: TEXTS.failedStatus,
    queuedText: TEXTS.queuedDecision,
  });
}
