// The assessment book's reads and writes: a score sheet (read, saved through the write queue with
// what it was based on), the results list read whole, comments, and result generation. React-free,
// so the flows are tested against a fake network.
import axios from 'axios';
import { apiClient } from '../../core/apiClient';
import { baseFromRecord, mutationQueue } from '../../core/mutationQueue';
import {
  describeLoadError,
  describeRequestError,
  exactAnswer,
  flattenClassGroups,
  loadWholeList,
  NotSavedOfflineError,
  offlineMarks,
  type ClassRecord,
} from '../../workspace/kit';
import {
  CLASSES_LIST,
  commentPath,
  generateBody,
  headerOf,
  periodOf,
  pickResults,
  resultRow,
  RESULTS_LIST,
  rowsOf,
  saveBody,
  saveSheetWrite,
  sheetBase,
  TEXTS,
  wrongRows,
  type CommentForm,
  type GenerateChoice,
  type NoOfCa,
  type ResultRow,
  type ScoreRow,
  type SheetAnswer,
  type SheetHeader,
  type SheetPeriod,
  type StudentResult,
} from './rules';

export const SHEET_READ = '/result/get-assignment';
export const sheetParams = (subjectClassId: string) => ({ subjectClass: subjectClassId });

export interface SheetLoad {
  rows: ScoreRow[];
  header: SheetHeader;
  period: SheetPeriod | null;
  version: string | undefined;
  fromOfflineCache: boolean;
  cachedAt: string | null;
}

/** One allocation's sheet. Another allocation's offline copy is refused (NotSavedOfflineError). */
export async function loadSheet(subjectClassId: string): Promise<SheetLoad> {
  const response = exactAnswer(await apiClient.get(SHEET_READ, sheetParams(subjectClassId)));
  const body = response.data as { data?: SheetAnswer } | null;
  const answer: SheetAnswer = body?.data && typeof body.data === 'object' ? body.data : {};
  const marks = offlineMarks(response);
  return {
    rows: rowsOf(answer),
    header: headerOf(answer),
    period: periodOf(answer),
    version: typeof answer.version === 'string' && answer.version ? answer.version : undefined,
    fromOfflineCache: marks.fromOfflineCache,
    cachedAt: marks.cachedAt,
  };
}

export const sheetLoadError = (err: unknown) =>
  err instanceof NotSavedOfflineError ? TEXTS.notSavedOffline : describeLoadError(err, TEXTS.failedSheet);

/** How a save went: taken by the server, or waiting on this computer (held for a clash too). */
export interface SheetSaved {
  queued: boolean;
  conflict: boolean;
  /** The sheet's version after a save the server took. */
  version: string | undefined;
}

/** A save the sheet itself refuses, or the server refused: the text for the banner. */
export class SaveRefused extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'SaveRefused';
  }
}

export interface SheetToSave {
  subjectClassId: string;
  rows: readonly ScoreRow[];
  /** The rows as the edit started from them, and the sheet's version then. */
  loaded: readonly ScoreRow[];
  version: string | undefined;
  period: SheetPeriod | null;
  noOfCa: NoOfCa;
}

/** The whole sheet, all rows whatever the search and page, under the allocation's own period. */
export async function saveSheet(sheet: SheetToSave): Promise<SheetSaved> {
  if (!sheet.period) throw new SaveRefused(TEXTS.noPeriod);
  const wrong = wrongRows(sheet.rows, sheet.noOfCa).length;
  if (wrong > 0) throw new SaveRefused(TEXTS.fixWrong(wrong));
  const body = saveBody(sheet.rows, sheet.noOfCa, sheet.period);
  const base = sheetBase(sheet.version, sheet.loaded, sheet.noOfCa, sheet.subjectClassId);
  try {
    const result = await mutationQueue.getState().run(saveSheetWrite(sheet.subjectClassId, body, base), apiClient);
    if (result.pending) return { queued: true, conflict: result.conflict === true, version: undefined };
    const answered = (result.data.data as { data?: { version?: unknown } } | null)?.data?.version;
    return { queued: false, conflict: false, version: typeof answered === 'string' ? answered : undefined };
  } catch (err) {
    if (axios.isCancel(err)) throw err;
    throw new SaveRefused(describeRequestError(err, TEXTS.failedSave));
  }
}

// ---- results --------------------------------------------------------------------------------

export interface ResultsLoad {
  rows: ResultRow[];
  fromOfflineCache: boolean;
  cachedAt: string | null;
}

/** The whole list: pages joined, each page's results counted one by one. */
export async function loadResults(signal?: AbortSignal): Promise<ResultsLoad> {
  const list = await loadWholeList(RESULTS_LIST.url, { ...RESULTS_LIST.params }, pickResults, signal);
  return {
    rows: list.items.map((p) => resultRow(p.section, p.result)),
    fromOfflineCache: list.fromOfflineCache,
    cachedAt: list.cachedAt,
  };
}

export const resultsLoadError = (err: unknown) => describeLoadError(err, TEXTS.failedResults);

export interface CommentsSaved {
  queued: boolean;
  /** The fields sent, to merge into the result on screen. */
  sent: Partial<CommentForm>;
}

/** Sends the changed comments with the result's version, so a colleague's newer remark is never lost. */
export async function saveComments(result: StudentResult, changes: Partial<CommentForm>): Promise<CommentsSaved> {
  const id = typeof result.resultId === 'string' ? result.resultId : '';
  const base = baseFromRecord(result, Object.keys(changes), {
    labels: { teacherFeedback: "Class teacher's comment", headTeacherComment: "Head teacher's comment" },
  });
  try {
    const run = await mutationQueue.getState().run(
      {
        feature: 'results',
        operation: 'UPDATE',
        method: 'PATCH',
        path: commentPath(id),
        payload: { ...changes },
        ...(base ? { base } : {}),
      },
      apiClient,
    );
    return { queued: run.pending, sent: changes };
  } catch (err) {
    if (axios.isCancel(err)) throw err;
    throw new SaveRefused(describeLoadError(err, TEXTS.failedComments));
  }
}

/** Online only: the server works the results out now or not at all. */
export async function generateResults(choice: GenerateChoice): Promise<void> {
  try {
    await apiClient.post('/result/generate-result', generateBody(choice));
  } catch (err) {
    throw new SaveRefused(describeLoadError(err, TEXTS.failedGenerate));
  }
}

/** Every class of the school for the generate dialog; empty when it cannot be read. */
export async function loadClasses(): Promise<ClassRecord[]> {
  try {
    return flattenClassGroups((await apiClient.get(CLASSES_LIST.url, { ...CLASSES_LIST.params })).data);
  } catch {
    return [];
  }
}
