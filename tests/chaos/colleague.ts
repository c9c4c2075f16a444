// A colleague: a second copy of the real program, with a profile of its own and another staff
// member signed in, editing the same students online while the program under faults is offline.
// Its writes go through the same directory functions (and so the same write queue and versions).
import { inPage, startSession, waitUntil, type Session } from '../e2e/harness';

const ENTER = '\uE007';
export const COLLEAGUE_EMAIL = 'principal@crestwood.sch.ng';
/** Write numbers of the colleague, apart from those of the program under faults. */
export const COLLEAGUE_WRITES_FROM = 1_000_000;

export interface ColleagueWrite {
  keys: string[];
  outcome: string;
  field: string;
  value: unknown;
}

export interface Colleague {
  /** Changes one field of a student as the directory's edit form would, from a fresh read. */
  edit(studentId: string, field: 'middleName' | 'lastName', value: string): Promise<ColleagueWrite>;
  /** Switches a student's status from what the server holds now. */
  toggleStatus(studentId: string): Promise<ColleagueWrite>;
  /** Changes one score of a sheet as its screen would, from a fresh read, and saves the sheet. */
  saveScore(
    sheetId: string,
    reg: string,
    field: 'firstCA' | 'secondCA' | 'exam',
    value: number,
  ): Promise<ColleagueWrite>;
  /** Changes one comment of a report card from a fresh read. */
  comment(resultId: string, field: 'teacherFeedback' | 'headTeacherComment', value: string): Promise<ColleagueWrite>;
  stop(): Promise<void>;
}

export async function startColleague(base: string, password: string, driver: string): Promise<Colleague> {
  // A profile of its own (removed when it stops), so nothing is shared with the other program.
  const s: Session = await startSession();
  const page = <T>(body: string, ...args: unknown[]) => inPage<T>(s, body, ...args);
  await s.waitFor('[data-testid="sign-in-screen"]', 30_000);
  await page('H.setApiBaseUrl(arguments[0]); return true;', base);
  await s.driver.type(await s.driver.find('input[name="email"]'), COLLEAGUE_EMAIL);
  await s.driver.type(await s.driver.find('input[name="password"]'), password + ENTER);
  await s.waitFor('[data-testid="workspace-layout"]', 30_000);
  await page(driver);
  await waitUntil("the colleague's students hooks", () =>
    page<boolean>('return !!(H.students && H.results);').then((ok) => ok || undefined),
  );
  await page('return H.students.loadClasses().then((c) => { window.__chaos.classes = c; return c.length; });');

  let n = 0;
  /** The student as the server holds it now: the colleague's screen has just read it. */
  const fresh = (id: string) =>
    page<Record<string, unknown>>(
      `return H.apiClient.get('/student', { limit: 2000 }).then((r) => r.data.students.find((x) => x._id === arguments[0]));`,
      id,
    );
  const send = async (spec: Record<string, unknown>, field: string, value: unknown): Promise<ColleagueWrite> => {
    const r = await page<{ outcome: string; keys: string[] }>(
      'return window.__chaos.write(arguments[0], arguments[1]);',
      COLLEAGUE_WRITES_FROM + n++,
      spec,
    );
    return { ...r, field, value };
  };

  return {
    async edit(studentId, field, value) {
      const student = await fresh(studentId);
      const form = await page<Record<string, unknown>>('return H.students.editFormOf(arguments[0]);', student);
      form[field] = value;
      return send({ kind: 'edit', id: studentId, student, form }, field, value);
    },
    async toggleStatus(studentId) {
      const student = await fresh(studentId);
      const next = String(student.status).toLowerCase() === 'active' ? 'inactive' : 'active';
      return send({ kind: 'status', student }, 'status', next);
    },
    async saveScore(sheetId, reg, field, value) {
      const cell = { firstCA: 'ca1', secondCA: 'ca2', exam: 'exam' }[field];
      const sheet = await page<Record<string, unknown>>(
        `return H.results.loadSheet(arguments[0]).then((s) => ({ subjectClassId: arguments[0], loaded: s.rows,
           rows: s.rows.map((r) => (r.regNumber === arguments[1] ? { ...r, [arguments[2]]: arguments[3] } : r)),
           version: s.version, period: s.period, noOfCa: 2 }));`,
        sheetId,
        reg,
        cell,
        value,
      );
      return send({ kind: 'scores', sheet }, field, value);
    },
    async comment(resultId, field, value) {
      const result = await page<Record<string, unknown>>(
        'return H.results.loadResults().then((l) => l.rows.find((x) => x.raw.resultId === arguments[0]).raw);',
        resultId,
      );
      return send({ kind: 'comment', result, changes: { [field]: value } }, field, value);
    },
    stop: () => s.stop(),
  };
}
