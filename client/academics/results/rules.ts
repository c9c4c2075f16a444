// The assessment book's rules, free of React and the network: the grading scale and the grade of a
// total, a score sheet's rows, figures, checks and search, its spreadsheet import and export, the
// save body and what it was based on; the results list, its class groups, report-card comments and
// result generation.
import type { MutationMeta, WriteBase } from '../../core/mutationQueue';
import {
  classLabel,
  personName,
  scaleOf,
  STANDARD_SCALE,
  termName,
  type GradeBand,
  type SheetRow,
  type StudentResult,
} from '../../workspace/kit';

export type { StudentResult };

// ---- grading ----------------------------------------------------------------------------------

export { STANDARD_SCALE, type GradeBand };

export type GradeTone = 'emerald' | 'blue' | 'amber' | 'orange' | 'rose';

export interface GradeLookup {
  displayGrade: string;
  waec: string;
  remark: string;
  tone: GradeTone;
}

export { scaleOf };

const TONES: GradeTone[] = ['emerald', 'blue', 'amber'];

/** The band of a total: the first, highest first, whose minimum it reaches; below all, the lowest. */
export function gradeFor(total: number, scale: readonly GradeBand[]): GradeLookup {
  const sorted = [...(scale.length > 0 ? scale : STANDARD_SCALE)].sort((a, b) => b.minScore - a.minScore);
  let rank = sorted.findIndex((b) => b.minScore <= total);
  if (rank === -1) rank = sorted.length - 1;
  const band = sorted[rank];
  const tone: GradeTone = rank === sorted.length - 1 ? 'rose' : (TONES[rank] ?? 'orange');
  return { displayGrade: `Grade ${band.grade}`, waec: String(band.grade), remark: String(band.remark ?? ''), tone };
}

// ---- score sheets -----------------------------------------------------------------------------

export type NoOfCa = 2 | 3;
export type Cell = 'ca1' | 'ca2' | 'ca3' | 'exam';
export const CELLS: readonly Cell[] = ['ca1', 'ca2', 'ca3', 'exam'];
/** Each CA is marked out of 20, the examination out of 60. */
export const CELL_MAX: Readonly<Record<Cell, number>> = { ca1: 20, ca2: 20, ca3: 20, exam: 60 };
/** The save body's name of each cell. */
export const WIRE: Readonly<Record<Cell, 'firstCA' | 'secondCA' | 'thirdCA' | 'exam'>> = {
  ca1: 'firstCA',
  ca2: 'secondCA',
  ca3: 'thirdCA',
  exam: 'exam',
};
export const cellsIn = (noOfCa: NoOfCa): Cell[] =>
  noOfCa === 3 ? ['ca1', 'ca2', 'ca3', 'exam'] : ['ca1', 'ca2', 'exam'];

export interface ScoreRow {
  studentId: string;
  name: string;
  regNumber: string;
  ca1: number;
  ca2: number;
  ca3: number;
  exam: number;
}

export type Scores = Pick<ScoreRow, Cell>;

interface Named {
  _id?: unknown;
  [field: string]: unknown;
}

/** GET /result/get-assignment's `data`. */
export interface SheetAnswer {
  students?: Named[];
  assignments?: Named[];
  subjectClass?: {
    _id?: string;
    subject?: { subjectName?: string } | null;
    class?: { code?: string; subclass?: string } | null;
    session?: { _id?: string; session?: string } | string | null;
    term?: { _id?: string; term?: string } | string | null;
  } | null;
  version?: string;
}

const text = (v: unknown) => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');
const score = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const idOf = (v: unknown) => (typeof v === 'string' ? v : text((v as { _id?: unknown } | null)?._id));

/** The sheet's rows, in the order of its students, each with its saved scores (0 when none). */
export function rowsOf(answer: SheetAnswer): ScoreRow[] {
  const records = new Map<string, Named>();
  for (const a of answer.assignments ?? []) records.set(idOf(a?.studentId), a);
  return (answer.students ?? []).map((s) => {
    const id = idOf(s?._id);
    const rec = records.get(id) ?? {};
    return {
      studentId: id,
      name: personName({ firstName: s.firstName, middleName: s.middleName, lastName: s.lastName }),
      regNumber: text(s.registrationNumber),
      ca1: score(rec.firstCA),
      ca2: score(rec.secondCA),
      ca3: score(rec.thirdCA),
      exam: score(rec.exam),
    };
  });
}

export interface SheetHeader {
  subjectName: string;
  classLabel: string;
}

