// The staff directory's writes, each through the kit's sendWrite and worded for the screen, and
// the password reset, which is online only. React-free, so the flows are tested against a fake
// network.
import axios from 'axios';
import { apiClient } from '../../core/apiClient';
import {
  describeRequestError,
  offerSignInDetails,
  sendWrite,
  signInDetailsOf,
  type WriteResult,
} from '../../workspace/kit';
import {
  addBody,
  editBase,
  editBody,
  nextStatus,
  resetPasswordPath,
  SIGN_IN_LABELS,
  signInFallback,
  staffName,
  statusBase,
  TEXTS,
  writes,
  type StaffForm,
  type StaffImportRow,
  type StaffRecord,
} from './rules';

/**
 * One new member. Sent: the answer's sign-in details are on screen at once. Queued: the replay's
 * answer keeps them, with this member's name and login as fallbacks, for the footer to offer.
 */
export function addStaff(form: StaffForm): Promise<WriteResult> {
  const body = addBody(form);
  const fallback = signInFallback(body);
  return sendWrite({
    meta: writes.add(body),
    refusedText: TEXTS.failedSave,
    queuedText: TEXTS.queuedAdd,
    signIn: { ...SIGN_IN_LABELS, fallbackName: fallback.name, fallbackLogin: fallback.login },
  });
}

export const addStaffMany = (rows: StaffImportRow[]): Promise<WriteResult> =>
  sendWrite({
    meta: writes.addMany(rows),
    refusedText: TEXTS.failedImport,
    queuedText: TEXTS.queuedImport,
    signIn: SIGN_IN_LABELS,
  });

/** `shown`: the member the form was filled from, so a colleague's newer change is merged, not overwritten. */
export function editStaff(shown: StaffRecord, form: StaffForm): Promise<WriteResult> {
  const body = editBody(form);
  return sendWrite({
    meta: writes.edit(shown._id, body, editBase(shown, body)),
    refusedText: TEXTS.failedSave,
    queuedText: TEXTS.queuedEdit,
  });
}

export const toggleStaffStatus = (shown: StaffRecord): Promise<WriteResult> =>
  sendWrite({
    meta: writes.setStatus(shown._id, nextStatus(shown), statusBase(shown), staffName(shown)),
    refusedText: TEXTS.failedStatus,
    queuedText: TEXTS.queuedStatus,
  });

export type ResetOutcome = { outcome: 'done'; notice: string | null } | { outcome: 'refused'; message: string };

/**
 * Online only, never queued: a temporary password must reach the person now or not at all. The
 * details go to the workspace's sign-in details, so they survive leaving the screen.
 */
export async function resetStaffPassword(member: StaffRecord): Promise<ResetOutcome> {
  try {
    const answer = await apiClient.post(resetPasswordPath(member._id));
    const details = signInDetailsOf(answer.data, {
      fallbackName: staffName(member),
      fallbackLogin: signInFallback(member).login,
    });
    if (details.length > 0) {
      offerSignInDetails(details, SIGN_IN_LABELS);
      return { outcome: 'done', notice: null };
    }
    const message = (answer.data as { message?: unknown } | null)?.message;
    return { outcome: 'done', notice: typeof message === 'string' && message !== '' ? message : TEXTS.passwordReset };
  } catch (err) {
    if (axios.isCancel(err)) throw err;
    return { outcome: 'refused', message: describeRequestError(err, TEXTS.failedReset) };
  }
}
