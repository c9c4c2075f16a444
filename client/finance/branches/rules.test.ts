import { describe, expect, it } from 'vitest';
import type { PendingWrite } from '../../workspace/kit';
import {
  createBody,
  editBody,
  emptyBranchForm,
  headline,
  managerName,
  pageParams,
  pickBranchPage,
  setMainBase,
  withPendingWrites,
  writes,
  type BranchCampus,
} from './rules';

const campus = (i: number, extra: Partial<BranchCampus> = {}): BranchCampus => ({
  _id: `b${i}`,
  branchName: `Campus ${i}`,
  branchCode: `C-${i}`,
  studentCount: 100,
  staffCount: 10,
  updatedAt: `v${i}`,
  ...extra,
});

describe('the page asked of the server and read from its answer', () => {
  it.each([
    ['', { page: 1, limit: 9 }],
    ['   ', { page: 1, limit: 9 }],
    ['  lekki ', { page: 1, limit: 9, q: 'lekki' }],
  ])('search %j asks %j', (query, params) => {
    expect(pageParams(1, 9, query)).toEqual(params);
  });

  it.each([
    ['a list and a total', { data: [campus(1)], pagination: { totalItems: 12 } }, 1, 12],
    ['no total: the number received', { data: [campus(1), campus(2)] }, 2, 2],
    ['data not a list', { data: { branches: [campus(1)] }, pagination: { totalItems: 5 } }, 0, 5],
    ['no body', null, 0, 0],
  ])('%s', (_, body, count, total) => {
    const page = pickBranchPage(body);
    expect([page.items.length, page.total]).toEqual([count, total]);
  });
});

describe('the figures over the cards', () => {
  it('names the main campus only when it is on the page, satellites never below 0', () => {
    const withMain = [campus(1, { isMainBranch: true }), campus(2)];
    expect(headline(withMain, 12).campusLine).toBe('1 Main Campus, 11 Satellites');
    expect(headline([campus(2), campus(3)], 12).campusLine).toBe('12 Satellites');
    expect(headline([campus(1, { isMainBranch: true })], 0).campusLine).toBe('1 Main Campus, 0 Satellites');
  });

  it('sums the page, a missing or unreadable count adding 0, with digit grouping', () => {
    const page = [
      campus(1, { studentCount: 1200 }),
      campus(2, { studentCount: 'many' }),
      campus(3, { studentCount: '34' }),
    ];
    expect(headline(page, 3).students).toBe((1234).toLocaleString());
    expect(headline([campus(1, { staffCount: undefined })], 1).staff).toBe('0');
  });

  it.each([
    ['a record with names', { firstName: ' Ngozi ', lastName: 'Okafor' }, 'Ngozi Okafor'],
    ['an identifier only', '64a0c0ffee0000000000beef', 'Unassigned'],
    ['a record with no name', { _id: 'x', firstName: '', lastName: '' }, 'Unassigned'],
    ['nothing', null, 'Unassigned'],
  ])('head of school from %s', (_, branchManager, name) => {
    expect(managerName(campus(1, { branchManager: branchManager as BranchCampus['branchManager'] }))).toBe(name);
  });
});

describe('the bodies sent', () => {
  const form = { ...emptyBranchForm(), branchName: '  Ibadan campus ', city: ' Ibadan ', email: ' ib@x.ng ' };

  it('leaves an empty code out of a new campus, so the server assigns one; trims every text', () => {
    const body = createBody(form, 'school-1');
    expect(body).not.toHaveProperty('branchCode');
    expect(body).toMatchObject({ branchName: 'Ibadan campus', city: 'Ibadan', email: 'ib@x.ng', schoolId: 'school-1' });
    expect(createBody({ ...form, branchCode: ' IBD ' }, 'school-1').branchCode).toBe('IBD');
  });

  it('never sends the code in an edit, and sends the description back', () => {
    const body = editBody({ ...form, branchCode: 'IBD', description: 'Day school' });
    expect(body).not.toHaveProperty('branchCode');
    expect(body.description).toBe('Day school');
  });

  it('bases a main-campus choice on the campus version and on the main campus shown', () => {
    const meta = writes.setMain(campus(2), setMainBase(campus(2), campus(1, { isMainBranch: true })));
    expect(meta).toMatchObject({
      method: 'PATCH',
      path: '/branches/b2/set-main',
      operation: 'UPDATE',
      entityId: 'b2',
      payload: { mainBranch: { _id: 'b2', name: 'Campus 2' } },
      base: { version: 'v2', fields: { mainBranch: { value: 'b1' } } },
    });
    // Without the main campus on the page the version alone guards it.
    expect(setMainBase(campus(2), undefined)).toEqual({ version: 'v2', fields: {} });
  });
});

describe('queued writes over the page', () => {
  const pending = (w: Partial<PendingWrite>): PendingWrite => ({
    localId: 'l1',
    operation: 'UPDATE',
    method: 'PUT',
    path: '/branches/b1',
    payload: undefined,
    entityId: 'b1',
    state: 'waiting',
    reason: undefined,
    ...w,
  });

  it('shows an edit with its new values, and other writes by their mark; a refusal outweighs a wait', () => {
    const shown = withPendingWrites(
      [campus(1), campus(2)],
      [
        pending({ payload: { branchName: 'Renamed', city: 'Yaba' } }),
        pending({ localId: 'l2', method: 'DELETE', path: '/branches/b2', entityId: 'b2' }),
        pending({ localId: 'l3', method: 'PATCH', path: '/branches/b1/set-main', state: 'refused', reason: 'No.' }),
        pending({ localId: 'l4', path: '/complain/school/b1/resolve', method: 'PATCH' }),
      ],
      { firstUnsearchedPage: true },
    );
    expect(shown.map((b) => [b.branchName, b.city, b.pending, b.pendingKind])).toEqual([
      ['Renamed', 'Yaba', 'refused', 'main'],
      ['Campus 2', undefined, 'waiting', 'delete'],
    ]);
  });

  it('puts a campus added offline at the top of the first unsearched page only', () => {
    const add = pending({
      method: 'POST',
      path: '/branches',
      operation: 'CREATE',
      entityId: undefined,
      payload: { branchName: 'New' },
    });
    expect(
      withPendingWrites([campus(1)], [add], { firstUnsearchedPage: true }).map((b) => [b.branchName, b.pendingKind]),
    ).toEqual([
      ['New', 'add'],
      ['Campus 1', undefined],
    ]);
    expect(withPendingWrites([campus(1)], [add], { firstUnsearchedPage: false })).toHaveLength(1);
  });
});
