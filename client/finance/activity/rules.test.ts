import { describe, expect, it } from 'vitest';
import {
  groupByDay,
  matchesSearch,
  moduleBadge,
  pageParams,
  pickLogPage,
  staffName,
  type ActivityLogEntry,
} from './rules';

const entry = (extra: Partial<ActivityLogEntry> = {}): ActivityLogEntry => ({
  _id: 'e1',
  module: 'fees',
  action: 'Payment recorded',
  details: 'Ngozi Okafor recorded a school-fees payment',
  status: 'success',
  createdAt: '2026-01-05T09:30:00.000Z',
  userId: { firstName: 'Chukwuemeka', otherName: 'Ifeanyi', surname: 'Balogun', staffType: 'finance-officer' },
  ...extra,
});

describe('the search over the page received', () => {
  it.each([
    ['the action', 'payment REC', true],
    ['the details', 'A PAYMENT', true],
    ['the surname', 'balogun', true],
    ['the first name', 'chukwuemeka', true],
    ['the other name', 'ifeanyi', true],
    ['first name and surname', 'Chukwuemeka Balogun', true],
    ['the whole name with the other name', 'chukwuemeka ifeanyi balogun', true],
    ['surname first', 'Balogun Chukwuemeka', true],
    ['extra blanks', '  chukwuemeka   balogun ', true],
    ['someone else', 'Adebayo Balogun', false],
    ['the module key', 'fees', false],
  ])('finds by %s (%j)', (_, text, found) => {
    expect(matchesSearch(entry({ details: 'recorded a payment' }), text)).toBe(found);
  });

  it('keeps everything for an empty search, and an entry without a staff record by its texts', () => {
    expect(matchesSearch(entry({ userId: null }), '   ')).toBe(true);
    expect(matchesSearch(entry({ userId: 'an-id' }), 'balogun')).toBe(false);
  });
});

describe('an entry', () => {
  it.each([
    ['result', 'Results', 'indigo'],
    ['EXAM', 'Results', 'indigo'],
    ['school_fees_payment', 'Finance', 'green'],
    ['expense', 'Finance', 'green'],
    ['student', 'Students', 'blue'],
    ['exam_settings', 'Settings', 'purple'],
    ['auth', 'Authentication', 'grey'],
    ['class', 'Class', 'grey'],
    ['school_calendar', 'School Calendar', 'grey'],
  ])('of module %s shows the badge %s', (module, label, tone) => {
    expect(moduleBadge(module)).toEqual({ label, tone });
  });

  it('without a staff record is "Staff"', () => {
    expect(staffName(entry({ userId: null }))).toBe('Staff');
    expect(staffName(entry({ userId: { surname: 'Obi' } }))).toBe('Staff Obi');
    expect(staffName(entry())).toBe('Chukwuemeka Balogun');
  });

  it('pages are asked with a module and status only when chosen, and read whole', () => {
    expect(pageParams(1, 10, { module: 'all', status: 'all' })).toEqual({ page: 1, limit: 10 });
    expect(pageParams(1, 10, { module: 'fees', status: 'failed' })).toEqual({
      page: 1,
      limit: 10,
      module: 'fees',
      status: 'failed',
    });
    expect(pickLogPage({ data: { activities: [entry()], totalActivities: 913 } })).toMatchObject({ total: 913 });
    expect(pickLogPage({ data: {} })).toEqual({ items: [], total: 0 });
  });
});

describe('grouping by day', () => {
  const now = new Date(2026, 0, 7, 15, 0);
  const at = (d: number, h: number, m = 0) => new Date(2026, 0, d, h, m).toISOString();

  it('heads today, yesterday and older days, groups in the order of their first entry', () => {
    const groups = groupByDay(
      [
        entry({ _id: 'a', createdAt: at(7, 0, 1) }),
        entry({ _id: 'b', createdAt: at(6, 23, 59) }),
        entry({ _id: 'c', createdAt: at(5, 12) }),
        entry({ _id: 'd', createdAt: at(7, 9) }),
      ],
      now,
    );
    expect(groups.map((g) => [g.heading, g.entries.map((e) => e._id)])).toEqual([
      ['Today', ['a', 'd']],
      ['Yesterday', ['b']],
      ['Mon Jan 05 2026', ['c']],
    ]);
  });
});
