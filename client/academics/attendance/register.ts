// The register's reads and writes: the class list, one class's register for a day (drawn up from
// the kept student list when the server cannot give this class's and day's), the save through the
// kit's sendWrite, and the summary. React-free, so the flows are tested against a fake network.
import axios from 'axios';
import { apiClient, isUnreachable, type ApiResponse } from '../../core/apiClient';
import {
  describeLoadError,
  exactAnswer,
  heldKeptStudents,
  loadWholeList,
  offlineMarks,
  readKeptStudents,
  sendWrite,
  type ListResult,
  type WriteResult,
} from '../../workspace/kit';
import {
  drawRegister,
  linesOf,
  marksOf,
  pickClasses,
  pickSummary,
  registerBase,
  REGISTER_PATH,
  saveBody,
  saveWrite,
  TEXTS,
  type AttendanceStatus,
  type ClassRecord,
  type KeptStudent,
  type Marks,
  type RegisterAnswer,
  type RegisterLine,
  type SummaryLine,
} from './rules';

/** The same reads as the sync prefetch, so the class list is there offline. */
export const CLASSES_READ = { url: '/class', params: { limit: 200 } } as const;
export const MY_CLASSES_PATH = '/attendance/my-classes';

const myClassesRead = (signal?: AbortSignal) =>
  ({ method: 'GET', url: MY_CLASSES_PATH, signal, offlineFirst: true }) as const;

export async function loadClasses(manager: boolean, signal?: AbortSignal): Promise<ClassRecord[]> {
  if (manager) return (await loadWholeList(CLASSES_READ.url, { ...CLASSES_READ.params }, pickClasses, signal)).items;
  return pickClasses(exactAnswer(await apiClient.request(myClassesRead(signal))).data) ?? [];
}

/** What loadClasses gives at once, offline, from this computer (a teacher's own classes); else undefined. */
export function heldClasses(manager: boolean): ClassRecord[] | undefined {
  const answer = manager ? undefined : apiClient.heldAnswer(myClassesRead());
  if (!answer || offlineMarks(answer).approximate) return undefined;
  return pickClasses(answer.data) ?? [];
}

/** Two class lists that would draw the same screen. */
export const sameClasses = (a: ClassRecord[], b: ClassRecord[]) => JSON.stringify(a) === JSON.stringify(b);

export const classesLoadError = (error: unknown) => describeLoadError(error, TEXTS.failedClasses);

export interface RegisterLoad {
  lines: RegisterLine[];
  marks: Record<string, AttendanceStatus>;
  taken: boolean;
  /** The register's version as loaded; absent for one drawn up from the kept student list. */
  version?: string;
  fromOfflineCopy: boolean;
  /** When the shown copy was kept (null: "earlier"). */
  cachedAt: string | null;
  /** Drawn up from the kept student list: when that list was kept (null otherwise). The screen
   *  weighs it against the class's last change (`staleStudents`), whenever the class list comes. */
  keptAt: string | null;
}

/**
 * Offline, with no copy of this class's and day's register: every active student of the class in
 * the whole kept student list, unmarked. The list is read whole (never cut at one page).
 */
async function drawnRegister(classId: string, signal?: AbortSignal): Promise<RegisterLoad> {
  return drawnFrom(await readKeptStudents<KeptStudent>(signal), classId);
}

const drawnFrom = (kept: ListResult<KeptStudent>, classId: string): RegisterLoad => ({
  lines: drawRegister(kept.items, classId),
  marks: {},
  taken: false,
  fromOfflineCopy: true,
  cachedAt: null,
  keptAt: kept.cachedAt,
});

const registerRead = (classId: string, date: string, signal?: AbortSignal) =>
  ({ method: 'GET', url: REGISTER_PATH, params: { classId, date }, signal, offlineFirst: true }) as const;

/** The register an answer holds; null for an offline copy that is not this class's and day's. */
function answered(answer: ApiResponse, classId: string, date: string): RegisterLoad | null {
  const marks = offlineMarks(answer);
  const body = (answer.data as { data?: RegisterAnswer } | null)?.data;
  const lines = marks.approximate ? null : linesOf(body, classId, date);
  if (!lines) {
    if (marks.fromOfflineCache) return null;
    throw new Error('The server answered with another register.');
  }
  return {
    lines,
    marks: marksOf(lines),
    taken: body?.taken === true,
    version: typeof body?.version === 'string' ? body.version : undefined,
    fromOfflineCopy: marks.fromOfflineCache,
    cachedAt: marks.fromOfflineCache ? marks.cachedAt : null,
    keptAt: null,
  };
}

/** One class's register for a day. Unreachable, or offline with another register's copy: drawn up instead. */
export async function loadRegister(classId: string, date: string, signal?: AbortSignal): Promise<RegisterLoad> {
  let answer;
  try {
    answer = await apiClient.request(registerRead(classId, date, signal));
  } catch (err) {
    if (axios.isCancel(err) || !isUnreachable(err)) throw err;
    return drawnRegister(classId, signal);
  }
  return answered(answer, classId, date) ?? drawnRegister(classId, signal);
}

/**
 * What loadRegister gives at once, offline, from this computer: the day's copy, or the register
 * drawn up from the kept student list as last read. Undefined when it has to be read.
 */
export function heldRegister(classId: string, date: string): RegisterLoad | undefined {
  const answer = apiClient.heldAnswer(registerRead(classId, date));
  if (answer === undefined) return undefined;
  const copy = answer && answered(answer, classId, date);
  if (copy) return copy;
  const kept = heldKeptStudents<KeptStudent>();
  return kept && drawnFrom(kept, classId);
}

/** Two loads of a register that would draw the same screen. */
export const sameRegister = (a: RegisterLoad, b: RegisterLoad) => JSON.stringify(a) === JSON.stringify(b);

export const registerLoadError = (error: unknown) => describeLoadError(error, TEXTS.failedRegister);

/**
 * Sends the whole register, based on the lines as loaded (`shown`) and their version, so a
 * colleague's marks saved meanwhile are merged student by student, never overwritten unseen.
 */
export function saveRegister(
  classId: string,
  date: string,
  lines: readonly RegisterLine[],
  marks: Marks,
  shown: { lines: readonly RegisterLine[]; version?: string },
): Promise<WriteResult> {
  const body = saveBody(classId, date, lines, marks);
  return sendWrite({
    meta: saveWrite(body, registerBase(shown.version, shown.lines, classId, date)),
    refusedText: TEXTS.failedSave,
    queuedText: TEXTS.queued,
  });
}

export async function loadSummary(
  classId: string,
  from: string,
  to: string,
  signal?: AbortSignal,
): Promise<SummaryLine[]> {
  const answer = exactAnswer(
    await apiClient.request({
      method: 'GET',
      url: '/attendance/summary',
      params: { classId, from, to },
      signal,
      offlineFirst: true,
    }),
  );
  return pickSummary(answer.data);
}

export const summaryLoadError = (error: unknown) => describeLoadError(error, TEXTS.failedSummary);
