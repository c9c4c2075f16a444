// Class registers: a teacher takes the registers of their own classes, a save changes only the
// students it lists, and a save based on an older version of the register (or on a register never
// taken, when a colleague took it meanwhile) is refused with 412 and the register as it stands.
import { beforeAll, describe, expect, inject, it } from 'vitest';
import { call, DEMO, login } from './harness';

const sb = inject('sandbox');
let director = '';
let teacher = '';
let own: any; // a class of the demo teacher's
let other: any; // a class the demo teacher does not teach
let outsider = ''; // a student of that class
const today = new Date().toISOString().slice(0, 10);
// Two days on: still after the server's today when the run crosses midnight (UTC) meanwhile.
const afterToday = new Date(Date.now() + 2 * 86_400_000).toISOString().slice(0, 10);

const as =
  (token: string) =>
  (method: string, path: string, body?: unknown, headers: Record<string, string> = {}) =>
    call(sb.base, method, path, { token, body, headers });
const register = (token: string, classId: string, date: string) =>
  as(token)('GET', `/attendance/register?classId=${classId}&date=${date}`);

beforeAll(async () => {
  director = (await login(sb.base, DEMO.director)).token;
  teacher = (await login(sb.base, DEMO.teacher)).token;
  const mine = (await as(teacher)('GET', '/attendance/my-classes')).body.data as any[];
  own = mine.find((c) => c.code === 'JSS1' && c.subclass === 'A');
  const all = (await as(director)('GET', '/class?limit=200')).body.data as any[];
  const classes = all.flatMap((g) => (Array.isArray(g.classes) ? g.classes : [g]));
  other = classes.find((c) => !mine.some((m) => m._id === c._id));
  expect(own).toBeTruthy();
  expect(other).toBeTruthy();
  outsider = ((await as(director)('GET', `/student?class=${other._id}&limit=2000`)).body.students as any[])[0]._id;
});

describe('reading a register', () => {
  it('a day never taken lists the class active students, unmarked, on version "0"', async () => {
    // Other tests admit and move students meanwhile: the roster is read before and after.
    const activeIds = async () =>
      ((await as(director)('GET', `/student?class=${own._id}&limit=2000`)).body.students as any[])
        .filter((s) => s.status === 'active')
        .map((s) => s._id as string);
    const before = await activeIds();
    const r = await register(teacher, own._id, today);
    const after = await activeIds();
    expect(r.status).toBe(200);
    const reg = r.body.data;
    expect(reg).toMatchObject({ class: { _id: own._id, code: 'JSS1', subclass: 'A' }, date: today, taken: false });
    expect(reg.version).toBe('0');
    for (const line of reg.students)
      expect(line).toEqual({
        studentId: expect.any(String),
        name: expect.any(String),
        registrationNumber: expect.any(String),
      });
    const listed = new Set(reg.students.map((l: any) => l.studentId));
    expect(before.filter((id) => after.includes(id)).every((id) => listed.has(id))).toBe(true);
    expect([...listed].every((id) => before.includes(id as string) || after.includes(id as string))).toBe(true);
    expect(listed.size).toBeGreaterThan(5);
  });

  it('the demo month is taken: every student marked, a version of its own', async () => {
    const reg = (await register(teacher, own._id, '2025-11-17')).body.data;
    expect(reg.taken).toBe(true);
    expect(reg.version).not.toBe('0');
    // Students admitted by other tests meanwhile are on it unmarked; the demo's own are all marked.
    const marked = reg.students.filter((l: any) => 'status' in l);
    expect(marked.length).toBeGreaterThan(5);
    expect(marked.every((l: any) => ['present', 'late', 'absent', 'excused'].includes(l.status))).toBe(true);
    // Weekends were never taken.
    expect((await register(teacher, own._id, '2025-11-22')).body.data.taken).toBe(false);
  });

  it.each([
    ['no class', () => `/attendance/register?date=${today}`, 400, /classId is required/],
    [
      'an unknown class',
      () => `/attendance/register?classId=000000000000000000000000&date=${today}`,
      404,
      /Class not found/,
    ],
    ['a day that does not exist', () => `/attendance/register?classId=${own._id}&date=2025-02-29`, 400, /YYYY-MM-DD/],
    [
      "another teacher's class",
      () => `/attendance/register?classId=${other._id}&date=${today}`,
      403,
      /your own classes/,
    ],
  ])('refuses %s', async (_, path, status, message) => {
    const r = await as(teacher)('GET', path());
    expect(r.status).toBe(status);
    expect(r.body.message).toMatch(message);
  });

  it('a head opens any class', async () => {
    expect((await register(director, other._id, today)).status).toBe(200);
  });
});

