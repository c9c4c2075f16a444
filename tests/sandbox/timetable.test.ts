// Class timetables: a week per class arm, session and term, saved whole; periods keep their ids
// from save to save; a period that ends before it starts, overlaps another of its day, or names a
// subject the class's section does not teach is refused by row; a save based on an older week is
// refused with 412 and the week as it stands.
import { beforeAll, describe, expect, inject, it } from 'vitest';
import { call, DEMO, login } from './harness';

const sb = inject('sandbox');
let director = '';
let teacher = '';
let librarian = '';
let session: any; // 2025/2026
let first: any; // its first term (the demo week)
let second: any; // its second term (no timetables: this file's own writes)
let other: any; // 2024/2025's first term
let cls: any; // a JSS class
let section: any;
let subjects: any[] = [];

const as =
  (token: string) =>
  (method: string, path: string, body?: unknown, headers: Record<string, string> = {}) =>
    call(sb.base, method, path, { token, body, headers });
const weekQuery = (term: string, c = cls) =>
  `/timetable/get?session=${session._id}&term=${term}&class=${c._id}&section=${section._id}`;
const save = (token: string, timeSlots: unknown, headers: Record<string, string> = {}, c = cls) =>
  as(token)(
    'POST',
    '/timetable/manage',
    { session: session._id, term: second._id, class: c._id, section: section._id, timeSlots },
    headers,
  );
const slot = (dayOfWeek: string, startTime: string, endTime: string, subjectName: string, extra = {}) => ({
  dayOfWeek,
  startTime,
  endTime,
  subject: { subjectName },
  ...extra,
});

beforeAll(async () => {
  director = (await login(sb.base, DEMO.director)).token;
  teacher = (await login(sb.base, DEMO.teacher)).token;
  librarian = (await login(sb.base, 'library@crestwood.sch.ng')).token;
  const get = async (path: string) => (await as(director)('GET', path)).body;
  session = (await get('/session?limit=100')).sessions.find((s: any) => s.session === '2025/2026');
  const terms = (await get('/term?limit=100')).terms as any[];
  first = terms.find((t) => t.session === '2025/2026' && t.term === '1st');
  second = terms.find((t) => t.session === '2025/2026' && t.term === '2nd');
  other = terms.find((t) => t.session === '2024/2025' && t.term === '1st');
  const groups = (await get('/class?limit=200')).data as any[];
  const classes = groups.flatMap((g) => g.classes);
  cls = classes.find((c) => c.code === 'JSS3' && c.subclass === 'B');
  section = { _id: typeof cls.section === 'object' ? cls.section._id : cls.section };
  subjects = (await get(`/subject?section=${section._id}&limit=200`)).data;
  expect(subjects.length).toBeGreaterThan(3);
});

describe('reading a week', () => {
  it('the demo week: five days of periods with subjects of the section, one version', async () => {
    const r = await as(teacher)('GET', weekQuery(first._id));
    expect(r.status).toBe(200);
    expect(r.body.data).toHaveLength(1);
    const week = r.body.data[0];
    expect(week).toMatchObject({ class: { _id: cls._id }, term: { _id: first._id }, session: { _id: session._id } });
    expect(week.version).toEqual(expect.any(String));
    expect(r.body.version).toBe(week.version);
    const days = new Set(week.timeSlots.map((s: any) => s.dayOfWeek));
    expect([...days]).toEqual(['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday']);
    const names = new Set(subjects.map((s) => s.subjectName));
    for (const s of week.timeSlots) {
      expect(s).toMatchObject({ _id: expect.any(String), startTime: expect.stringMatching(/^\d\d:\d\d$/) });
      expect(names.has(s.subject.subjectName)).toBe(true);
      expect(s.endTime > s.startTime).toBe(true);
    }
  });

  it('a week never saved is an empty list on version "0"; any signed-in staff member may read it', async () => {
    const sessions = (await as(director)('GET', '/session?limit=100')).body.sessions as any[];
    const prev = sessions.find((s) => s.session === '2024/2025');
    const own = await as(librarian)(
      'GET',
      `/timetable/get?session=${prev._id}&term=${other._id}&class=${cls._id}&section=${section._id}`,
    );
    expect(own.status).toBe(200);
    expect(own.body).toMatchObject({ data: [], version: '0' });
  });

  it.each([
    ['no class', (q: string) => q.replace(/&class=[^&]+/, ''), 400, /class is required/],
    [
      'an unknown class',
      (q: string) => q.replace(/class=[^&]+/, 'class=000000000000000000000000'),
      404,
      /Class not found/,
    ],
    [
      'a term of another session',
      (q: string) => q.replace(/term=[^&]+/, `term=${other._id}`),
      400,
      /not a term of the session/,
    ],
    [
      'another section',
      (q: string) => q.replace(/section=[^&]+/, 'section=000000000000000000000000'),
      400,
      /not in that section/,
    ],
  ])('%s: refused', async (_, change, status, message) => {
    const r = await as(director)('GET', change(weekQuery(first._id)));
    expect(r.status).toBe(status);
    expect(r.body.message).toMatch(message);
  });
});

