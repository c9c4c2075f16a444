import { describe, expect, it } from 'vitest';
import type { PendingWrite } from '../../workspace/kit';
import {
  attachmentAddress,
  badgeOf,
  filterNotices,
  mayManage,
  NO_FILTERS,
  pickNotices,
  publishAudiences,
  publishBody,
  targetClassName,
  TEXTS,
  unreadCount,
  withPending,
  writes,
  type Notice,
} from './rules';

const head = { staffType: 'principal' };
const teacher = { staffType: 'teacher' };
const bursar = { staffType: 'finance-officer' };

const notices: Notice[] = [
  { _id: 'a', header: 'Sports day', message: 'Friday', notificationType: 'school-to-both' },
  { _id: 'b', header: 'PTA', message: 'Saturday meeting', notificationType: 'school-to-all' },
  { _id: 'c', header: 'Homework', message: 'Page 58', notificationType: 'teacher-to-students', targetClass: 'cls1' },
  { _id: 'd', header: 'Maintenance', message: 'Portal down', notificationType: 'admin-to-schools' },
  { _id: 'e', header: 'Staff meeting', message: 'In the staff room', notificationType: 'school-to-teachers' },
];

describe('audiences and who may do what', () => {
  it.each<[string, string, string]>([
    ['school-to-students', 'Students', 'blue'],
    ['school-to-teachers', 'Teachers', 'purple'],
    ['school-to-both', 'Whole School', 'indigo'],
    ['school-to-all', 'Whole School', 'indigo'],
    ['teacher-to-students', 'Class Broadcast', 'teal'],
    ['admin-to-schools', 'General', 'grey'],
    ['something-new', 'General', 'grey'],
  ])('%s reads "%s"', (type, label, tone) => {
    expect(badgeOf(type)).toEqual({ label, tone });
  });

  it('a teacher publishes class broadcasts only and manages every class broadcast and nothing else', () => {
    expect(publishAudiences(false).map(([v]) => v)).toEqual(['teacher-to-students']);
    expect(publishAudiences(true).map(([, l]) => l)).toEqual([
      'Whole School (Students & Staff)',
      'Students Only',
      'Teachers & Staff Only',
      'Class Specific Broadcast',
    ]);
    const managed = (user: object) => notices.filter((n) => mayManage(user, n)).map((n) => n._id);
    expect(managed(teacher)).toEqual(['c']);
    expect(managed(head)).toEqual(['a', 'b', 'c', 'e']);
    expect(managed({ staffType: 'teacher', isUniversalDirector: true })).toEqual(['a', 'b', 'c', 'e']);
    expect(managed(bursar)).toEqual([]);
    expect(managed({ staffType: 'director' })).not.toContain('d');
  });
});

describe('the list', () => {
  it('keeps exactly the chosen audience: a school-to-all notice is not "Whole School"', () => {
    const kept = (audience: string) => filterNotices(notices, { ...NO_FILTERS, audience }, new Set()).map((n) => n._id);
    expect(kept('school-to-both')).toEqual(['a']);
    expect(kept('ALL')).toHaveLength(5);
    expect(badgeOf(notices[1].notificationType).label).toBe('Whole School');
  });

  it('searches headline and message in any case, and the unread filter leaves the count alone', () => {
    const read = new Set(['a', 'c']);
    expect(filterNotices(notices, { ...NO_FILTERS, search: 'MEETING' }, read).map((n) => n._id)).toEqual(['b', 'e']);
    const unreadOnly = filterNotices(notices, { ...NO_FILTERS, read: 'unread', search: 'meeting' }, read);
    expect(unreadOnly.map((n) => n._id)).toEqual(['b', 'e']);
    expect(unreadCount(notices, read)).toBe(3);
  });

  it('shows a class only from a class record, and opens only web addresses', () => {
    expect(targetClassName(notices[2])).toBe('');
    expect(targetClassName({ _id: 'x', targetClass: { _id: 'cls1', className: 'JSS1 A' } })).toBe('JSS1 A');
    expect(attachmentAddress({ _id: 'x', fileUrl: 'javascript:alert(document.cookie)' })).toBeNull();
    expect(attachmentAddress({ _id: 'x', fileUrl: 'file:///home/bursar/salaries.xlsx' })).toBeNull();
    expect(attachmentAddress({ _id: 'x', fileUrl: 'https://files.example.org/a.pdf' })).toBe(
      'https://files.example.org/a.pdf',
    );
  });

  it('reads data.notifications, else nothing', () => {
    expect(pickNotices({ data: { notifications: [notices[0], { header: 'no id' }] } })).toEqual([notices[0]]);
    expect(pickNotices({ data: [] })).toEqual([]);
    expect(pickNotices(null)).toEqual([]);
  });
});

