import { describe, expect, it } from 'vitest';
import { mergeStale } from '../../core/mutationQueue';
import { initialSheetState, sheetReducer } from './sheetState';
import {
  applyForm,
  changedRows,
  commentChanges,
  exportColumns,
  exportRows,
  fieldProblem,
  figuresOf,
  formTotal,
  generateProblem,
  gradeFor,
  groupResults,
  importRows,
  periodOf,
  pickResults,
  resultRow,
  rowsOf,
  saveBody,
  scaleOf,
  scoreProblem,
  sheetBase,
  STANDARD_SCALE,
  TEXTS,
  withDraft,
  wrongRows,
  type ScoreRow,
  type SheetAnswer,
} from './rules';

const row = (reg: string, scores: Partial<ScoreRow> = {}): ScoreRow => ({
  studentId: `id-${reg}`,
  name: `Student ${reg}`,
  regNumber: reg,
  ca1: 0,
  ca2: 0,
  ca3: 0,
  exam: 0,
  ...scores,
});

describe('grading', () => {
  it.each([
    [69.5, 'B', 'Very Good', 'blue'],
    [70, 'A', 'Excellent', 'emerald'],
    [120, 'A', 'Excellent', 'emerald'],
    [44.5, 'E', 'Fair', 'orange'],
    [0, 'F', 'Fail', 'rose'],
  ])('on the standard scale %s is band %s', (t, grade, remark, tone) => {
    expect(gradeFor(t, STANDARD_SCALE)).toEqual({ displayGrade: `Grade ${grade}`, waec: grade, remark, tone });
  });

  it("uses the school's bands in any order, and a total below them all takes the lowest", () => {
    const school = scaleOf({
      gradeBands: [
        { grade: 'P', minScore: 40, remark: 'Pass' },
        { grade: 'D', minScore: 75, remark: 'Distinction' },
      ],
    });
    expect(gradeFor(80, school)).toMatchObject({ waec: 'D', tone: 'emerald' });
    expect(gradeFor(12, school)).toMatchObject({ waec: 'P', remark: 'Pass', tone: 'rose' });
    expect(scaleOf({ gradeBands: [] })).toBe(STANDARD_SCALE);
    expect(scaleOf(null)).toBe(STANDARD_SCALE);
  });
});

describe('a score sheet', () => {
  const answer: SheetAnswer = {
    students: [
      { _id: 's1', firstName: 'Ada', middleName: '', lastName: 'Obi', registrationNumber: 'R1' },
      { _id: 's2', firstName: 'Musa', lastName: 'Bello', registrationNumber: 'R2' },
    ],
    assignments: [{ studentId: { _id: 's2' }, firstCA: 10, secondCA: 5.5, thirdCA: 7, exam: 40 }],
    subjectClass: { session: { session: '2024/2025' }, term: { term: '3rd' } },
    version: 'v1',
  };

  it("builds rows in the students' order with their saved scores, 0 without a record", () => {
    expect(rowsOf(answer)).toEqual([
      { studentId: 's1', name: 'Ada Obi', regNumber: 'R1', ca1: 0, ca2: 0, ca3: 0, exam: 0 },
      { studentId: 's2', name: 'Musa Bello', regNumber: 'R2', ca1: 10, ca2: 5.5, ca3: 7, exam: 40 },
    ]);
  });

  it("is saved under its allocation's own period, never without one", () => {
    expect(periodOf(answer)).toEqual({ session: '2024/2025', term: 'Third Term' });
    expect(periodOf({ ...answer, subjectClass: { session: { session: '2024/2025' } } })).toBeNull();
    const body = saveBody(rowsOf(answer), 2, periodOf(answer)!);
    expect(body.assignments[1]).toEqual({
      registrationNumber: 'R2',
      term: 'Third Term',
      session: '2024/2025',
      firstCA: 10,
      secondCA: 5.5,
      exam: 40,
    });
    expect(saveBody(rowsOf(answer), 3, periodOf(answer)!).assignments[1]).toMatchObject({ thirdCA: 7 });
    expect(saveBody([], 2, periodOf(answer)!)).toEqual({ assignments: [] });
  });

  it('counts the third CA only when three are in force', () => {
    const rows = [row('A', { ca1: 20, ca2: 20, ca3: 20, exam: 60 }), row('B', { ca1: 10, exam: 30 })];
    expect(figuresOf(rows, 3)).toEqual({ average: '80.0%', highest: '120.0%', passRate: '50%' });
    expect(figuresOf(rows, 2)).toEqual({ average: '70.0%', highest: '100.0%', passRate: '50%' });
    expect(figuresOf([], 2)).toEqual({ average: '0%', highest: '0%', passRate: '0%' });
    expect(exportColumns(2)).not.toContain('3rd CA Test');
    expect(Object.keys(exportRows(rows, 2, STANDARD_SCALE)[0])).toEqual(exportColumns(2));
  });

  it.each([
    [20.5, 'ca1', 'Over 20'],
    [60.5, 'exam', 'Over 60'],
    [-1, 'ca2', 'Below 0'],
    [10.3, 'exam', 'Use steps of 0.5'],
    [19.5, 'ca1', null],
    [60, 'exam', null],
  ] as const)('checks %s in %s', (value, cell, problem) => {
    expect(scoreProblem(value, cell)).toBe(problem);
  });

  it('refuses to save while a cell in force is wrong; a wrong third CA does not count with two', () => {
    expect(wrongRows([row('A', { ca3: 25 })], 2)).toEqual([]);
    expect(wrongRows([row('A', { ca3: 25 })], 3)).toHaveLength(1);
  });

  it('has a score dialog that refuses empty and wrong fields and writes the third CA only when in force', () => {
    expect(fieldProblem('', 'ca1')).toBe('Required');
    expect(fieldProblem('abc', 'ca1')).toBe('Not a number');
    const form = { ca1: '10.5', ca2: '9', ca3: '8', exam: '40.25' };
    expect(formTotal(form, 2)).toBe(59.8);
    expect(applyForm(row('A', { ca3: 3 }), form, 2)).toMatchObject({ ca1: 10.5, ca2: 9, ca3: 3, exam: 40.25 });
  });
});

