// The assessment book: score sheets (read, saved, checked, versioned), results generated from them
// and the comments on report cards, with the role checks a school API makes.
import { beforeAll, describe, expect, inject, it } from 'vitest';
import { call, DEMO, login } from './harness';

const sb = inject('sandbox');
let director = '';
let teacher = '';
let teacherId = '';
let exams = '';
let allocations: any[] = [];
const api = (method: string, path: string, body?: unknown, token = director, headers?: Record<string, string>) =>
  call(sb.base, method, path, { token, body, headers });
const sheet = async (id: string, token = director) =>
  (await api('GET', `/result/get-assignment?subjectClass=${id}`, undefined, token)).body.data;
const save = (id: string, assignments: unknown[], opts: { token?: string; version?: string } = {}) =>
  api(
    'POST',
    `/result/add-assignment/${id}`,
    { assignments },
    opts.token ?? director,
    opts.version === undefined ? undefined : { 'If-Match': `"${opts.version}"` },
  );
const results = async () =>
  (await api('GET', '/result/results?limit=2000')).body.data.flatMap((g: any) =>
    g.classes.flatMap((c: any) => c.results),
  ) as any[];

/** The row a save sends for one student, in the sheet's own period. */
const row = (data: any, reg: string, scores: Record<string, unknown>) => ({
  registrationNumber: reg,
  session: data.subjectClass.session.session,
  term: data.subjectClass.term.term,
  ...scores,
});
const allocationOf = (label: string, subject: string, session = '2025/2026') =>
  allocations.find(
    (a) =>
      `${a.class.code} ${a.class.subclass}` === label &&
      a.subject.subjectName === subject &&
      a.session.session === session,
  );
const recordOf = (data: any, studentId: string) => data.assignments.find((a: any) => a.studentId._id === studentId);

beforeAll(async () => {
  director = (await login(sb.base, DEMO.director)).token;
  const t = await login(sb.base, DEMO.teacher);
  teacher = t.token;
  teacherId = t.staffMember._id;
  exams = (await login(sb.base, 'exams@crestwood.sch.ng')).token;
  allocations = (await api('GET', '/subject-class/get?limit=500')).body.data.flatMap((g: any) => g.classes);
});