export function headerOf(answer: SheetAnswer): SheetHeader {
  const sc = answer.subjectClass ?? {};
  return { subjectName: text(sc.subject?.subjectName) || 'Score Sheet', classLabel: classLabel(sc.class ?? {}) };
}

/** The session and term a sheet is saved under: its allocation's own, never the school's current one. */
export interface SheetPeriod {
  session: string;
  term: string;
}

export function periodOf(answer: SheetAnswer): SheetPeriod | null {
  const sc = answer.subjectClass ?? {};
  const session = typeof sc.session === 'string' ? '' : text(sc.session?.session);
  const term = typeof sc.term === 'string' ? '' : termName(text(sc.term?.term));
  return session && term ? { session, term } : null;
}

export const caTotal = (r: Scores, noOfCa: NoOfCa) => r.ca1 + r.ca2 + (noOfCa === 3 ? r.ca3 : 0);
export const total = (r: Scores, noOfCa: NoOfCa) => caTotal(r, noOfCa) + r.exam;
export const oneDecimal = (n: number) => n.toFixed(1);

export interface SheetFigures {
  average: string;
  highest: string;
  passRate: string;
}

/** From every row, not only those shown. The pass mark 50 does not follow the grading scale. */
export function figuresOf(rows: readonly ScoreRow[], noOfCa: NoOfCa): SheetFigures {
  if (rows.length === 0) return { average: '0%', highest: '0%', passRate: '0%' };
  const totals = rows.map((r) => total(r, noOfCa));
  const sum = totals.reduce((a, b) => a + b, 0);
  const passed = totals.filter((t) => t >= 50).length;
  return {
    average: `${oneDecimal(sum / rows.length)}%`,
    highest: `${oneDecimal(Math.max(...totals))}%`,
    passRate: `${Math.round((passed / rows.length) * 100)}%`,
  };
}

export function searchRows(rows: readonly ScoreRow[], search: string): ScoreRow[] {
  const q = search.trim().toLowerCase();
  if (!q) return [...rows];
  return rows.filter((r) => r.name.toLowerCase().includes(q) || r.regNumber.toLowerCase().includes(q));
}

/** What is wrong with a score, or null: a number from 0 to its maximum on a step of 0.5. */
export function scoreProblem(value: number, cell: Cell): string | null {
  const max = CELL_MAX[cell];
  if (!Number.isFinite(value)) return 'Not a number';
  if (value < 0) return 'Below 0';
  if (value > max) return `Over ${max}`;
  if (!Number.isInteger(value * 2)) return 'Use steps of 0.5';
  return null;
}

/** A typed cell: a text that does not read as a number stores 0. */
export function cellValue(typed: string): number {
  const n = Number(typed.trim());
  return typed.trim() === '' || !Number.isFinite(n) ? 0 : n;
}

/** Rows holding a score the sheet cannot be saved with (cells in force only). */
export function wrongRows(rows: readonly ScoreRow[], noOfCa: NoOfCa): ScoreRow[] {
  const cells = cellsIn(noOfCa);
  return rows.filter((r) => cells.some((c) => scoreProblem(r[c], c) !== null));
}

// ---- the score dialog -------------------------------------------------------------------------

export type ScoreForm = Record<Cell, string>;

export const formOf = (r: ScoreRow): ScoreForm => ({
  ca1: String(r.ca1),
  ca2: String(r.ca2),
  ca3: String(r.ca3),
  exam: String(r.exam),
});

/** The first problem of a dialog field; an empty field is refused. */
export function fieldProblem(typed: string, cell: Cell): string | null {
  if (typed.trim() === '') return 'Required';
  const n = Number(typed.trim());
  return scoreProblem(Number.isFinite(n) ? n : NaN, cell);
}

export const formProblems = (form: ScoreForm, noOfCa: NoOfCa) =>
  cellsIn(noOfCa).some((c) => fieldProblem(form[c], c) !== null);

/** The dialog's "Calculated Total": the sum rounded to one decimal, as a number. */
export function formTotal(form: ScoreForm, noOfCa: NoOfCa): number {
  const sum = cellsIn(noOfCa).reduce((acc, c) => acc + cellValue(form[c]), 0);
  return Math.round(sum * 10) / 10;
}

/** "Update Score": the dialog's values into the row (the third CA only when it is in force). */
export function applyForm(row: ScoreRow, form: ScoreForm, noOfCa: NoOfCa): ScoreRow {
  const next = { ...row };
  for (const c of cellsIn(noOfCa)) next[c] = cellValue(form[c]);
  return next;
}

