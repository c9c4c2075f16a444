import { describe, expect, it } from 'vitest';
import { clashValueText, mergeStale } from '../../core/mutationQueue';
import {
  countMarks,
  defaultPeriod,
  drawRegister,
  linesOf,
  queuedMarks,
  registerBase,
  saveBody,
  statusLine,
  todayUtc,
  unmarkedCount,
  type RegisterLine,
} from './rules';
import { attendanceReducer, initialAttendanceState, shownMarks } from './state';

const line = (id: string, status?: RegisterLine['status']): RegisterLine => ({
  studentId: id,
  name: `Pupil ${id}`,
  registrationNumber: `REG/${id}`,
  ...(status ? { status } : {}),
});

describe('the register drawn up from the kept student list', () => {
  it('takes the active students of the class, in the list order, whatever shape the list was kept in', () => {
    const kept = [
      { _id: 'a', firstName: 'Ada', middleName: '', lastName: 'Obi', class: { _id: 'c1' }, status: 'active' },
      { _id: 'b', firstName: 'Bola', lastName: 'Ade', class: 'c1', status: 'inactive' },
      { _id: 'c', firstName: 'Chika', lastName: 'Eze', class: { _id: 'c2' }, status: 'active' },
      {
        _id: 'd',
        firstName: 'Dayo',
        middleName: 'T',
        lastName: 'Ojo',
        enrollments: [
          { class: 'c2', status: 'completed' },
          { class: { _id: 'c1' }, status: 'active' },
        ],
      },
      { _id: 'e', firstName: 'Efe', lastName: 'Uche', enrollments: [{ class: 'c1', status: 'withdrawn' }] },
    ];
    expect(drawRegister(kept, 'c1')).toEqual([
      { studentId: 'a', name: 'Ada Obi', registrationNumber: '' },
      { studentId: 'd', name: 'Dayo T Ojo', registrationNumber: '' },
    ]);
  });

  it('is never cut at one page: a class spread through 1,200 kept students is all there', () => {
    const kept = Array.from({ length: 1200 }, (_, i) => ({
      _id: `s${i}`,
      firstName: 'P',
      lastName: `${i}`,
      class: i % 20 === 0 ? 'big' : 'other',
      status: 'active',
    }));
    expect(drawRegister(kept, 'big')).toHaveLength(60);
  });
});

describe('a register answer', () => {
  const answer = { class: { _id: 'c1' }, date: '2026-03-02', taken: true, students: [line('a', 'late'), line('b')] };
  it.each([
    ['another class', 'c2', '2026-03-02'],
    ['another day', 'c1', '2026-03-03'],
  ])('for %s is not this register', (_, classId, date) => {
    expect(linesOf(answer, classId, date)).toBeNull();
  });
  it('keeps the saved marks and leaves unmarked students unmarked', () => {
    expect(
      linesOf({ ...answer, students: [line('a', 'late'), { ...line('b'), status: 'sick' }] }, 'c1', '2026-03-02'),
    ).toEqual([line('a', 'late'), line('b')]);
  });
});

describe('counting and saving', () => {
  const lines = [line('a'), line('b'), line('c'), line('d')];
  it('counts the marks and the students left', () => {
    const marks = { a: 'present', b: 'late', c: 'present' } as const;
    expect(statusLine(false, countMarks(lines, marks))).toBe(
      'Register not taken yet for this day. · 2 present · 1 late · 0 absent · 0 excused',
    );
    expect(unmarkedCount(lines, marks)).toBe(1);
  });
  it('sends one record per line in register order', () => {
    const marks = { d: 'absent', a: 'present', c: 'excused', b: 'late' } as const;
    expect(saveBody('c1', '2026-03-02', lines, marks)).toEqual({
      classId: 'c1',
      date: '2026-03-02',
      records: [
        { studentId: 'a', status: 'present' },
        { studentId: 'b', status: 'late' },
        { studentId: 'c', status: 'excused' },
        { studentId: 'd', status: 'absent' },
      ],
    });
  });
});

