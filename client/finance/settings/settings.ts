// The settings screen's reads and writes. Nothing here is queued: settings change how every other
// screen works, so they are saved only while the server answers. Edits of the school's records name
// the version they were based on and are merged or refused when a colleague changed them meanwhile.
import { apiClient } from '../../core/apiClient';
import { schoolStore } from '../../core/schoolStore';
import { describeRequestError, sendOnlineEdit, uploadFile, type OnlineEditResult } from '../../workspace/kit';
import {
  examSettingsOf,
  generalBase,
  gradingBase,
  logoBase,
  PICTURE_POLICY,
  portalBase,
  schoolBase,
  TEXTS,
  windowsBody,
  type BankAccount,
  type DatesForm,
  type ExamSetting,
  type GeneralSettings,
  type SchoolForm,
  type SchoolRecord,
  type SchoolSettings,
} from './rules';
import type { GradeBand } from '../../workspace/kit';

export const READS = {
  profile: '/staff/me',
  school: '/schools/director/school',
  exams: '/exam-settings',
  settings: '/school-settings',
  banks: '/school-bank-details',
} as const;

export type Outcome = { ok: true; message: string } | { ok: false; message: string; stale?: boolean };

const fromEdit = (r: OnlineEditResult, success: string): Outcome =>
  r.outcome === 'sent'
    ? { ok: true, message: success }
    : r.outcome === 'stale'
      ? { ok: false, message: r.message, stale: true }
      : { ok: false, message: r.message };

/** Reads one of the screen's records; a failure goes to the console as the screen's warning. */
export async function read(path: string, signal?: AbortSignal): Promise<unknown> {
  try {
    return (await apiClient.request({ method: 'GET', url: path, signal })).data;
  } catch (error) {
    console.warn(`Failed to load ${path}:`, error);
    throw error;
  }
}

async function plain(run: () => Promise<unknown>, success: string, fallback: string): Promise<Outcome> {
  try {
    await run();
    return { ok: true, message: success };
  } catch (error) {
    return { ok: false, message: describeRequestError(error, fallback) };
  }
}

const refusalOf = (error: unknown, fallback: string) =>
  error instanceof Error && error.name === 'UploadRefusedError' ? error.message : describeRequestError(error, fallback);

/** Uploads the picture and stores its address on the staff member; answers the address. */
export async function saveAvatar(file: File): Promise<Outcome & { url?: string }> {
  try {
    const url = await uploadFile(file, PICTURE_POLICY, { noUrlText: TEXTS.noUrl });
    await apiClient.put('/staff/upload-profile', { image: url });
    return { ok: true, message: TEXTS.avatarSaved, url };
  } catch (error) {
    return { ok: false, message: refusalOf(error, TEXTS.avatarFailed) };
  }
}

export const savePassword = (currentPassword: string, newPassword: string) =>
  plain(
    () => apiClient.put('/staff/update-password', { currentPassword, newPassword }),
    TEXTS.passwordSaved,
    TEXTS.passwordFailed,
  );

export async function saveSchool(form: SchoolForm, school: SchoolRecord): Promise<Outcome> {
  const r = await sendOnlineEdit({
    method: 'PUT',
    path: '/schools/update-by-director',
    body: { ...form },
    base: schoolBase(school),
    refusedText: TEXTS.schoolFailed,
  });
  return fromEdit(r, TEXTS.schoolSaved);
}

export async function saveLogo(file: File, school: SchoolRecord): Promise<Outcome & { url?: string }> {
  let url: string;
  try {
    url = await uploadFile(file, PICTURE_POLICY, { noUrlText: TEXTS.logoNoUrl });
  } catch (error) {
    return { ok: false, message: refusalOf(error, TEXTS.logoFailed) };
  }
  const r = await sendOnlineEdit({
    method: 'PUT',
    path: '/schools/update-logo',
    body: { logo: url },
    base: logoBase(school),
    refusedText: TEXTS.logoFailed,
  });
  return { ...fromEdit(r, TEXTS.logoSaved), url };
}