// ---- spreadsheet export and import ------------------------------------------------------------

export const EXPORT_SHEET = 'Score Sheet';

export function exportColumns(noOfCa: NoOfCa): string[] {
  return [
    'Reg No',
    'Full Name',
    '1st CA Test',
    '2nd CA Test',
    ...(noOfCa === 3 ? ['3rd CA Test'] : []),
    'Total CA',
    'Exam',
    'Total',
    'Grade',
    'WAEC Grade',
    'Remark',
  ];
}

export function exportRows(rows: readonly ScoreRow[], noOfCa: NoOfCa, scale: readonly GradeBand[]): SheetRow[] {
  return rows.map((r) => {
    const t = total(r, noOfCa);
    const g = gradeFor(t, scale);
    const out: SheetRow = { 'Reg No': r.regNumber, 'Full Name': r.name, '1st CA Test': r.ca1, '2nd CA Test': r.ca2 };
    if (noOfCa === 3) out['3rd CA Test'] = r.ca3;
    Object.assign(out, {
      'Total CA': caTotal(r, noOfCa),
      Exam: r.exam,
      Total: t,
      Grade: g.displayGrade,
      'WAEC Grade': g.waec,
      Remark: g.remark,
    });
    return out;
  });
}

export const exportFileName = (h: SheetHeader) => `${h.classLabel}_${h.subjectName}_Score_Sheet.xlsx`;

/** Registration-number columns are read as the cell's shown text, so a numeric one compares as shown. */
export const IMPORT_TEXT_COLUMNS = ['Reg No', 'Registration Number'] as const;
const IMPORT_COLUMNS: Readonly<Record<Cell, readonly string[]>> = {
  ca1: ['1st CA Test', 'CA 1'],
  ca2: ['2nd CA Test', 'CA 2'],
  ca3: ['3rd CA Test', 'CA 3'],
  exam: ['Exam', 'Exams'],
};

export function importColumnsText(noOfCa: NoOfCa): string {
  return ['Reg No', '1st CA Test', '2nd CA Test', ...(noOfCa === 3 ? ['3rd CA Test'] : []), 'Exam'].join(', ');
}

export interface ImportReport {
  rows: ScoreRow[];
  /** File rows whose registration number is a student's of the sheet. */
  matched: number;
  /** Registration numbers of the file that are no student's, each once, in file order. */
  unmatched: string[];
}

const cellNumber = (v: unknown) => {
  if (typeof v === 'number') return Number.isFinite(v) ? v : 0;
  const n = Number(text(v).trim());
  return text(v).trim() === '' || !Number.isFinite(n) ? 0 : n;
};

/**
 * Takes a file's rows into the sheet. A score column the file does not have keeps the sheet's
 * values; within a column an empty cell or a word counts as 0. Values outside their range are kept
 * as read, so the sheet shows them as wrong. No student is added, removed or moved.
 */
export function importRows(file: readonly SheetRow[], rows: readonly ScoreRow[]): ImportReport {
  const columns = new Set(file.flatMap((r) => Object.keys(r)));
  const present = CELLS.filter((c) => IMPORT_COLUMNS[c].some((h) => columns.has(h)));
  const byReg = new Map(rows.map((r, i) => [r.regNumber.trim(), i]));
  const out = rows.map((r) => ({ ...r }));
  const unmatched: string[] = [];
  let matched = 0;
  for (const line of file) {
    const reg = text(line['Reg No'] ?? line['Registration Number']).trim();
    const at = reg ? byReg.get(reg) : undefined;
    if (at === undefined) {
      if (reg && !unmatched.includes(reg)) unmatched.push(reg);
      continue;
    }
    matched++;
    for (const c of present) {
      const header = IMPORT_COLUMNS[c].find((h) => h in line);
      out[at][c] = header === undefined ? 0 : cellNumber(line[header]);
    }
  }
  return { rows: out, matched, unmatched };
}

// ---- saving -----------------------------------------------------------------------------------

export const saveSheetPath = (id: string) => `/result/add-assignment/${encodeURIComponent(id)}`;
export const sheetReadPath = (id: string) => `/result/get-assignment?subjectClass=${encodeURIComponent(id)}`;

export function saveBody(rows: readonly ScoreRow[], noOfCa: NoOfCa, period: SheetPeriod) {
  return {
    assignments: rows.map((r) => {
      const row: Record<string, unknown> = {
        registrationNumber: r.regNumber,
        term: period.term,
        session: period.session,
        firstCA: r.ca1,
        secondCA: r.ca2,
      };
      if (noOfCa === 3) row.thirdCA = r.ca3;
      row.exam = r.exam;
      return row;
    }),
  };
}

