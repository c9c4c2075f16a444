import { describe, expect, it } from 'vitest';
import {
  classInSection,
  daySlots,
  draftProblem,
  OtherWeekError,
  queuedWeek,
  weekOf,
  type TimeSlot,
  type WeekChoice,
} from './rules';

const choice: WeekChoice = { sectionId: 'sec', classId: 'c1', sessionId: 's1', termId: 't1' };
const slot = (dayOfWeek: TimeSlot['dayOfWeek'], startTime: string, endTime: string, subjectName: string): TimeSlot => ({
  dayOfWeek,
  startTime,
  endTime,
  subject: { subjectName },
});

describe('the week an answer holds', () => {
  it.each([
    ['another class', { class: { _id: 'c2' } }],
    ['another term', { term: 't2' }],
    ['another session', { session: { _id: 's9' } }],
  ])("an answer naming %s is never taken for this week's", (_, names) => {
    expect(() =>
      weekOf({ data: [{ ...names, timeSlots: [slot('Monday', '08:00', '09:00', 'Maths')] }] }, choice),
    ).toThrow(OtherWeekError);
  });

  it('no timetable yet is an empty week on the version the server gives; periods keep their fields', () => {
    expect(weekOf({ data: [], version: '0' }, choice)).toEqual({ key: 's1|t1|c1|sec', slots: [], version: '0' });
    const raw = {
      _id: 'p1',
      dayOfWeek: 'Friday',
      startTime: '10:00',
      endTime: '10:40',
      subject: { _id: 'm' },
      room: 'Lab',
    };
    const week = weekOf({ data: [{ class: 'c1', version: 'v3', timeSlots: [raw, { dayOfWeek: 'Sunday' }] }] }, choice);
    expect(week.slots).toEqual([raw]);
    expect(week.version).toBe('v3');
  });
});

describe('choices', () => {
  const classes = [
    { _id: 'a', section: { _id: 'sec' } },
    { _id: 'b', section: 'sec' },
    { _id: 'c', section: { _id: 'other' } },
  ];
  it.each([
    ['the chosen class of the section stays', 'sec', 'a', 'a'],
    ['a class whose section is only an identifier is not of the section', 'sec', 'b', 'a'],
    ["another section's class gives way to the section's first", 'other', 'a', 'c'],
    ['no section chosen: any class', '', 'b', 'b'],
  ])('%s', (_, section, picked, expected) => {
    expect(classInSection(classes, section, picked)).toBe(expected);
  });
});

describe('periods', () => {
  const week = [slot('Monday', '09:00', '09:40', 'English'), slot('Monday', '08:00', '08:40', 'Maths')];
  it.each([
    ['ends before it starts', slot('Monday', '11:00', '10:00', 'Art'), /must end after it starts/],
    ['ends as it starts', slot('Monday', '11:00', '11:00', 'Art'), /must end after it starts/],
    [
      'overlaps the start of another',
      slot('Monday', '08:50', '09:10', 'Art'),
      /overlaps English \(09:00 - 09:40\) on Monday/,
    ],
    ['lies inside another', slot('Monday', '08:10', '08:20', 'Art'), /overlaps Maths \(08:00 - 08:40\)/],
    ['has no subject', slot('Monday', '12:00', '13:00', ' '), /Choose a subject/],
    ['touches both neighbours', slot('Monday', '08:40', '09:00', 'Art'), null],
    ['overlaps only on another day', slot('Tuesday', '08:30', '09:10', 'Art'), null],
  ])('a period that %s', (_, s, problem) => {
    const draft = { day: s.dayOfWeek, startTime: s.startTime, endTime: s.endTime, subjectName: s.subject.subjectName };
    const found = draftProblem(draft, week);
    if (problem === null) expect(found).toBeNull();
    else expect(found).toMatch(problem);
  });

  it('a day lists its periods by start time; equal starts keep the order they were added in', () => {
    const twins = [...week, slot('Monday', '08:00', '08:40', 'Art'), slot('Tuesday', '07:00', '08:00', 'PE')];
    expect(daySlots(twins, 'Monday').map((s) => s.subject.subjectName)).toEqual(['Maths', 'Art', 'English']);
  });

  it("queued saves are laid over the week as loaded: their periods added and removed, a colleague's kept in view", () => {
    const [a, b, c, n] = ['a', 'b', 'c', 'n'].map((id, k) => ({
      ...slot('Friday', `1${k}:00`, `1${k}:30`, id),
      _id: id,
    }));
    const save = (term: string, timeSlots: TimeSlot[], state: 'waiting' | 'refused') => ({
      localId: `${term}${state}`,
      operation: 'UPDATE' as const,
      method: 'POST' as const,
      path: '/timetable/manage',
      payload: { class: 'c1', session: 's1', term, section: 'sec', timeSlots },
      entityId: 'c1:s1:' + term,
      base: { version: 'v1', rows: { list: 'timeSlots', key: '_id', whole: true, rows: { a: {}, b: {} } } },
      state,
      reason: undefined,
    });
    // Based on a and b: a removed, n added; the week read since also holds a colleague's c.
    const q = queuedWeek([save('t1', [b, n], 'waiting'), save('t2', [], 'waiting')], choice, [a, b, c]);
    expect(q?.slots.map((s) => s._id)).toEqual(['b', 'c', 'n']);
    expect(q?.state).toBe('waiting');
    // Read from this computer's copy, older than a save merged since with the server's week: the
    // save's periods show (a fresh read that lacks one means a colleague removed it).
    const merged = {
      ...save('t1', [b, c], 'waiting'),
      base: { version: 'v2', rows: { list: 'timeSlots', key: '_id', whole: true, rows: { b: {}, c: {} } } },
    };
    expect(queuedWeek([merged], choice, [b], true)?.slots.map((s) => s._id)).toEqual(['b', 'c']);
    expect(queuedWeek([merged], choice, [b], false)?.slots.map((s) => s._id)).toEqual(['b']);
    // A refused save changes nothing on the grid (the footer offers retry and discard).
    expect(queuedWeek([save('t1', [], 'refused')], choice, [a, b])).toBeNull();
    expect(queuedWeek([save('t2', [], 'waiting')], choice, [a])).toBeNull();
    // Made one after the other on the same old copy: n added by the first, removed by the second.
    const again = queuedWeek([save('t1', [b, n], 'waiting'), save('t1', [b], 'waiting')], choice, [a, b]);
    expect(again?.slots.map((s) => s._id)).toEqual(['b']);
  });
});