describe('import', () => {
  const rows = [row('CHA/1', { ca1: 5, exam: 44 }), row('1002', { ca1: 6, exam: 50 })];

  it('keeps the exams when the file has no Exam column, and reports matches and strangers', () => {
    const report = importRows(
      [
        { 'Reg No': ' CHA/1 ', '1st CA Test': 12, '2nd CA Test': 'absent' },
        { 'Reg No': '1002', '1st CA Test': 25 },
        { 'Reg No': 'NOBODY', '1st CA Test': 1 },
        { 'Reg No': 'NOBODY', '1st CA Test': 2 },
      ],
      rows,
    );
    expect(report.rows.map((r) => [r.ca1, r.ca2, r.exam])).toEqual([
      [12, 0, 44],
      [25, 0, 50],
    ]);
    expect(report.matched).toBe(2);
    expect(report.unmatched).toEqual(['NOBODY']);
    // Imported values outside the range stay, so the sheet shows them as wrong.
    expect(wrongRows(report.rows, 2).map((r) => r.regNumber)).toEqual(['1002']);
  });

  it('takes the other headers, and a later row for a student wins', () => {
    const report = importRows(
      [
        { 'Registration Number': '1002', 'CA 1': 1, 'CA 2': 2, 'CA 3': 3, Exams: 4 },
        { 'Registration Number': '1002', 'CA 1': 9 },
      ],
      rows,
    );
    expect(report.rows[1]).toMatchObject({ ca1: 9, ca2: 0, ca3: 0, exam: 0 });
    expect(report.rows[0]).toEqual(rows[0]);
  });
});

describe('what a save is based on', () => {
  it('lets a colleague change other students silently and shows a clash on the same cell', () => {
    const loaded = [row('R1', { ca1: 5 }), row('R2', { ca1: 6 })];
    const mine = [row('R1', { ca1: 15 }), row('R2', { ca1: 6 })];
    const period = { session: '2025/2026', term: 'First Term' };
    const input = { path: '/x', payload: saveBody(mine, 2, period), base: sheetBase('v1', loaded, 2, 'a1')! };
    const server = (r1: number, r2: number) => ({
      assignments: [
        { registrationNumber: 'R1', firstCA: r1, secondCA: 0, exam: 0 },
        { registrationNumber: 'R2', firstCA: r2, secondCA: 0, exam: 0 },
      ],
    });
    const quiet = mergeStale(input, server(5, 18), 'v2');
    expect(quiet.clashes).toEqual([]);
    expect((quiet.payload as any).assignments.map((a: any) => a.firstCA)).toEqual([15, 18]);
    const clash = mergeStale(input, server(9, 6), 'v2');
    expect(clash.clashes).toEqual([{ field: 'firstCA', label: 'CA 1', row: 'R1', yours: 15, server: 9 }]);
    expect(sheetBase(undefined, loaded, 2, 'a1')).toBeUndefined();
  });

  it('keeps in a draft only the rows that changed, and lays it back over the sheet', () => {
    const loaded = [row('R1'), row('R2')];
    const edited = [row('R1'), row('R2', { exam: 33 })];
    expect(changedRows(edited, loaded).map((r) => r.regNumber)).toEqual(['R2']);
    expect(withDraft(loaded, { 'id-R2': { ca1: 0, ca2: 0, ca3: 0, exam: 33 }, gone: { ca1: 1 } as never })).toEqual(
      edited,
    );
  });
});