/**
 * What the save was based on: the sheet's version and each row's scores as loaded, so a save that
 * meets a colleague's newer sheet is merged cell by cell (conflicts.ts).
 */
export function sheetBase(version: string | undefined, loaded: readonly ScoreRow[], noOfCa: NoOfCa, id: string) {
  if (!version) return undefined;
  const rows: Record<string, Record<string, unknown>> = {};
  for (const r of loaded) {
    const cells: Record<string, unknown> = {};
    for (const c of cellsIn(noOfCa)) cells[WIRE[c]] = r[c];
    rows[r.regNumber] = cells;
  }
  const base: WriteBase = {
    version,
    rows: {
      list: 'assignments',
      key: 'registrationNumber',
      labels: { firstCA: 'CA 1', secondCA: 'CA 2', thirdCA: 'CA 3', exam: 'Exam' },
      rows,
    },
    readPath: sheetReadPath(id),
  };
  return base;
}

export function saveSheetWrite(
  id: string,
  body: ReturnType<typeof saveBody>,
  base: WriteBase | undefined,
): MutationMeta {
  const meta: MutationMeta = {
    feature: 'results',
    operation: 'UPDATE',
    method: 'POST',
    path: saveSheetPath(id),
    payload: body,
    entityId: id,
  };
  if (base) meta.base = base;
  return meta;
}

/** Rows whose scores differ from those loaded: what a draft keeps and the tab's mark shows. */
export function changedRows(rows: readonly ScoreRow[], loaded: readonly ScoreRow[]): ScoreRow[] {
  const before = new Map(loaded.map((r) => [r.studentId, r]));
  return rows.filter((r) => {
    const b = before.get(r.studentId);
    return !b || CELLS.some((c) => b[c] !== r[c]);
  });
}

/** A draft's scores laid over the loaded rows; students no longer on the sheet are left out. */
export function withDraft(rows: readonly ScoreRow[], draft: Record<string, Scores>): ScoreRow[] {
  return rows.map((r) => (draft[r.studentId] ? { ...r, ...pickScores(draft[r.studentId]) } : r));
}

const pickScores = (s: Partial<Scores>): Scores => ({
  ca1: score(s.ca1),
  ca2: score(s.ca2),
  ca3: score(s.ca3),
  exam: score(s.exam),
});

// ---- results ----------------------------------------------------------------------------------

export const RESULTS_LIST = { url: '/result/results', params: { limit: 200 } } as const;
export const CLASSES_LIST = { url: '/class', params: { limit: 200 } } as const;

export interface ResultRow {
  section: string;
  resultReference: string;
  studentName: string;
  registrationNumber: string;
  classCode: string;
  session: string;
  term: string;
  average: number;
  position: number | null;
  raw: StudentResult;
}

export interface ResultGroup {
  key: string;
  classCode: string;
  session: string;
  term: string;
  rows: StudentResult[];
}

/** Results of one page of the list, counted one by one (a page holds section groups of classes). */
export function pickResults(body: unknown): { section: string; result: StudentResult }[] | undefined {
  const groups = (body as { data?: unknown } | null)?.data;
  if (!Array.isArray(groups)) return undefined;
  const out: { section: string; result: StudentResult }[] = [];
  for (const g of groups as { section?: unknown; classes?: unknown }[]) {
    for (const c of Array.isArray(g?.classes) ? (g.classes as { results?: unknown }[]) : [])
      for (const r of Array.isArray(c?.results) ? (c.results as StudentResult[]) : [])
        if (r && typeof r === 'object') out.push({ section: text(g.section), result: r });
  }
  return out;
}

export function resultRow(section: string, r: StudentResult): ResultRow {
  const a = r.academicInfo ?? {};
  return {
    section,
    resultReference: text(r.resultReference),
    studentName: text(r.studentInfo?.name),
    registrationNumber: text(r.studentInfo?.registrationNumber),
    classCode: classLabel(r.classInfo ?? {}),
    session: text(r.session?.session),
    term: text(r.term?.term),
    average: typeof a.average === 'number' ? a.average : 0,
    position: a.rankingMethod === 'position' && typeof a.position === 'number' ? a.position : null,
    raw: r,
  };
}

const groupKey = (row: ResultRow) => [row.classCode, row.session, row.term].join('|');
const positionOf = (r: StudentResult) =>
  typeof r.academicInfo?.position === 'number' ? r.academicInfo.position : 9999;