describe('the writes', () => {
  it('sends the class only for a class broadcast, and refuses a broadcast without one', () => {
    const form = {
      audience: 'school-to-both' as const,
      targetClass: 'cls1',
      header: ' A ',
      message: ' B ',
      file: null,
    };
    expect(publishBody(form)).toEqual({
      ok: true,
      value: { header: 'A', message: 'B', notificationType: 'school-to-both' },
    });
    expect(publishBody({ ...form, audience: 'teacher-to-students', targetClass: '' })).toEqual({
      ok: false,
      message: TEXTS.classRequired,
    });
    expect(publishBody({ ...form, audience: 'teacher-to-students' })).toMatchObject({
      value: { targetClass: 'cls1' },
    });
  });

  it('bases an edit and a state change on the version and values shown', () => {
    const shown = { _id: 'n 1', header: 'Old', message: 'Text', status: 'active', updatedAt: 'v1' };
    expect(writes.edit(shown, ' New ', 'Text')).toMatchObject({
      feature: 'general',
      method: 'PUT',
      path: '/notification/n%201',
      payload: { header: 'New', message: 'Text' },
      base: { version: 'v1', fields: { header: { value: 'Old' }, message: { value: 'Text' } } },
    });
    expect(writes.setStatus(shown, 'inactive')).toMatchObject({
      method: 'PATCH',
      path: '/notification/n%201?status=inactive',
      payload: {},
      base: { version: 'v1', fields: { status: { value: 'active' } } },
    });
    expect(writes.remove(shown).base).toBeUndefined();
  });
});

describe('queued writes in place', () => {
  const w = (over: Partial<PendingWrite>): PendingWrite => ({
    localId: 'q',
    operation: 'UPDATE',
    method: 'PUT',
    path: '',
    payload: undefined,
    entityId: undefined,
    state: 'waiting',
    reason: undefined,
    ...over,
  });

  it('adds a queued notice, lays edits and states over theirs, hides a deletion until it is refused', () => {
    const shown = withPending(
      notices.slice(0, 3),
      [
        w({
          localId: 'new',
          operation: 'CREATE',
          method: 'POST',
          path: '/notification',
          payload: { header: 'Queued', message: 'm', notificationType: 'teacher-to-students', targetClass: 'cls1' },
        }),
        w({ path: '/notification/a', entityId: 'a', payload: { header: 'Edited', message: 'Friday 9 am' } }),
        w({ method: 'PATCH', path: '/notification/a?status=inactive', entityId: 'a', state: 'refused' }),
        w({ operation: 'DELETE', method: 'DELETE', path: '/notification/b', entityId: 'b' }),
        w({ path: '/inventory/a', entityId: 'a', payload: { header: 'not a notice' } }),
      ],
      [{ id: 'cls1', label: 'JSS1 A' }],
    );
    expect(shown.map((r) => [r.notice._id, r.pending, !!r.local])).toEqual([
      ['new', 'waiting', true],
      ['a', 'refused', false],
      ['c', undefined, false],
    ]);
    expect(shown[0].notice.targetClass).toEqual({ _id: 'cls1', className: 'JSS1 A' });
    expect(shown[1].notice).toMatchObject({ header: 'Edited', message: 'Friday 9 am', status: 'inactive' });
    const refusedDelete = withPending(
      notices.slice(0, 2),
      [w({ operation: 'DELETE', method: 'DELETE', path: '/notification/b', entityId: 'b', state: 'refused' })],
      [],
    );
    expect(refusedDelete.map((r) => [r.notice._id, r.pending])).toEqual([
      ['a', undefined],
      ['b', 'refused'],
    ]);
  });
});
