// Every read the client's sync prefetches, with its parameters and answer fields, plus the
// dashboard figures, which must agree with the lists they summarise.
import { beforeAll, describe, expect, inject, it } from 'vitest';
import { call, DEMO, login } from './harness';

const sb = inject('sandbox');
let director = '';
let teacher = '';
let teacherId = '';
const get = (path: string, token = director) => call(sb.base, 'GET', path, { token });

beforeAll(async () => {
  director = (await login(sb.base, DEMO.director)).token;
  const t = await login(sb.base, DEMO.teacher);
  teacher = t.token;
  teacherId = t.staffMember._id;
});

// path, where the list sits in the body; grouped lists hold records one level down
const prefetch: [string, (b: any) => unknown, ('teacher' | 'grouped')?][] = [
  ['/session?limit=100', (b) => b.sessions],
  ['/term?limit=100', (b) => b.terms],
  ['/section?limit=100', (b) => b.sections],
  ['/class?limit=200', (b) => b.data, 'grouped'],
  ['/subject?limit=200', (b) => b.data],
  ['/student?limit=500', (b) => b.students],
  ['/subject-class/get?limit=200', (b) => b.data, 'grouped'],
  ['/notification?limit=100', (b) => b.data.notifications],
  ['/complain/school', (b) => b.data],
  ['/exam-settings', (b) => b.data],
  ['/attendance/my-classes', (b) => b.data, 'teacher'],
  ['/staff?limit=300', (b) => b.staffMembers],
  ['/result/results?limit=200', (b) => b.data, 'grouped'],
  ['/schoolfees?limit=100', (b) => b.schoolFeess],
  ['/payment/get-all-school-fees-transaction?limit=200', (b) => b.data],
  ['/expenses?limit=200', (b) => b.expenses],
  ['/inventory?limit=500', (b) => b.data.items],
  ['/calendar', (b) => b.data],
  ['/branches?page=1&limit=9', (b) => b.data],
  ['/activity-logs/school?page=1&limit=10', (b) => b.data.activities],
];

describe('prefetched lists', () => {
  it.each(prefetch)('GET %s answers 200 with a non-empty named list', async (path, pick, kind) => {
    const r = await get(path, kind === 'teacher' ? teacher : director);
    expect(r.status).toBe(200);
    expect(typeof r.body.message).toBe('string');
    const list = pick(r.body) as any[];
    expect(Array.isArray(list)).toBe(true);
    expect(list.length).toBeGreaterThan(0);
    const records = kind === 'grouped' ? list.flatMap((g) => g.classes) : list;
    expect(records.length).toBeGreaterThan(0);
    for (const item of records.slice(0, 5)) expect(item._id ?? item.classId).toMatch(/^[0-9a-f]{24}$/);
  });

  // The rows the client's sync-down reads for each role of its own (dashboard and school for heads).
  it.each([
    ['exams@crestwood.sch.ng', ['/schools/dashboard/overview', '/result/results?limit=200']],
    [
      'bursar@crestwood.sch.ng',
      [
        '/schools/dashboard/overview',
        '/schoolfees?limit=100',
        '/payment/get-all-school-fees-transaction?limit=200',
        '/expenses?limit=200',
        '/inventory?limit=500',
      ],
    ],
    ['admin@crestwood.sch.ng', ['/schools/dashboard/overview', '/staff?limit=300', '/inventory?limit=500']],
    [
      'principal@crestwood.sch.ng',
      ['/schools/dashboard/overview', '/schools/director/school', '/staff?limit=300', '/expenses?limit=200'],
    ],
    ['library@crestwood.sch.ng', ['/staff/last-term-session', '/class?limit=200', '/calendar', '/exam-settings']],
  ])('%s reads the rows of its role', async (email, paths) => {
    const { token } = await login(sb.base, email);
    for (const path of paths) expect([path, (await get(path, token)).status]).toEqual([path, 200]);
  });

  it('lists of the teacher role answer the teacher too', async () => {
    for (const path of ['/attendance/my-classes', '/result/results?limit=200', '/student?limit=500'])
      expect((await get(path, teacher)).status).toBe(200);
  });

  it('honours limit and page', async () => {
    const all = (await get('/student?limit=500')).body;
    expect(all.students).toHaveLength(500);
    expect(all.pagination.totalItems).toBeGreaterThanOrEqual(590);
    const p2 = (await get('/student?limit=10&page=2')).body;
    expect(p2.students.map((s: any) => s._id)).toEqual(all.students.slice(10, 20).map((s: any) => s._id));
    const beyond = (await get('/student?limit=10&page=1000')).body;
    expect(beyond.students).toEqual([]);
  });

  it('filters by the named parameters', async () => {
    const teachers = (await get('/staff?staffType=teacher&limit=200')).body.staffMembers;
    expect(teachers.length).toBeGreaterThan(10);
    expect(teachers.every((s: any) => s.staffType === 'teacher')).toBe(true);
    const mine = (await get(`/subject-class/get?teacher=${teacherId}&limit=200`)).body.data.flatMap(
      (g: any) => g.classes,
    );
    expect(mine.length).toBeGreaterThan(0);
    expect(mine.every((a: any) => a.teacher._id === teacherId)).toBe(true);
    const groups = (await get('/class?limit=200')).body.data;
    const sectionId = groups[0].section._id;
    const subjects = (await get(`/subject?section=${sectionId}&limit=200`)).body.data;
    expect(subjects.length).toBeGreaterThan(0);
    expect(subjects.every((s: any) => s.section._id === sectionId)).toBe(true);
  });
});