/** One group per class and period, in the order their first rows stand; each by position, then name. */
export function groupResults(rows: readonly ResultRow[], locale?: string): ResultGroup[] {
  const groups = new Map<string, ResultGroup>();
  for (const row of rows) {
    const key = groupKey(row);
    let g = groups.get(key);
    if (!g) {
      g = { key, classCode: row.classCode, session: row.session, term: row.term, rows: [] };
      groups.set(key, g);
    }
    g.rows.push(row.raw);
  }
  const collator = new Intl.Collator(locale);
  for (const g of groups.values())
    g.rows.sort(
      (a, b) => positionOf(a) - positionOf(b) || collator.compare(text(a.studentInfo?.name), text(b.studentInfo?.name)),
    );
  return [...groups.values()];
}

export const groupOfRow = (groups: readonly ResultGroup[], row: ResultRow) =>
  groups.find((g) => g.key === groupKey(row));

/** The school on report cards: the signed-in user's school, else the result's, else "School". */
export function schoolNameFor(userSchool: unknown, result: StudentResult | undefined): string {
  const own =
    typeof userSchool === 'object' && userSchool !== null
      ? text((userSchool as { schoolName?: unknown }).schoolName)
      : '';
  return own || text(result?.schoolInfo?.schoolName) || 'School';
}

// ---- comments -----------------------------------------------------------------------------------

export const COMMENT_LIMIT = 500;
export const commentPath = (resultId: string) => `/result/${encodeURIComponent(resultId)}/primary-details`;

export interface CommentForm {
  teacherFeedback: string;
  headTeacherComment: string;
}

export const commentFormOf = (r: StudentResult): CommentForm => ({
  teacherFeedback: text(r.teacherFeedback),
  headTeacherComment: text(r.headTeacherComment),
});

/**
 * Only the fields the user changed, trimmed, so a head teacher's remark never overwrites the class
 * teacher's newer one (nor the other way round); the head teacher's only for result managers.
 */
export function commentChanges(form: CommentForm, result: StudentResult, manager: boolean): Partial<CommentForm> {
  const stored = commentFormOf(result);
  const out: Partial<CommentForm> = {};
  if (form.teacherFeedback.trim() !== stored.teacherFeedback.trim()) out.teacherFeedback = form.teacherFeedback.trim();
  if (manager && form.headTeacherComment.trim() !== stored.headTeacherComment.trim())
    out.headTeacherComment = form.headTeacherComment.trim();
  return out;
}

// ---- generation ---------------------------------------------------------------------------------

export interface GenerateChoice {
  sessionId: string;
  termId: string;
  classId: string;
}

export function generateProblem(choice: GenerateChoice, offline: boolean): string | null {
  if (!choice.sessionId || !choice.termId || !choice.classId) return TEXTS.chooseAll;
  if (offline) return TEXTS.generateOffline;
  return null;
}

export const generateBody = (c: GenerateChoice) => ({ session: c.sessionId, term: c.termId, classId: c.classId });

// ---- texts --------------------------------------------------------------------------------------

export const TEXTS = {
  loadingSheet: 'Loading score sheet…',
  failedSheet: 'Failed to load score sheet.',
  failedSave: 'Could not save score sheet.',
  noStudents: 'No students enrolled in this class yet.',
  parseFailed: 'Failed to parse Excel file. Please use the exported score sheet template.',
  noPeriod:
    "This score sheet's allocation has no session or term, so it cannot be saved. Ask an administrator to set them in Subjects → Teacher Allocations.",
  fixWrong: (n: number) =>
    `${n} ${n === 1 ? 'student has a score' : 'students have scores'} outside the allowed range. Mend the cells marked in red before saving.`,
  notSavedOffline:
    'This score sheet was not saved on this computer, so it cannot be opened offline. Connect and try again.',
  draftRestored: (at: string) =>
    `Your unsaved scores from ${at} were restored. Save the sheet to keep them, or discard them.`,
  loadingResults: 'Loading results…',
  failedResults: 'Could not load results.',
  noResults: 'No generated results yet',
  noResultsHint: 'Use "Generate Result" after score sheets are completed.',
  chooseAll: 'Choose a session, term and class.',
  generateOffline: 'Generating results needs an internet connection. Connect and try again.',
  generated: 'Results and class positions generated.',
  failedGenerate: 'Could not generate results.',
  commentsSaved: 'Comments saved.',
  commentsQueued: 'Saved on this computer; will sync when online.',
  failedComments: 'Could not save comments.',
} as const;