export type Portal = 'ca' | 'exam';

/**
 * Opens or closes a window, on the row as shown, then reads the list again so the row shows what
 * the server holds (a colleague's switch included), not what the press was expected to do.
 */
export async function togglePortal(
  setting: ExamSetting,
  portal: Portal,
): Promise<{ outcome: Outcome; list: ExamSetting[] | null }> {
  const r = await sendOnlineEdit({
    method: 'PATCH',
    path: `/exam-settings/${encodeURIComponent(setting._id)}/${portal === 'ca' ? 'ca-portal' : 'exam-portal'}`,
    base: portalBase(setting),
    refusedText: portal === 'ca' ? TEXTS.caToggleFailed : TEXTS.examToggleFailed,
  });
  let list: ExamSetting[] | null = null;
  try {
    list = examSettingsOf(await read(READS.exams));
  } catch {
    list = null;
  }
  if (r.outcome !== 'sent') return { outcome: fromEdit(r, ''), list };
  const fresh = list?.find((s) => s._id === setting._id);
  const open = fresh ? fresh[portal].isOpen : !setting[portal].isOpen;
  const state = open ? 'Open' : 'Closed';
  return { outcome: { ok: true, message: `${portal === 'ca' ? 'CA' : 'Exam'} Portal is now ${state}` }, list };
}

export async function deleteExamSetting(setting: ExamSetting): Promise<Outcome> {
  const r = await sendOnlineEdit({
    method: 'DELETE',
    path: `/exam-settings/${encodeURIComponent(setting._id)}`,
    base: portalBase(setting),
    refusedText: TEXTS.examDeleteFailed,
  });
  return fromEdit(r, TEXTS.examDeleted);
}

export async function saveDates(
  dates: DatesForm,
  target: { setting: ExamSetting } | { term: string; session: string },
): Promise<Outcome> {
  if ('setting' in target) {
    const r = await sendOnlineEdit({
      method: 'PUT',
      path: `/exam-settings/${encodeURIComponent(target.setting._id)}`,
      body: windowsBody(dates),
      base: portalBase(target.setting),
      refusedText: TEXTS.examSaveFailed,
    });
    return fromEdit(r, TEXTS.datesSaved);
  }
  return plain(
    () => apiClient.post('/exam-settings', { term: target.term, session: target.session, ...windowsBody(dates) }),
    TEXTS.examCreated,
    TEXTS.examSaveFailed,
  );
}

/** Saves the general settings alone (the grading scale is not sent, so it stays as it is). */
export async function saveGeneral(body: GeneralSettings, settings: SchoolSettings): Promise<Outcome> {
  const r = await sendOnlineEdit({
    method: 'POST',
    path: '/school-settings',
    body: { ...body },
    base: generalBase(settings),
    refusedText: TEXTS.settingsFailed,
  });
  const out = fromEdit(r, TEXTS.settingsSaved);
  if (r.outcome === 'sent') await schoolStore.getState().fetchSettings();
  return out;
}

/** Saves the grading scale (null: back to the standard one) with the general settings as loaded. */
export async function saveScale(bands: GradeBand[] | null, settings: SchoolSettings): Promise<Outcome> {
  const { noOfCa, hasBranches, numberOfBranches, rankingMethod } = settings;
  const r = await sendOnlineEdit({
    method: 'POST',
    path: '/school-settings',
    body: { noOfCa, hasBranches, numberOfBranches, rankingMethod, gradeBands: bands },
    base: gradingBase(settings),
    refusedText: TEXTS.scaleFailed,
  });
  const out = fromEdit(r, bands ? TEXTS.scaleSaved : TEXTS.scaleReset);
  if (r.outcome === 'sent') await schoolStore.getState().fetchSettings();
  return out;
}

export const addBankAccount = (body: Omit<BankAccount, '_id'>) =>
  plain(() => apiClient.post('/school-bank-details', body), TEXTS.bankSaved, TEXTS.bankFailed);