describe('results', () => {
  const result = (name: string, position: number | undefined, method = 'position') => ({
    resultId: name,
    studentInfo: { name },
    classInfo: { code: 'JSS1', subclass: 'A' },
    session: { session: '2025/2026' },
    term: { term: '1st' },
    academicInfo: { average: 61.25, position, rankingMethod: method },
  });

  it('flattens the section groups and shows a position only when ranked by position', () => {
    const body = {
      data: [
        { section: 'JSS', classes: [{ results: [result('Obi', 2), result('Eze', 1, 'average')] }] },
        { section: 'SSS', classes: [{ results: [result('Ade', 0)] }] },
      ],
    };
    const rows = pickResults(body)!.map((p) => resultRow(p.section, p.result));
    expect(rows.map((r) => [r.section, r.studentName, r.classCode, r.position])).toEqual([
      ['JSS', 'Obi', 'JSS1 A', 2],
      ['JSS', 'Eze', 'JSS1 A', null],
      ['SSS', 'Ade', 'JSS1 A', 0],
    ]);
    expect(pickResults({ message: 'x' })).toBeUndefined();
  });

  it('orders a class group by position, equal positions by name, no position last', () => {
    const rows = [result('Zara', 2), result('Nobody', undefined), result('Bola', 2), result('Ada', 1)].map((r) =>
      resultRow('', r),
    );
    const [group] = groupResults(rows, 'en');
    expect(group.key).toBe('JSS1 A|2025/2026|1st');
    expect(group.rows.map((r) => r.studentInfo?.name)).toEqual(['Ada', 'Bola', 'Zara', 'Nobody']);
  });

  it("sends only the comments the user changed, and the head teacher's only from a manager", () => {
    const stored = { teacherFeedback: 'Good.', headTeacherComment: 'Promoted.' };
    expect(commentChanges({ teacherFeedback: ' Good. ', headTeacherComment: 'Well done ' }, stored, true)).toEqual({
      headTeacherComment: 'Well done',
    });
    expect(commentChanges({ teacherFeedback: 'Better.', headTeacherComment: 'Changed' }, stored, false)).toEqual({
      teacherFeedback: 'Better.',
    });
  });

  it('checks a generation in order: the three choices, then the connection', () => {
    const all = { sessionId: 's', termId: 't', classId: 'c' };
    expect(generateProblem({ ...all, termId: '' }, true)).toBe(TEXTS.chooseAll);
    expect(generateProblem(all, true)).toBe(TEXTS.generateOffline);
    expect(generateProblem(all, false)).toBeNull();
  });
});

describe('the sheet after a save the server took', () => {
  it("takes the server's cells (a colleague's merged in) and keeps only what was typed since", () => {
    const sheet = (rows: ScoreRow[], version: string) => ({
      rows,
      header: { subjectName: 'Maths', classLabel: 'JSS1 A' },
      period: { session: '2025/2026', term: 'First Term' },
      version,
      fromOfflineCache: false,
      cachedAt: null,
    });
    const saved = [row('R1', { exam: 40 }), row('R2', { exam: 10 })];
    let state = sheetReducer(initialSheetState(), {
      type: 'loaded',
      sheet: sheet(saved, 'v1'),
      draft: null,
      notice: null,
    });
    state = sheetReducer(state, { type: 'cell', studentId: 'id-R1', cell: 'ca1', value: 7 });
    // On the server: the save, and a colleague's exam of R2.
    state = sheetReducer(state, {
      type: 'resynced',
      sheet: sheet([row('R1', { exam: 40 }), row('R2', { exam: 55 })], 'v3'),
      saved,
    });
    expect(state.version).toBe('v3');
    expect(state.base.map((r) => r.exam)).toEqual([40, 55]);
    expect(state.rows.map((r) => [r.ca1, r.exam])).toEqual([
      [7, 40],
      [0, 55],
    ]);
  });
});