describe('records as the screens read them', () => {
  it('students carry their class and section records and their guardian', async () => {
    const s = (await get('/student?limit=5')).body.students[0];
    expect(s.class).toMatchObject({ code: expect.any(String), subclass: expect.any(String) });
    expect(s.class._id).toMatch(/^[0-9a-f]{24}$/);
    expect(s.section).toMatchObject({ name: expect.any(String) });
    expect(s.registrationNumber).toMatch(/^CHA\/\d{4}\/\d{4}$/);
    expect(['male', 'female']).toContain(s.gender);
    expect(['active', 'inactive', 'graduated']).toContain(s.status);
    expect(s.nextOfKin).toMatchObject({
      fullName: expect.any(String),
      phoneNumber: expect.any(String),
      relationship: expect.any(String),
    });
  });

  it('classes come in section groups; allocations expand subject, class and teacher', async () => {
    const groups = (await get('/class?limit=200')).body.data;
    expect(groups.map((g: any) => g.name)).toEqual([
      'Nursery',
      'Primary',
      'Junior Secondary School',
      'Senior Secondary School',
    ]);
    const classes = groups.flatMap((g: any) => g.classes);
    expect(classes.length).toBeGreaterThanOrEqual(28);
    expect(classes[0].section).toMatchObject({ _id: groups[0].section._id, name: 'Nursery' });
    const a = (await get('/subject-class/get?limit=200')).body.data[0].classes[0];
    expect(a.subject.subjectName).toBeTruthy();
    expect(a.class.code).toBeTruthy();
    expect(a.teacher.firstName).toBeTruthy();
    expect(a.session.session).toBe('2025/2026');
    expect(a.term.term).toBe('1st');
  });

  it('staff records expand assignments and never carry secrets', async () => {
    const staff = (await get('/staff?limit=300')).body.staffMembers;
    expect(staff.length).toBeGreaterThanOrEqual(38);
    const roles = new Set(staff.map((s: any) => s.staffType));
    for (const r of [
      'director',
      'principal',
      'head-master',
      'head-mistress',
      'admin-officer',
      'exam-officer',
      'finance-officer',
      'teacher',
      'non-academic',
      'librarian',
      'counselor',
      'proprietor',
      'chairman',
    ])
      expect(roles).toContain(r);
    const withClass = staff.find((s: any) => s.classAssign.length > 0);
    expect(withClass.classAssign[0].class.code).toBeTruthy();
    const withSubject = staff.find((s: any) => s.subjectAssign.length > 0);
    expect(withSubject.subjectAssign[0].subject.subjectName).toBeTruthy();
    expect(JSON.stringify(staff)).not.toMatch(/argon2|passwordHash|"password"/);
  });

  it('payments expand the student and the fee schedule with its period', async () => {
    const tx = (await get('/payment/get-all-school-fees-transaction?limit=200')).body.data[0];
    expect(tx.studentId).toMatchObject({ firstName: expect.any(String), registrationNumber: expect.any(String) });
    expect(tx.studentId.class.code).toBeTruthy();
    expect(tx.schoolFeesId.session.session).toBeTruthy();
    expect(tx.schoolFeesId.term.term).toBeTruthy();
    expect(tx.schoolFeesId.section.name).toBeTruthy();
    expect(['successful', 'pending', 'cancelled']).toContain(tx.status);
  });

  it('fee schedules, expenses and results name their periods', async () => {
    const fee = (await get('/schoolfees?limit=100')).body.schoolFeess[0];
    expect(fee).toMatchObject({
      session: { session: expect.any(String) },
      term: { term: expect.any(String) },
      section: { name: expect.any(String) },
    });
    const exp = (await get('/expenses?limit=200')).body.expenses[0];
    expect(exp.createdBy.firstName).toBeTruthy();
    expect(exp.section.name).toBeTruthy();
    const group = (await get('/result/results?limit=200')).body.data[0];
    expect(typeof group.section).toBe('string');
    const result = group.classes[0].results[0];
    expect(result.resultId).toBeTruthy();
    expect(result.studentInfo.name).toBeTruthy();
    expect(result.academicInfo.rankingMethod).toBe('position');
    expect(result.subjects.length).toBeGreaterThan(0);
  });

  it('answers the school, the period, the settings and the signed-in member', async () => {
    const school = (await get('/schools/director/school')).body;
    expect(school.data.schoolName).toBe('Crestwood Heritage Academy');
    expect(school.school._id).toBe(school.data._id);
    const period = (await get('/staff/last-term-session')).body.data;
    expect(period).toMatchObject({ session: '2025/2026', term: 'First Term' });
    const settings = (await get('/school-settings')).body.data;
    expect([2, 3]).toContain(settings.noOfCa);
    const exams = (await get('/exam-settings')).body.data;
    expect(exams).toHaveLength(3);
    expect(exams[0].term.term).toBe('1st');
    const me = (await get('/staff/me', teacher)).body;
    expect(me.staffMember).toMatchObject({ email: DEMO.teacher, staffType: 'teacher' });
    const mine = (await get('/attendance/my-classes', teacher)).body.data;
    expect(mine.map((c: any) => `${c.code} ${c.subclass}`)).toContain('JSS1 A');
  });
});

