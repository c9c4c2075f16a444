// The school calendar: heads and admin officers add, edit and delete events; each day is kept as
// the calendar day sent; an edit based on an older version of the event is refused with 412.
import { beforeAll, describe, expect, inject, it } from 'vitest';
import { call, DEMO, login } from './harness';

const sb = inject('sandbox');
let director = '';
let teacher = '';
const as =
  (token: string) =>
  (method: string, path: string, body?: unknown, headers: Record<string, string> = {}) =>
    call(sb.base, method, path, { token, body, headers });
const event = (over: Record<string, unknown> = {}) => ({
  title: 'Science fair',
  description: 'Projects in the hall.',
  category: 'event',
  startDate: '2026-02-12',
  endDate: null,
  ...over,
});

beforeAll(async () => {
  director = (await login(sb.base, DEMO.director)).token;
  teacher = (await login(sb.base, DEMO.teacher)).token;
});

describe('the calendar', () => {
  it('lists a term of demo events by start day, each day as a plain calendar day', async () => {
    const list = (await as(teacher)('GET', '/calendar')).body.data as any[];
    expect(list.length).toBeGreaterThanOrEqual(16);
    const starts = list.map((e) => e.startDate as string);
    expect(starts).toEqual([...starts].sort());
    expect(list.every((e) => /^\d{4}-\d{2}-\d{2}$/.test(e.startDate))).toBe(true);
    expect(list.find((e) => e.title === 'Mid-term break')).toMatchObject({
      category: 'holiday',
      startDate: '2025-10-23',
      endDate: '2025-10-27',
    });
  });

  it('adds, edits and deletes an event; a one-day event ends on its start day', async () => {
    const made = await as(director)('POST', '/calendar', event({ endDate: '2026-02-12' }));
    expect(made.status).toBe(200);
    const id = made.body.data._id as string;
    expect(made.body.data).toMatchObject({ startDate: '2026-02-12', endDate: '2026-02-12', category: 'event' });
    const edited = await as(director)(
      'PUT',
      `/calendar/${id}`,
      event({ title: 'Science and arts fair', endDate: null }),
    );
    expect(edited.status).toBe(200);
    const listed = ((await as(director)('GET', '/calendar')).body.data as any[]).find((e) => e._id === id);
    expect(listed).toMatchObject({ title: 'Science and arts fair', endDate: null });
    expect((await as(director)('DELETE', `/calendar/${id}`)).status).toBe(200);
    expect(((await as(director)('GET', '/calendar')).body.data as any[]).some((e) => e._id === id)).toBe(false);
    expect((await as(director)('DELETE', `/calendar/${id}`)).status).toBe(404);
  });

  it.each([
    [{ title: '   ' }, 'title is required.'],
    [{ title: 'x'.repeat(121) }, 'title'],
    [{ description: 'x'.repeat(501) }, 'description'],
    [{ category: 'party' }, 'category must be one of holiday, exam, meeting, event, other.'],
    [{ startDate: '' }, 'startDate is required.'],
    [{ startDate: '2026-02-30' }, 'startDate must be a day as YYYY-MM-DD.'],
    [{ startDate: '2026-02-12T00:00:00Z' }, 'startDate'],
    [{ endDate: '2026-02-11' }, 'endDate must be on or after startDate.'],
    [{ title: 7 }, 'title'],
  ])('refuses %j', async (over, message) => {
    const r = await as(director)('POST', '/calendar', event(over));
    expect(r.status).toBe(400);
    expect(r.body.message).toContain(message);
  });

  it('is kept by heads and admin officers only', async () => {
    expect((await as(teacher)('POST', '/calendar', event())).status).toBe(403);
  });

  it('refuses an edit based on an older version with 412 and the event as it stands', async () => {
    const made = (await as(director)('POST', '/calendar', event({ title: 'PTA meeting' }))).body.data;
    const first = await as(director)('PUT', `/calendar/${made._id}`, event({ title: 'PTA meeting (hall)' }), {
      'If-Match': `"${made.updatedAt}"`,
    });
    expect(first.status).toBe(200);
    const stale = await as(director)('PUT', `/calendar/${made._id}`, event({ title: 'PTA meeting (field)' }), {
      'If-Match': `"${made.updatedAt}"`,
    });
    expect(stale.status).toBe(412);
    expect(stale.body.data).toMatchObject({ _id: made._id, title: 'PTA meeting (hall)' });
    expect(stale.body.version).toBe(first.body.data.updatedAt);
  });
});