describe('a save merged with a colleague register taken meanwhile', () => {
  const server = (marks: Record<string, string | undefined>) => ({
    students: Object.entries(marks).map(([id, status]) => (status ? line(id, status as never) : line(id))),
  });
  const send = (shown: RegisterLine[], version: string | undefined, marks: Record<string, string>) => {
    const body = saveBody('c1', '2026-03-02', shown, marks as never);
    return { path: '/attendance/register', payload: body, base: registerBase(version, shown, 'c1', '2026-03-02') };
  };
  const sentMarks = (payload: unknown) =>
    Object.fromEntries(
      (payload as { records: { studentId: string; status: string }[] }).records.map((r) => [r.studentId, r.status]),
    );

  it('an online register: students this teacher left as they were take the colleague marks', () => {
    const shown = [line('a', 'present'), line('b', 'present'), line('c')];
    const write = send(shown, 'v1', { a: 'present', b: 'absent', c: 'late' });
    const merged = mergeStale(write, server({ a: 'late', b: 'present', c: undefined }), 'v2');
    expect(merged.clashes).toEqual([]);
    expect(sentMarks(merged.payload)).toEqual({ a: 'late', b: 'absent', c: 'late' });
    expect(merged.base.version).toBe('v2');
  });

  it('a register drawn up offline is based on "never taken": a different mark is a clash named by the student, never an overwrite', () => {
    const shown = [line('a'), line('b'), line('c')];
    const write = send(shown, undefined, { a: 'present', b: 'present', c: 'present' });
    expect(write.base.version).toBe('0');
    const merged = mergeStale(write, server({ a: 'present', b: 'absent', c: undefined }), 'v1');
    expect(merged.clashes).toMatchObject([
      { field: 'status', label: 'Attendance', row: 'b', rowName: 'Pupil b', yours: 'present', server: 'absent' },
    ]);
    // The clash panel shows the marks as the register words them.
    const [clash] = merged.clashes;
    expect([clashValueText(clash, clash.yours), clashValueText(clash, clash.server)]).toEqual(['Present', 'Absent']);
  });
});

describe('queued registers shown in place', () => {
  const pending = (classId: string, date: string, records: object[], state: 'waiting' | 'refused' = 'waiting') => ({
    localId: Math.random().toString(),
    operation: 'RECORD' as const,
    method: 'PUT' as const,
    path: '/attendance/register',
    payload: { classId, date, records },
    entityId: undefined,
    state,
    reason: undefined,
  });
  it('lays the newest queued marks of this class and day over the register, and only those', () => {
    const queued = queuedMarks(
      [
        pending('c1', '2026-03-02', [{ studentId: 'a', status: 'late' }]),
        pending('c2', '2026-03-02', [{ studentId: 'b', status: 'absent' }]),
        pending('c1', '2026-03-01', [{ studentId: 'a', status: 'absent' }]),
        pending('c1', '2026-03-02', [{ studentId: 'a', status: 'present' }], 'refused'),
      ],
      'c1',
      '2026-03-02',
    );
    expect(queued).toEqual({ marks: { a: 'present' }, state: 'refused' });
    expect(queuedMarks([], 'c1', '2026-03-02')).toBeNull();
  });

  it("lays a held register over a fresher read with only the marks it changed, never the others' old marks", () => {
    // Drawn up offline and taken (a absent, b present) while a colleague took it online (a excused,
    // b present): the replay is held on the clash of a. Its b is the colleague's mark, so a later
    // save of b (excused, applied) must not be shown, and so sent again, as the old present.
    const drawn = [line('a'), line('b')];
    const write = {
      path: '/attendance/register',
      payload: saveBody('c1', '2026-03-02', drawn, { a: 'absent', b: 'present' }),
      base: registerBase(undefined, drawn, 'c1', '2026-03-02'),
    };
    const queued = { ...pending('c1', '2026-03-02', []), payload: write.payload, base: write.base };
    // Queued and not yet sent: every mark it sends is the teacher's.
    expect(queuedMarks([queued], 'c1', '2026-03-02')?.marks).toEqual({ a: 'absent', b: 'present' });
    const held = mergeStale(write, { students: [line('a', 'excused'), line('b', 'present')] }, 'v1');
    expect(held.clashes.map((c) => c.row)).toEqual(['a']);
    const entry = { ...queued, state: 'refused' as const, payload: held.payload, base: held.base };
    expect(queuedMarks([entry], 'c1', '2026-03-02')).toEqual({ marks: { a: 'absent' }, state: 'refused' });
    // Read as the clash left it, a stays the teacher's; marked again since, the newer mark shows.
    expect(queuedMarks([entry], 'c1', '2026-03-02', { a: 'excused', b: 'excused' })?.marks).toEqual({ a: 'absent' });
    expect(queuedMarks([entry], 'c1', '2026-03-02', { a: 'late', b: 'excused' })?.marks).toEqual({});
  });

  it("lays a refused register's marks only where the register read still holds what it was based on", () => {
    // Refused on replay (not a clash: its base is the register it was made on). Since then a
    // colleague marked b late; a and c are as the save found them.
    const shown = [line('a', 'present'), line('b', 'present'), line('c')];
    const payload = saveBody('c1', '2026-03-02', shown, { a: 'absent', b: 'absent', c: 'present' });
    const refused = {
      ...pending('c1', '2026-03-02', []),
      payload,
      base: registerBase('v1', shown, 'c1', '2026-03-02'),
      state: 'refused' as const,
    };
    expect(queuedMarks([refused], 'c1', '2026-03-02', { a: 'present', b: 'late' })).toEqual({
      marks: { a: 'absent', c: 'present' },
      state: 'refused',
    });
    // Still waiting, it is sent and merged first: every change shows.
    expect(
      queuedMarks([{ ...refused, state: 'waiting' }], 'c1', '2026-03-02', { a: 'present', b: 'late' })?.marks,
    ).toEqual({ a: 'absent', b: 'absent', c: 'present' });
  });
});