describe('dashboard overview', () => {
  it('computes its figures from the records', async () => {
    const o = (await get('/schools/dashboard/overview')).body.data;
    const students = (await get('/student?limit=2000')).body.students;
    const staff = (await get('/staff?limit=300')).body.staffMembers;
    expect(o.summary.totalStudents).toBe(students.length);
    expect(o.summary.activeStudents).toBe(students.filter((s: any) => s.status === 'active').length);
    expect(o.summary.totalStaffs).toBe(staff.length);
    expect(o.summary.activeStaffs).toBe(staff.filter((s: any) => s.status === 'active').length);

    const txs = (await get('/payment/get-all-school-fees-transaction?limit=2000')).body.data;
    const fees = txs
      .filter((t: any) => t.status === 'successful' && t.schoolFeesId.session.session === '2025/2026')
      .reduce((sum: number, t: any) => sum + t.amount, 0);
    expect(o.summary.totalFeesGenerated).toBe(fees);
    expect(fees).toBeGreaterThan(0);
    const exps = (await get('/expenses?limit=2000')).body.expenses;
    const spent = exps
      .filter((e: any) => e.status === 'approved' && e.session.session === '2025/2026')
      .reduce((sum: number, e: any) => sum + e.amountSpent, 0);
    expect(o.summary.totalExpenses).toBe(spent);

    const dist = o.analytics.classDistribution;
    expect(dist[0]).toMatchObject({ classCode: expect.stringMatching(/^\S+ \S+$/), totalStudents: expect.any(Number) });
    expect(dist.reduce((n: number, c: any) => n + c.totalStudents, 0)).toBe(o.summary.activeStudents);
    for (const k of ['genderDistribution', 'feesByTerm', 'expensesByTerm', 'topStudentsByTerm'])
      expect(Array.isArray(o.analytics[k])).toBe(true);
  });
});