describe('saving a week', () => {
  it('saves the whole week, matches subjects by name, keeps ids sent and gives new ones', async () => {
    const maths = subjects[0].subjectName;
    const english = subjects[1].subjectName;
    const r = await save(teacher, [
      slot('Monday', '08:00', '08:40', maths.toUpperCase(), { _id: 'client-made-1' }),
      slot('Monday', '08:40', '09:20', english),
    ]);
    expect(r.status).toBe(200);
    const week = r.body.data;
    expect(week.timeSlots.map((s: any) => [s._id, s.subject.subjectName])).toEqual([
      ['client-made-1', maths],
      [expect.stringMatching(/^[0-9a-f]{24}$/), english],
    ]);
    const read = (await as(director)('GET', weekQuery(second._id))).body;
    expect(read.data[0].timeSlots).toEqual(week.timeSlots);
    expect(read.version).toBe(week.version);

    // Sent back as it came, less one period: the other is gone, the kept one keeps its id.
    const again = await save(director, [week.timeSlots[1]], { 'If-Match': `"${week.version}"` });
    expect(again.status).toBe(200);
    expect(again.body.data.timeSlots.map((s: any) => s._id)).toEqual([week.timeSlots[1]._id]);
    expect(again.body.data.version).not.toBe(week.version);
  });

  it('a save on an older week is refused with 412 and the week as it stands; "0" once a week exists', async () => {
    const now = (await as(director)('GET', weekQuery(second._id))).body;
    const before = now.data[0];
    const stale = await save(teacher, [], { 'If-Match': '"0"' });
    expect(stale.status).toBe(412);
    expect(stale.body.version).toBe(before.version);
    expect(stale.body.data).toMatchObject({ version: before.version, timeSlots: before.timeSlots });
    expect((await as(director)('GET', weekQuery(second._id))).body.data[0].timeSlots).toEqual(before.timeSlots);
  });

  it.each([
    [
      'ends before it starts',
      [slot('Tuesday', '10:00', '09:00', 'x')],
      /Period 1: Tuesday 10:00 - 09:00 must end after it starts/,
    ],
    ['ends as it starts', [slot('Tuesday', '10:00', '10:00', 'x')], /must end after it starts/],
    [
      'overlaps another of its day',
      [slot('Friday', '09:00', '10:00', 'S0'), slot('Friday', '09:30', '10:30', 'S1')],
      /^Friday: 09:30 - 10:30 \(.+\) overlaps 09:00 - 10:00 \(.+\)\.$/,
    ],
    ['a day that is no school day', [slot('Saturday', '09:00', '10:00', 'S0')], /Period 1: dayOfWeek must be one of/],
    ['a time that is no time', [slot('Monday', '9:00', '10:00', 'S0')], /Period 1: startTime must be a time as HH:MM/],
    [
      'a subject the section does not teach',
      [slot('Monday', '09:00', '10:00', 'Rhymes and Phonics')],
      /Period 1: no subject named "Rhymes and Phonics" in/,
    ],
    ['no subject', [{ dayOfWeek: 'Monday', startTime: '09:00', endTime: '10:00' }], /Period 1: subject is required/],
    [
      'one period twice',
      [slot('Monday', '09:00', '10:00', 'S0', { _id: 'a' }), slot('Monday', '11:00', '12:00', 'S0', { _id: 'a' })],
      /Period 2: this period is listed twice/,
    ],
    ['no list', 'Monday', /timeSlots must be a list/],
  ])('%s: refused by row, nothing saved', async (_, rows, message) => {
    const named = (v: unknown) =>
      Array.isArray(v)
        ? v.map((s) =>
            s.subject?.subjectName === 'S0'
              ? { ...s, subject: { subjectName: subjects[0].subjectName } }
              : s.subject?.subjectName === 'S1'
                ? { ...s, subject: { subjectName: subjects[1].subjectName } }
                : s.subject?.subjectName === 'x'
                  ? { ...s, subject: { subjectName: subjects[2].subjectName } }
                  : s,
          )
        : v;
    const before = (await as(director)('GET', weekQuery(second._id))).body;
    const r = await save(director, named(rows));
    expect(r.status).toBe(400);
    expect(r.body.message).toMatch(message);
    expect((await as(director)('GET', weekQuery(second._id))).body.version).toBe(before.version);
  });

  it('periods that only touch are not an overlap', async () => {
    const r = await save(director, [
      slot('Wednesday', '09:00', '10:00', subjects[0].subjectName),
      slot('Wednesday', '10:00', '11:00', subjects[1].subjectName),
    ]);
    expect(r.status).toBe(200);
  });

  it('staff outside the timetable keepers are refused', async () => {
    const r = await save(librarian, []);
    expect(r.status).toBe(403);
  });
});