describe('score sheets', () => {
  it('answer the students, their saved records, the allocation with its own period, and a version', async () => {
    const alloc = allocationOf('JSS1 A', 'Mathematics');
    expect(alloc.teacher._id).toBe(teacherId);
    const data = await sheet(alloc._id, teacher);
    expect(data.students.length).toBeGreaterThan(10);
    expect(data.students[0]).toEqual({
      _id: expect.any(String),
      firstName: expect.any(String),
      middleName: expect.any(String),
      lastName: expect.any(String),
      registrationNumber: expect.any(String),
    });
    // The demo's JSS1 sheets are complete, exams included (other tests may admit students since).
    expect(data.assignments.length).toBeGreaterThan(10);
    expect(data.assignments.every((a: any) => a.exam > 0 && a.studentId._id)).toBe(true);
    expect(data.subjectClass).toMatchObject({
      subject: { subjectName: 'Mathematics' },
      class: { code: 'JSS1', subclass: 'A' },
      session: { _id: expect.any(String), session: '2025/2026' },
      term: { _id: expect.any(String), term: '1st' },
    });
    expect(data.version).toMatch(/^\d{4}-\d\d-\d\dT/);
  });

  it.each([
    ['no allocation named', '/result/get-assignment', 400],
    ['an unknown allocation', '/result/get-assignment?subjectClass=000000000000000000000000', 404],
  ])('refuse %s', async (_, path, status) => {
    expect((await api('GET', path)).status).toBe(status);
  });

  it("are a teacher's own: another teacher's sheet is neither read nor saved", async () => {
    const other = allocations.find((a) => a.teacher?._id !== teacherId && a.session.session === '2025/2026');
    expect((await api('GET', `/result/get-assignment?subjectClass=${other._id}`, undefined, teacher)).status).toBe(403);
    expect((await save(other._id, [], { token: teacher })).status).toBe(403);
    expect((await api('GET', `/result/get-assignment?subjectClass=${other._id}`, undefined, exams)).status).toBe(200);
  });

  it('save the rows sent, keep the rest, and a CA that is not sent keeps its value', async () => {
    const alloc = allocationOf('JSS2 A', 'Mathematics');
    const before = await sheet(alloc._id, teacher);
    const [a, b] = before.students;
    const r = await save(
      alloc._id,
      [row(before, ` ${a.registrationNumber.toLowerCase()} `, { firstCA: 12.5, secondCA: 20, exam: 41 })],
      { token: teacher },
    );
    expect(r.status).toBe(200);
    expect(r.body.data.version > before.version).toBe(true);
    const after = await sheet(alloc._id, teacher);
    expect(recordOf(after, a._id)).toMatchObject({ firstCA: 12.5, secondCA: 20, exam: 41, total: 73.5 });
    expect(recordOf(after, b._id)).toEqual(recordOf(before, b._id));
    expect(after.version).toBe(r.body.data.version);

    // Only the exam sent: both tests stay.
    await save(alloc._id, [row(after, a.registrationNumber, { exam: 50 })], { token: teacher });
    expect(recordOf(await sheet(alloc._id), a._id)).toMatchObject({ firstCA: 12.5, secondCA: 20, exam: 50 });
  });

  it.each([
    ['a CA over 20', { firstCA: 20.5 }],
    ['an exam over 60', { exam: 60.5 }],
    ['a negative score', { secondCA: -1 }],
    ['a score off the half steps', { exam: 10.3 }],
    ['a score that is text', { firstCA: '12' }],
  ])('refuse %s, and save none of the sheet', async (_, bad) => {
    const alloc = allocationOf('JSS1 B', 'Mathematics');
    const before = await sheet(alloc._id);
    const [a, b] = before.students;
    const r = await save(alloc._id, [
      row(before, a.registrationNumber, { firstCA: 1 }),
      row(before, b.registrationNumber, bad),
    ]);
    expect(r.status).toBe(400);
    expect(r.body.message).toMatch(/^Row 2: /);
    const after = await sheet(alloc._id);
    expect(after.assignments).toEqual(before.assignments);
    expect(after.version).toBe(before.version);
  });

  it('refuse a registration number of no student of the class', async () => {
    const alloc = allocationOf('JSS1 B', 'Mathematics');
    const data = await sheet(alloc._id);
    const r = await save(alloc._id, [row(data, 'CHA/1999/9999', { firstCA: 3 })]);
    expect(r.status).toBe(400);
    expect(r.body.message).toContain('CHA/1999/9999');
  });

  it("keep last term's sheet in last term: the current term's name is refused, its own is taken", async () => {
    const alloc = allocationOf('JSS1 A', 'Mathematics', '2024/2025');
    const data = await sheet(alloc._id, teacher);
    expect(data.subjectClass.term.term).toBe('3rd');
    const reg = data.students[0].registrationNumber;
    const wrong = await save(
      alloc._id,
      [{ registrationNumber: reg, session: '2025/2026', term: 'First Term', firstCA: 5 }],
      { token: teacher },
    );
    expect(wrong.status).toBe(400);
    expect(wrong.body.message).toContain('Third Term, 2024/2025');
    // The term's label, code or id all name it.
    for (const term of ['Third Term', '3rd', data.subjectClass.term._id]) {
      const r = await save(alloc._id, [{ registrationNumber: reg, session: '2024/2025', term, firstCA: 5 }], {
        token: teacher,
      });
      expect(r.status).toBe(200);
    }
  });

  it('honour If-Match: a stale version gets 412 and the current sheet; the current one and none are applied', async () => {
    const alloc = allocationOf('JSS2 A', 'Mathematics');
    const first = await sheet(alloc._id);
    const reg = first.students[2].registrationNumber;
    const ok = await save(alloc._id, [row(first, reg, { firstCA: 7 })], { version: first.version });
    expect(ok.status).toBe(200);

    const stale = await save(alloc._id, [row(first, reg, { firstCA: 9 })], { version: first.version });
    expect(stale.status).toBe(412);
    expect(stale.body.version).toBe(ok.body.data.version);
    expect(stale.body.data.version).toBe(ok.body.data.version);
    expect(recordOf(stale.body.data, first.students[2]._id).firstCA).toBe(7);

    expect((await save(alloc._id, [row(first, reg, { firstCA: 8 })], { version: ok.body.data.version })).status).toBe(
      200,
    );
    // A client that sends no precondition writes as before.
    expect((await save(alloc._id, [row(first, reg, { firstCA: 9 })])).status).toBe(200);
    expect(recordOf(await sheet(alloc._id), first.students[2]._id).firstCA).toBe(9);
  });
});

