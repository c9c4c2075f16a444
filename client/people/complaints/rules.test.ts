import { describe, expect, it } from 'vitest';
import type { PendingWrite } from '../../workspace/kit';
import { openCount, resolveBase, senderName, withPendingWrites, writes, type Complaint } from './rules';

const ticket = (extra: Partial<Complaint> = {}): Complaint => ({
  _id: 'c1',
  subject: 'Fan',
  message: 'Broken',
  status: 'pending',
  updatedAt: 'v1',
  replies: [{ message: 'Noted', senderModel: 'Admin' }],
  ...extra,
});

const pending = (w: Partial<PendingWrite>): PendingWrite => ({
  localId: 'l1',
  operation: 'CREATE',
  method: 'POST',
  path: '/complain/school-to-admin',
  payload: {},
  entityId: undefined,
  createdAt: '2025-11-05T10:00:00.000Z',
  state: 'waiting',
  reason: undefined,
  ...w,
});

describe('a ticket', () => {
  it.each([
    ['first name and surname', { firstName: 'Ada', surname: 'Okafor' }, 'Ada Okafor'],
    ['a surname only', { surname: 'Okafor' }, 'Okafor'],
    ['an empty record', { firstName: ' ', surname: '' }, 'Staff Member'],
    ['an identifier only', 'abc', 'Staff Member'],
    ['no sender', null, 'Staff Member'],
  ])('sent by %s reads %j', (_, senderId, name) => {
    expect(senderName(ticket({ senderId: senderId as Complaint['senderId'] }))).toBe(name);
  });

  it('is resolved on the version shown, with its new status in the body for the merge', () => {
    const t = ticket();
    expect(writes.resolve(t, resolveBase(t))).toMatchObject({
      method: 'PATCH',
      path: '/complain/school/c1/resolve',
      operation: 'UPDATE',
      entityId: 'c1',
      payload: { status: 'resolved' },
      base: { version: 'v1', fields: { status: { value: 'pending' } } },
    });
  });
});

describe('queued writes over the list', () => {
  it('puts a filed ticket at the top as open and waiting, appends a reply, shows a resolution', () => {
    const shown = withPendingWrites(
      [ticket(), ticket({ _id: 'c2' })],
      [
        pending({ payload: { subject: 'Roof', message: 'Leaks', complainType: 'school-to-admin' } }),
        pending({ localId: 'l2', path: '/complain/school/c1/reply', entityId: 'c1', payload: { message: 'On it' } }),
        pending({
          localId: 'l3',
          method: 'PATCH',
          operation: 'UPDATE',
          path: '/complain/school/c2/resolve',
          entityId: 'c2',
          payload: { status: 'resolved' },
          state: 'refused',
          reason: 'No.',
        }),
      ],
    );
    expect(shown.map((t) => [t.subject, t.status, t.pending, t.unfiled ?? false])).toEqual([
      ['Roof', 'pending', 'waiting', true],
      ['Fan', 'pending', 'waiting', false],
      ['Fan', 'resolved', 'refused', false],
    ]);
    expect(shown[1].replies?.map((r) => [r.message, r.senderModel, r.pending])).toEqual([
      ['Noted', 'Admin', undefined],
      ['On it', undefined, 'waiting'],
    ]);
    expect(openCount(shown)).toBe(2);
  });

  it("takes a reply's answer over a list read before it, never over a fuller one", () => {
    const answer = ticket({ replies: [{ message: 'Noted' }, { message: 'Fixed' }] });
    const before = withPendingWrites([ticket()], [], { answered: new Map([['c1', answer]]) });
    expect(before[0].replies).toHaveLength(2);
    const later = ticket({ replies: [{ message: 'Noted' }, { message: 'Fixed' }, { message: 'Thanks' }] });
    expect(withPendingWrites([later], [], { answered: new Map([['c1', answer]]) })[0].replies).toHaveLength(3);
  });
});