describe('saving a register', () => {
  const date = '2025-10-01'; // a school day the demo month does not cover
  let lines: any[] = [];
  beforeAll(async () => {
    lines = (await register(teacher, own._id, date)).body.data.students;
  });
  const records = (status = 'present') => lines.map((l) => ({ studentId: l.studentId, status }));

  it.each([
    ['a missing date', () => ({ classId: own._id, records: records() }), 400, /YYYY-MM-DD/],
    ['a day after today', () => ({ classId: own._id, date: afterToday, records: records() }), 400, /after today/],
    ['no records', () => ({ classId: own._id, date, records: [] }), 400, /at least one student/],
    [
      'an unknown status',
      () => ({ classId: own._id, date, records: [{ studentId: lines[0].studentId, status: 'sick' }] }),
      400,
      /^Row 1: status must be one of/,
    ],
    [
      'a student of another class',
      () => ({ classId: own._id, date, records: [records()[0], { studentId: outsider, status: 'present' }] }),
      400,
      /^Row 2: this student is not in JSS1 A/,
    ],
    [
      'a student listed twice',
      () => ({ classId: own._id, date, records: [records()[0], records()[0]] }),
      400,
      /^Row 2: .*twice/,
    ],
    [
      'a status that is no text',
      () => ({ classId: own._id, date, records: [{ studentId: lines[0].studentId, status: 1 }] }),
      400,
      /status must be text/,
    ],
    ["another teacher's class", () => ({ classId: other._id, date, records: [] }), 403, /your own classes/],
  ])('refuses %s and applies nothing', async (_, body, status, message) => {
    const r = await as(teacher)('PUT', '/attendance/register', body());
    expect(r.status).toBe(status);
    expect(r.body.message).toMatch(message);
    expect((await register(teacher, own._id, date)).body.data.taken).toBe(false);
  });

  it('a save changes only the students it lists; a stale version gets 412 with the register as it stands', async () => {
    const api = as(teacher);
    const [a, b, c] = lines;
    const first = await api(
      'PUT',
      '/attendance/register',
      {
        classId: own._id,
        date,
        records: [
          { studentId: a.studentId, status: 'late' },
          { studentId: b.studentId, status: 'present' },
        ],
      },
      { 'If-Match': '"0"' },
    );
    expect(first.status).toBe(200);
    const v1 = first.body.data.version;
    expect(v1).not.toBe('0');
    expect(first.body.data.taken).toBe(true);

    // A colleague who drew the register up before it was taken: refused, shown the marks taken meanwhile.
    const stale = await as(director)(
      'PUT',
      '/attendance/register',
      { classId: own._id, date, records: [{ studentId: a.studentId, status: 'absent' }] },
      { 'If-Match': '"0"' },
    );
    expect(stale.status).toBe(412);
    expect(stale.body.version).toBe(v1);
    const shown = Object.fromEntries(stale.body.data.students.map((l: any) => [l.studentId, l.status]));
    expect(shown[a.studentId]).toBe('late');
    expect(shown[b.studentId]).toBe('present');
    expect(stale.body.data.students.find((l: any) => l.studentId === c.studentId)).not.toHaveProperty('status');

    // On the current version: only the students listed change.
    const second = await api(
      'PUT',
      '/attendance/register',
      { classId: own._id, date, records: [{ studentId: c.studentId, status: 'excused' }] },
      { 'If-Match': `"${v1}"` },
    );
    expect(second.status).toBe(200);
    expect(second.body.data.version > v1).toBe(true);
    const now = Object.fromEntries(
      (await register(teacher, own._id, date)).body.data.students.map((l: any) => [l.studentId, l.status]),
    );
    expect([now[a.studentId], now[b.studentId], now[c.studentId]]).toEqual(['late', 'present', 'excused']);
  });
});

describe('the summary', () => {
  const summary = (token: string, classId: string, from: string, to: string) =>
    as(token)('GET', `/attendance/summary?classId=${classId}&from=${from}&to=${to}`);

  it("counts each student's days in the period and works out the rate", async () => {
    const r = await summary(teacher, own._id, '2025-11-17', '2025-12-12');
    expect(r.status).toBe(200);
    expect(r.body.data.days).toBe(20);
    // Students admitted by other tests meanwhile have no days; everyone of the demo has all 20.
    const seeded = r.body.data.students.filter((l: any) => l.present + l.late + l.absent + l.excused > 0);
    expect(seeded.length).toBeGreaterThan(5);
    for (const line of seeded) {
      expect(line.present + line.late + line.absent + line.excused).toBe(20);
      const counted = line.present + line.late + line.absent;
      expect(line.attendanceRate).toBeCloseTo(((line.present + line.late) * 100) / counted, 1);
    }
    const week = (await summary(teacher, own._id, '2025-11-17', '2025-11-21')).body.data;
    expect(week.days).toBe(5);
  });

  it('a period without registers has no rate', async () => {
    const r = await summary(teacher, own._id, '2025-08-01', '2025-08-31');
    expect(r.body.data.students.length).toBeGreaterThan(0);
    expect(r.body.data.students.every((l: any) => l.attendanceRate === null && l.present === 0)).toBe(true);
  });

  it.each([
    ['from after to', () => summary(teacher, own._id, '2025-11-30', '2025-11-01'), 400, /from must not be after to/],
    ['a missing day', () => summary(teacher, own._id, '', '2025-11-01'), 400, /from must be a day/],
    ["another teacher's class", () => summary(teacher, other._id, '2025-11-01', '2025-11-30'), 403, /your own classes/],
  ])('refuses %s', async (_, ask, status, message) => {
    const r = await ask();
    expect(r.status).toBe(status);
    expect(r.body.message).toMatch(message);
  });
});