describe('dates', () => {
  it('today is the UTC date, near midnight too', () => {
    expect(todayUtc(new Date('2026-03-02T23:30:00-05:00'))).toBe('2026-03-03');
    expect(defaultPeriod(new Date('2026-03-31T10:00:00Z'))).toEqual({ from: '2026-03-02', to: '2026-03-31' });
  });

  it('the date field allows no day after today, an emptied field is today, From never passes To', () => {
    const today = '2026-03-10';
    let s = initialAttendanceState(new Date('2026-03-10T08:00:00Z'));
    s = attendanceReducer(s, { type: 'date', value: '2026-03-12', today });
    expect(s.date).toBe(today);
    s = attendanceReducer(s, { type: 'date', value: '2026-03-01', today });
    s = attendanceReducer(s, { type: 'date', value: '', today });
    expect(s.date).toBe(today);
    s = attendanceReducer(s, { type: 'from', value: '2026-03-20' });
    expect(s.from).toBe(s.to);
    s = attendanceReducer(s, { type: 'from', value: '' });
    expect(s.from).toBe(s.to);
    s = attendanceReducer(s, { type: 'to', value: '2026-02-01', today });
    expect(s.to).toBe(s.from);
  });

  it.each([
    [{ classId: 'c1', date: '2026-03-02' }, 'c1', '2026-03-02'],
    [{ classId: 'c1', date: '2026-04-01' }, 'c1', '2026-03-10'],
    [{ classId: 7, date: 'soon' }, '', '2026-03-10'],
  ])('a tab naming %j opens on class "%s", %s', (opened, classId, date) => {
    const s = initialAttendanceState(new Date('2026-03-10T08:00:00Z'), opened);
    expect([s.classId, s.date]).toEqual([classId, date]);
  });

  it('marks set on one day are dropped when the day changes; Mark all present replaces every mark', () => {
    const key = 'c1|2026-03-10';
    const lines = [line('a'), line('b')];
    let s = initialAttendanceState(new Date('2026-03-10T08:00:00Z'));
    s = attendanceReducer(s, { type: 'mark', key, studentId: 'a', status: 'late' });
    expect(shownMarks(s, key, { b: 'absent' })).toEqual({ a: 'late', b: 'absent' });
    s = attendanceReducer(s, { type: 'allPresent', key, lines });
    expect(shownMarks(s, key, { b: 'absent' })).toEqual({ a: 'present', b: 'present' });
    s = attendanceReducer(s, { type: 'date', value: '2026-03-09', today: '2026-03-10' });
    expect(shownMarks(s, 'c1|2026-03-09', {})).toEqual({});
  });
});
