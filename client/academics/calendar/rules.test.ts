// The calendar's rules: one day rule for the list, the form and the same-day test, under a desktop
// time zone west of UTC (where reading a stored day as a local time moves it to the day before);
// the form's checks; queued writes laid over the list.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mergeStale } from '../../core/mutationQueue';
import type { PendingWrite } from '../../workspace/kit';
import { categoryLabel, checkForm, dateText, emptyForm, eventDay, formOf, withPending, writes } from './rules';

const zone = process.env.TZ;
beforeAll(() => {
  process.env.TZ = 'America/Los_Angeles';
});
afterAll(() => {
  process.env.TZ = zone;
});

describe('the day of an event', () => {
  it('is the day stored, never shifted by the desktop time zone', () => {
    // The fault this guards against: the stored day read as a time and shown locally.
    expect(new Date('2025-10-23T00:00:00.000Z').getDate()).toBe(22);
    for (const stored of ['2025-10-23', '2025-10-23T00:00:00.000Z', '2025-10-23T23:30:00+01:00'])
      expect(eventDay(stored)).toBe('2025-10-23');
    expect(eventDay(Date.UTC(2025, 9, 23, 1))).toBe('2025-10-23');
    expect([eventDay(null), eventDay(''), eventDay('soon')]).toEqual(['', '', '']);
  });

  it.each([
    [{ startDate: '2025-10-23T00:00:00.000Z', endDate: null }, 'Thu, 23 Oct 2025'],
    [{ startDate: '2025-10-23', endDate: '2025-10-23T00:00:00.000Z' }, 'Thu, 23 Oct 2025'],
    [{ startDate: '2025-10-23', endDate: '2025-10-27' }, 'Thu, 23 Oct 2025 – Mon, 27 Oct 2025'],
  ])('the list shows %j as "%s"', (dates, text) => {
    expect(dateText({ _id: 'e', ...dates })).toBe(text);
  });

  it('the form opens on the same days the list shows', () => {
    const form = formOf({
      _id: 'e',
      title: 'Mid-term break',
      category: 'picnic',
      startDate: '2025-10-23T00:00:00.000Z',
      endDate: '2025-10-27T00:00:00.000Z',
    });
    expect(form).toMatchObject({ startDate: '2025-10-23', endDate: '2025-10-27', category: 'event' });
    expect(categoryLabel('picnic')).toBe('picnic');
    expect(categoryLabel('exam')).toBe('Exams / tests');
  });
});

describe('the form', () => {
  const form = { ...emptyForm(), title: '  Mid-term break ', startDate: '2025-10-23', description: ' No lessons ' };
  it.each([
    [{ title: '   ' }, 'Title and start date are required.'],
    [{ startDate: '' }, 'Title and start date are required.'],
    [{ endDate: '2025-10-22' }, 'The end date must be on or after the start date.'],
  ])('refuses %j', (change, message) => {
    expect(checkForm({ ...form, ...change })).toEqual({ ok: false, message });
  });

  it('sends trimmed texts, an end on the start day, and a cleared end as null', () => {
    expect(checkForm({ ...form, endDate: '2025-10-23' })).toEqual({
      ok: true,
      body: {
        title: 'Mid-term break',
        description: 'No lessons',
        category: 'event',
        startDate: '2025-10-23',
        endDate: '2025-10-23',
      },
    });
    const cleared = checkForm({ ...form, endDate: '' });
    expect(cleared.ok && cleared.body.endDate).toBeNull();
  });

  it('an edit carries the version and the values it was based on', () => {
    const event = { _id: 'e1', title: 'PTA', category: 'meeting', startDate: '2025-09-27', updatedAt: 'v1' };
    const checked = checkForm({ ...formOf(event), title: 'PTA meeting' });
    if (!checked.ok) throw new Error(checked.message);
    const meta = writes.update(event, checked.body);
    expect(meta).toMatchObject({ method: 'PUT', path: '/calendar/e1', base: { version: 'v1' } });
    expect(meta.base?.fields?.title.value).toBe('PTA');
    expect(meta.base?.fields?.startDate.value).toBe('2025-09-27');
  });
});

describe('queued writes in the list', () => {
  const pending = (method: string, path: string, payload?: unknown, state: 'waiting' | 'refused' = 'waiting') =>
    ({ localId: `q-${method}`, operation: 'X', method, path, payload, state }) as unknown as PendingWrite;
  it('shows an addition, an edit and a deletion in place, each marked', () => {
    const events = [
      { _id: 'a', title: 'Sports day', startDate: '2025-11-14' },
      { _id: 'b', title: 'Carols', startDate: '2025-12-11' },
    ];
    const shown = withPending(events, [
      pending('POST', '/calendar', { title: 'Open day', startDate: '2026-01-24' }),
      pending('PUT', '/calendar/a', { title: 'Inter-house sports' }),
      pending('DELETE', '/calendar/b', undefined, 'refused'),
      pending('PUT', '/inventory/a', { title: 'Not an event' }),
    ]);
    expect(shown.map((s) => [s.event.title, s.pending, !!s.deleting, !!s.added])).toEqual([
      ['Inter-house sports', 'waiting', false, false],
      ['Carols', 'refused', true, false],
      ['Open day', 'waiting', false, true],
    ]);
    expect(events[0].title).toBe('Sports day');
  });

  it("lays a held edit over a fresher read with only the fields it changed, never a colleague's later change undone", () => {
    // Edited offline (the title) while a colleague renamed it too: the replay is held on the title.
    // The colleague then changes the details; the held edit's details are the copy it was merged
    // with, and shown (so sent by the next edit, on the newest version) they would undo that change.
    const event = {
      _id: 'e',
      title: 'Sports day',
      description: 'Bring water',
      category: 'event',
      startDate: '2025-11-14',
      endDate: null,
      updatedAt: 'v0',
    };
    const checked = checkForm({ ...formOf(event), title: 'Inter-house sports' });
    if (!checked.ok) throw new Error(checked.message);
    const meta = writes.update(event, checked.body);
    const queued = { ...pending('PUT', meta.path, meta.payload), base: meta.base };
    expect(withPending([event], [queued])[0].event.title).toBe('Inter-house sports');
    const held = mergeStale(
      { path: meta.path, payload: meta.payload, base: meta.base! },
      { ...event, title: 'Sports gala', updatedAt: 'v1' },
      'v1',
    );
    expect(held.clashes.map((c) => c.field)).toEqual(['title']);
    const entry = { ...queued, state: 'refused' as const, payload: held.payload, base: held.base };
    const fresher = { ...event, title: 'Sports gala', description: 'Bring water and hats', updatedAt: 'v2' };
    const [shown] = withPending([fresher], [entry]);
    expect(shown.event).toMatchObject({
      title: 'Inter-house sports',
      description: 'Bring water and hats',
      updatedAt: 'v2',
    });
    expect(shown.pending).toBe('refused');
  });
});
