// The directory's reads and writes: the three lists, read whole, with the directory's own saved
// copy standing in when the server and the offline cache both fail; every write through the kit's
// sendWrite, worded for the screen. React-free, so the flows are tested against a fake network.
import axios from 'axios';
import { apiClient } from '../../core/apiClient';
import { schoolStore } from '../../core/schoolStore';
import {
  describeLoadError,
  describeRequestError,
  loadWholeList,
  loadWholeListOrSaved,
  offerSignInDetails,
  sendWrite,
  signInDetailsOf,
  type WriteResult,
} from '../../workspace/kit';
import {
  admissionBody,
  admissionQueuedText,
  CLASSES_LIST,
  classesOfGroups,
  editBase,
  editBody,
  importQueuedText,
  nextStatus,
  pickClassGroups,
  pickSessions,
  pickStudents,
  resetPasswordPath,
  SESSIONS_LIST,
  SIGN_IN_LABELS,
  signInFallback,
  statusBase,
  STUDENTS_LIST,
  STUDENTS_SAVED_KEY,
  TEXTS,
  writes,
  type AdmissionForm,
  type ClassRecord,
  type EditForm,
  type ImportRow,
  type PromotionChoice,
  type SessionRecord,
  type Student,
} from './rules';

export interface StudentsLoad {
  students: Student[];
  /** Shown from a saved copy rather than the server's answer. */
  fromOfflineCopy: boolean;
  error: string | null;
}

const pickClasses = (body: unknown) => {
  const groups = pickClassGroups(body);
  return groups && classesOfGroups(groups);
};

/**
 * The whole directory. A list that could be read only in part (a page failed, or was never saved
 * offline) is not shown as the whole school: the directory's last whole list stands in, else the error.
 */
export async function readStudents(signal?: AbortSignal) {
  return loadWholeListOrSaved(STUDENTS_LIST.url, { ...STUDENTS_LIST.params }, pickStudents, STUDENTS_SAVED_KEY, signal);
}

/** The directory as the screen shows it: students, offline mark and a user-facing error. */
export async function loadStudents(signal?: AbortSignal): Promise<StudentsLoad> {
  try {
    const list = await readStudents(signal);
    return { students: list.items, fromOfflineCopy: list.fromOfflineCache, error: null };
  } catch (err) {
    if (axios.isCancel(err)) throw err;
    return { students: [], fromOfflineCopy: false, error: describeLoadError(err, TEXTS.failedLoad) };
  }
}

/** Every class of the school. Pages count classes, not their groups. */
export const readClasses = (signal?: AbortSignal) =>
  loadWholeList(CLASSES_LIST.url, { ...CLASSES_LIST.params }, pickClasses, signal);

/** Every class of the school; empty when it cannot be read. */
export async function loadClasses(signal?: AbortSignal): Promise<ClassRecord[]> {
  try {
    return (await readClasses(signal)).items;
  } catch (err) {
    if (axios.isCancel(err)) throw err;
    return [];
  }
}

export const readSessions = (signal?: AbortSignal) =>
  loadWholeList(SESSIONS_LIST.url, { ...SESSIONS_LIST.params }, pickSessions, signal);

export async function loadSessions(signal?: AbortSignal): Promise<SessionRecord[]> {
  try {
    return (await readSessions(signal)).items;
  } catch (err) {
    if (axios.isCancel(err)) throw err;
    return [];
  }
}

/** One admission. Sent or queued, the school has one more pupil: the dashboard shows it at once. */
export async function admitStudent(form: AdmissionForm, classes: readonly ClassRecord[]): Promise<WriteResult> {
  const body = admissionBody(form, classes);
  const fallback = signInFallback({
    firstName: String(body.firstName),
    lastName: String(body.lastName),
    registrationNumber: String(body.registrationNumber),
  });
  const result = await sendWrite({
    meta: writes.admit(body),
    refusedText: TEXTS.failedEnroll,
    queuedText: admissionQueuedText(body),
    signIn: { ...SIGN_IN_LABELS, fallbackName: fallback.name, fallbackLogin: fallback.login },
  });
  if (result.outcome !== 'refused') schoolStore.getState().incrementStudentCount(true);
  return result;
}

export const admitMany = (rows: ImportRow[]): Promise<WriteResult> =>
  sendWrite({
    meta: writes.admitMany(rows),
    refusedText: TEXTS.failedImport,
    queuedText: importQueuedText(rows),
    signIn: SIGN_IN_LABELS,
  });

/** `shown`: the record the form was filled from, so a colleague's newer change is merged, not overwritten. */
export function editStudent(
  id: string,
  form: EditForm,
  classes: readonly ClassRecord[],
  shown?: Student,
): Promise<WriteResult> {
  const body = editBody(form, classes);
  return sendWrite({
    meta: writes.edit(id, body, shown && editBase(shown, body)),
    refusedText: TEXTS.failedUpdate,
    queuedText: TEXTS.queuedEdit,
  });
}

export const toggleStatus = (student: Student): Promise<WriteResult> =>
  sendWrite({
    meta: writes.setStatus(student._id, nextStatus(student), statusBase(student)),
    refusedText: TEXTS.failedStatus,
    queuedText: TEXTS.queuedStatus,
  });

export const promoteClass = (choice: PromotionChoice): Promise<WriteResult> =>
  sendWrite({ meta: writes.promote(choice), refusedText: TEXTS.failedPromotion, queuedText: TEXTS.queuedPromotion });

export const graduateStudents = (ids: string[]): Promise<WriteResult> =>
  sendWrite({ meta: writes.graduate(ids), refusedText: TEXTS.failedGraduation, queuedText: TEXTS.queuedGraduation });

export type ResetOutcome = { outcome: 'done'; notice: string | null } | { outcome: 'refused'; message: string };

/**
 * Online only, never queued: a temporary password must reach the person now or not at all. The
 * new details go to the workspace's sign-in details, so they survive leaving the screen.
 */
export async function resetPortalPassword(student: Student): Promise<ResetOutcome> {
  try {
    const answer = await apiClient.post(resetPasswordPath(student._id));
    const fallback = signInFallback(student);
    const details = signInDetailsOf(answer.data, { fallbackName: fallback.name, fallbackLogin: fallback.login });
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
