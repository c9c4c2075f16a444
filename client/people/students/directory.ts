// The directory's reads and writes: the three lists, read whole, with the directory's own saved
// copy standing in when the server and the offline cache both fail; every write through the write
// queue, worded for the screen. React-free, so the flows are tested against a fake network.
import axios from 'axios';
import { apiClient } from '../../core/apiClient';
import { mutationQueue, type MutationMeta, type RunResult } from '../../core/mutationQueue';
import type { ApiResponse } from '../../core/apiClient';
import { offlineCache } from '../../core/offlineCache';
import { schoolStore } from '../../core/schoolStore';
import {
  describeLoadError,
  describeRequestError,
  extractSignInDetails,
  loadWholeList,
  type SignInDetail,
} from '../../workspace/kit';
import {
  admissionBody,
  admittedText,
  CLASSES_LIST,
  classesOfGroups,
  editBase,
  editBody,
  importErrorLines,
  nextStatus,
  pickClassGroups,
  pickSessions,
  pickStudents,
  resetPasswordPath,
  SESSIONS_LIST,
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

/**
 * The whole directory. A list that could be read only in part (a page failed, or was never saved
 * offline) is not shown as the whole school: the directory's last whole list stands in, else the error.
 */
export async function loadStudents(signal?: AbortSignal): Promise<StudentsLoad> {
  try {
    const list = await loadWholeList(STUDENTS_LIST.url, { ...STUDENTS_LIST.params }, pickStudents, signal);
    offlineCache.put(STUDENTS_SAVED_KEY, list.items, STUDENTS_LIST.url);
    return { students: list.items, fromOfflineCopy: list.fromOfflineCache, error: null };
  } catch (err) {
    if (axios.isCancel(err)) throw err;
    const saved = offlineCache.get(STUDENTS_SAVED_KEY);
    if (saved && Array.isArray(saved.data))
      return { students: saved.data as Student[], fromOfflineCopy: true, error: null };
    return { students: [], fromOfflineCopy: false, error: describeLoadError(err, TEXTS.failedLoad) };
  }
}

/** Every class of the school; empty when it cannot be read. Pages count classes, not their groups. */
export async function loadClasses(signal?: AbortSignal): Promise<ClassRecord[]> {
  try {
    const pick = (body: unknown) => {
      const groups = pickClassGroups(body);
      return groups && classesOfGroups(groups);
    };
    return (await loadWholeList(CLASSES_LIST.url, { ...CLASSES_LIST.params }, pick, signal)).items;
  } catch (err) {
    if (axios.isCancel(err)) throw err;
    return [];
  }
}

export async function loadSessions(signal?: AbortSignal): Promise<SessionRecord[]> {
  try {
    return (await loadWholeList(SESSIONS_LIST.url, { ...SESSIONS_LIST.params }, pickSessions, signal)).items;
  } catch (err) {
    if (axios.isCancel(err)) throw err;
    return [];
  }
}

/** What a write tells the user: the green notice and any new sign-in details. */
export interface WriteReport {
  queued: boolean;
  notice: string | null;
  details: SignInDetail[];
}

/** A write the server refused: the text for the form or message box, and the server's bad rows. */
export class RefusedWrite extends Error {
  constructor(
    message: string,
    readonly lines: string[] = [],
  ) {
    super(message);
    this.name = 'RefusedWrite';
  }
}

async function send(meta: MutationMeta, fallback: string): Promise<RunResult<ApiResponse>> {
  try {
    return await mutationQueue.getState().run(meta, apiClient);
  } catch (err) {
    const body = (err as { response?: { data?: unknown } }).response?.data;
    throw new RefusedWrite(describeRequestError(err, fallback), importErrorLines(body));
  }
}

const report = (queued: boolean, notice: string | null, details: SignInDetail[] = []): WriteReport => ({
  queued,
  notice,
  details,
});

export async function admitStudent(form: AdmissionForm, classes: readonly ClassRecord[]): Promise<WriteReport> {
  const body = admissionBody(form, classes);
  const result = await send(writes.admit(body), TEXTS.failedEnroll);
  // Sent or queued, the school has one more pupil: the dashboard shows it at once.
  schoolStore.getState().incrementStudentCount(true);
  if (result.pending) return report(true, TEXTS.queuedAdmission);
  const fallback = signInFallback({
    firstName: String(body.firstName),
    lastName: String(body.lastName),
    registrationNumber: String(body.registrationNumber),
  });
  return report(false, null, extractSignInDetails(result.data.data, fallback.name, fallback.login));
}

export async function admitMany(rows: ImportRow[]): Promise<WriteReport> {
  const result = await send(writes.admitMany(rows), TEXTS.failedImport);
  if (result.pending) return report(true, TEXTS.queuedImport);
  return report(false, admittedText(result.data.data, rows.length), extractSignInDetails(result.data.data));
}

/** `shown`: the record the form was filled from, so a colleague's newer change is merged, not overwritten. */
export async function editStudent(
  id: string,
  form: EditForm,
  classes: readonly ClassRecord[],
  shown?: Student,
): Promise<void> {
  const body = editBody(form, classes);
  await send(writes.edit(id, body, shown && editBase(shown, body)), TEXTS.failedUpdate);
}

export async function toggleStatus(student: Student): Promise<void> {
  await send(writes.setStatus(student._id, nextStatus(student), statusBase(student)), TEXTS.failedStatus);
}

export async function promoteClass(choice: PromotionChoice): Promise<void> {
  await send(writes.promote(choice), TEXTS.failedPromotion);
}

export async function graduateStudents(ids: string[]): Promise<WriteReport> {
  const result = await send(writes.graduate(ids), TEXTS.failedGraduation);
  return report(result.pending, result.pending ? TEXTS.queuedGraduation : TEXTS.graduated(ids.length));
}

/** Online only, never queued: a temporary password must reach the person now or not at all. */
export async function resetPortalPassword(student: Student): Promise<WriteReport> {
  try {
    const answer = await apiClient.post(resetPasswordPath(student._id));
    const fallback = signInFallback(student);
    const details = extractSignInDetails(answer.data, fallback.name, fallback.login);
    const message = (answer.data as { message?: unknown } | null)?.message;
    const notice =
      details.length > 0 ? null : typeof message === 'string' && message !== '' ? message : TEXTS.passwordReset;
    return report(false, notice, details);
  } catch (err) {
    throw new RefusedWrite(describeRequestError(err, TEXTS.failedReset));
  }
}