describe('results', () => {
  it('generation needs a result manager and all three choices', async () => {
    const alloc = allocationOf('JSS2 A', 'Mathematics');
    const body = { session: alloc.session._id, term: alloc.term._id, classId: alloc.class._id };
    expect((await api('POST', '/result/generate-result', body, teacher)).status).toBe(403);
    const missing = await api('POST', '/result/generate-result', { ...body, classId: '' }, exams);
    expect([missing.status, missing.body.message]).toEqual([400, 'Choose a session, term and class.']);
  });

  it('are worked out from the saved sheets on the grading scale, with shared places for equal averages', async () => {
    const classAllocs = allocations.filter(
      (a) => a.class.code === 'JSS2' && a.class.subclass === 'B' && a.session.session === '2025/2026',
    );
    expect(classAllocs.length).toBeGreaterThan(1);
    const first = await sheet(classAllocs[0]._id);
    const [a, b, c] = first.students;
    // a and b score alike everywhere (69.5 on the first subject: band B, not A); c below them.
    for (const [i, alloc] of classAllocs.entries()) {
      const data = await sheet(alloc._id);
      const top = i === 0 ? { firstCA: 20, secondCA: 19.5, exam: 30 } : { firstCA: 18, secondCA: 18, exam: 50 };
      const r = await save(alloc._id, [
        row(data, a.registrationNumber, top),
        row(data, b.registrationNumber, top),
        row(data, c.registrationNumber, { firstCA: 1, secondCA: 1, exam: 1 }),
      ]);
      expect(r.status).toBe(200);
    }
    const body = {
      session: first.subjectClass.session._id,
      term: first.subjectClass.term._id,
      classId: first.subjectClass.class._id,
    };
    const gen = await api('POST', '/result/generate-result', body, exams);
    expect(gen.status).toBe(200);

    const mine = (await results()).filter((r) => r.classId === body.classId && r.termId === body.term);
    expect(gen.body.data.generated).toBe(mine.length);
    const of = (s: any) => mine.find((r) => r.studentId === s._id);
    const line = of(a).subjects.find((l: any) => l.subject === classAllocs[0].subject.subjectName);
    expect(line).toEqual({
      subject: expect.any(String),
      firstCA: 20,
      secondCA: 19.5,
      thirdCA: null,
      exam: 30,
      total: 69.5,
      grade: 'B',
    });
    expect(of(a).academicInfo.position).toBe(of(b).academicInfo.position);
    expect(of(a).academicInfo.average).toBe(of(b).academicInfo.average);
    expect(of(c).academicInfo.position).toBe(mine.length);
    expect(of(a).classInfo.totalStudents).toBe(mine.length);
    // Positions skip after a shared place: no one else holds a's place, and the next starts past both.
    expect(mine.filter((r) => r.academicInfo.position === of(a).academicInfo.position)).toHaveLength(2);
  });

  it("comments: the class teacher's by any teacher, the head teacher's by managers only, each on its own", async () => {
    const target = (await results())[0];
    const path = `/result/${target.resultId}/primary-details`;
    expect((await api('PATCH', path, { headTeacherComment: 'Well done.' }, teacher)).status).toBe(403);
    const t = await api('PATCH', path, { teacherFeedback: '  Steady progress.  ' }, teacher);
    expect(t.status).toBe(200);
    const h = await api('PATCH', path, { headTeacherComment: 'Well done.' }, exams);
    expect(h.status).toBe(200);
    expect(h.body.data).toMatchObject({ teacherFeedback: 'Steady progress.', headTeacherComment: 'Well done.' });
    expect((await api('PATCH', path, { teacherFeedback: 'x'.repeat(501) }, teacher)).status).toBe(400);
  });

  it('comments honour If-Match on the result, and survive a new generation', async () => {
    const target = (await results()).find((r) => r.classInfo.code === 'JSS1')!;
    const path = `/result/${target.resultId}/primary-details`;
    const stamp = { 'If-Match': `"${target.updatedAt}"` };
    const first = await api('PATCH', path, { headTeacherComment: 'First.' }, director, stamp);
    expect(first.status).toBe(200);
    const stale = await api('PATCH', path, { headTeacherComment: 'Second.' }, director, stamp);
    expect(stale.status).toBe(412);
    expect(stale.body.data.headTeacherComment).toBe('First.');

    const gen = await api('POST', '/result/generate-result', {
      session: target.sessionId,
      term: target.termId,
      classId: target.classId,
    });
    expect(gen.status).toBe(200);
    const again = (await results()).find((r) => r.studentId === target.studentId && r.termId === target.termId)!;
    expect(again.resultId).toBe(target.resultId);
    expect(again.headTeacherComment).toBe('First.');
    expect(again.updatedAt > first.body.data.updatedAt).toBe(true);
  });

  it("carry the school's name, motto and logo", async () => {
    const school = (await api('GET', '/schools/director/school')).body.data;
    expect(school.logo).toBeTruthy();
    expect((await results())[0].schoolInfo).toMatchObject({
      schoolName: school.schoolName,
      schoolMotto: school.motto,
      schoolLogo: school.logo,
    });
  });
});

describe('the demo assessment book', () => {
  it('holds full, half-filled and empty sheets this term, complete ones last session, and results of both', async () => {
    const fills = new Set<string>();
    for (const alloc of allocations.filter((a) => a.session.session === '2025/2026' && /^SSS/.test(a.class.code))) {
      const data = await sheet(alloc._id);
      if (data.assignments.length === 0) fills.add('empty');
      else if (data.assignments.every((a: any) => a.exam === 0)) fills.add('tests only');
    }
    expect(fills).toEqual(new Set(['empty', 'tests only']));
    const all = await results();
    expect(new Set(all.map((r) => r.session.session))).toEqual(new Set(['2024/2025', '2025/2026']));
    expect(all.length).toBeLessThanOrEqual(200);
  });
});
