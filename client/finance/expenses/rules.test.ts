import { describe, expect, it } from 'vitest';
import { mergeStale } from '../../core/mutationQueue/conflicts';
import {
  decidedBy,
  editFormOf,
  expenseBody,
  expenseFigures,
  expenseOf,
  filterExpenses,
  NO_FILTERS,
  personText,
  rejectionBody,
  withPending,
  writes,
} from './rules';

const bursar = { _id: 'b', firstName: 'Bola', surname: 'Ade' };
const list = [
  {
    _id: 'e1',
    reason: 'Diesel',
    amountSpent: 85000,
    status: 'approved',
    createdBy: bursar,
    section: { _id: 's1', name: 'Primary' },
  },
  { _id: 'e2', reason: 'Chalk', amountSpent: '15000', status: 'pending', createdBy: null, note: 'urgent' },
  { _id: 'e3', reason: 'Bus repair', amountSpent: 'unknown', status: 'pending', section: 'only-an-id' },
  { _id: 'e4', reason: 'Trophies', amountSpent: 110000, status: 'rejected', rejectedBy: null },
].map(expenseOf);

describe('the ledger', () => {
  it('sums the whole ledger, a missing or unreadable amount counting as 0', () => {
    expect(expenseFigures(list)).toEqual({
      total: 210000,
      entries: 4,
      approved: 85000,
      pending: 15000,
      pendingCount: 2,
    });
  });

  it('searches reason, requester and note, within the status and section', () => {
    const ids = (f: Partial<typeof NO_FILTERS>) => filterExpenses(list, { ...NO_FILTERS, ...f }).map((e) => e.id);
    expect(ids({ search: 'BOLA' })).toEqual(['e1']);
    expect(ids({ search: 'urgent' })).toEqual(['e2']);
    expect(ids({ status: 'pending' })).toEqual(['e2', 'e3']);
    expect(ids({ section: 'Primary', status: 'approved' })).toEqual(['e1']);
    expect(ids({ section: 'Primary', status: 'pending' })).toEqual([]);
  });

  it('shows a missing person, approver or rejecter as "—"', () => {
    expect(personText(null)).toBe('—');
    expect(personText({ firstName: 'Bola', surname: '' })).toBe('Bola');
    expect(decidedBy(list[3])).toBe('—');
  });
});

describe('the form', () => {
  const form = { reason: '  Diesel  ', amount: '85000', section: 's', session: 'ss', term: 't' };

  it('sends the trimmed reason and whole naira', () => {
    expect(expenseBody(form)).toEqual({
      ok: true,
      value: { session: 'ss', section: 's', term: 't', amountSpent: 85000, reason: 'Diesel' },
    });
  });

  it.each([
    [{ reason: '   ' }, 'Enter the expense purpose or reason.'],
    [{ amount: '0' }, 'Amount spent must be at least ₦1.'],
    [{ amount: '150000.75' }, 'Amount spent must be in whole naira, without kobo.'],
    [{ amount: '-2' }, 'Amount spent cannot be negative.'],
    [{ amount: 'a lot' }, 'Amount spent must be a number.'],
    [{ term: '' }, 'Choose the section, session and term.'],
  ])('refuses %j', (over, message) => {
    expect(expenseBody({ ...form, ...over })).toEqual({ ok: false, message });
  });

  it('opens an expense whose section is only an identifier with that choice empty', () => {
    expect(editFormOf(list[2])).toMatchObject({ section: '', amount: '0' });
    expect(expenseBody(editFormOf(list[2])).ok).toBe(false);
  });
});

describe('decisions and edits', () => {
  const pending = expenseOf({
    _id: 'e2',
    reason: 'Chalk',
    amountSpent: 15000,
    status: 'pending',
    note: '',
    updatedAt: '2025-10-01T09:00:00.000Z',
    session: { _id: 'ss', session: '2025/2026' },
    term: { _id: 't', term: '1st' },
    section: { _id: 's', name: 'Primary' },
  });
  const rejectedByColleague = { ...pending.raw, status: 'rejected', note: 'Not budgeted', updatedAt: 'v2' };

  it('sends no note for an empty approval note, and no rejection without one', () => {
    expect(writes.approve(pending, '   ').payload).toEqual({ status: 'approved' });
    expect(writes.approve(pending, ' ok ').payload).toEqual({ note: 'ok', status: 'approved' });
    expect(rejectionBody('  ')).toBeNull();
    expect(writes.reject(pending, rejectionBody(' Not budgeted ')!)).toMatchObject({
      feature: 'expenses',
      operation: 'UPDATE',
      method: 'PATCH',
      path: '/expenses/reject/e2',
      payload: { note: 'Not budgeted', status: 'rejected' },
      entityId: 'e2',
      base: { version: '2025-10-01T09:00:00.000Z', fields: { status: { value: 'pending' } } },
    });
  });

  it('makes an approval that meets a colleague’s rejection a clash, not a second decision', () => {
    const approval = writes.approve(pending, 'Fine');
    const merged = mergeStale(
      { path: approval.path, payload: approval.payload, base: approval.base! },
      rejectedByColleague,
      'v2',
    );
    expect(merged.clashes).toEqual([
      expect.objectContaining({ field: 'status', label: 'Approval', yours: 'approved', server: 'rejected' }),
    ]);
  });

  it('makes an edit of a pending expense replayed after its approval a clash', () => {
    const edit = writes.update(pending, {
      session: 'ss',
      term: 't',
      section: 's',
      amountSpent: 17500,
      reason: 'Chalk',
    });
    const approved = { ...pending.raw, status: 'approved', updatedAt: 'v2' };
    const merged = mergeStale({ path: edit.path, payload: edit.payload, base: edit.base! }, approved, 'v2');
    expect(merged.clashes.map((c) => c.field)).toEqual(['status']);
    // A colleague's change to another field alone is merged in, and the amount stays the user's.
    const renamed = { ...pending.raw, reason: 'Chalk and dusters', updatedAt: 'v3' };
    const quiet = mergeStale({ path: edit.path, payload: edit.payload, base: edit.base! }, renamed, 'v3');
    expect(quiet.clashes).toEqual([]);
    expect(quiet.payload).toMatchObject({ reason: 'Chalk and dusters', amountSpent: 17500, section: 's' });
  });
});

describe('queued writes in place', () => {
  it('shows a queued expense as a row, and queued edits and decisions over their rows, marked', () => {
    const waiting = (over: Record<string, unknown>) => ({
      localId: 'offline-mut-1-aaaaa',
      operation: 'UPDATE' as const,
      method: 'PATCH' as const,
      path: '',
      payload: {},
      entityId: undefined,
      state: 'waiting' as const,
      reason: undefined,
      ...over,
    });
    const shown = withPending(
      list,
      [
        waiting({
          operation: 'CREATE',
          method: 'POST',
          path: '/expenses',
          payload: { reason: 'Fuel', amountSpent: 9000, section: 's1' },
        }),
        waiting({ path: '/expenses/approve/e2', entityId: 'e2', payload: { status: 'approved' } }),
        waiting({
          method: 'PUT',
          path: '/expenses/e3',
          entityId: 'e3',
          payload: { reason: 'Bus AC', amountSpent: 200000 },
          state: 'refused',
        }),
      ],
      [{ _id: 's1', name: 'Primary' }],
    );
    expect(shown[0]).toMatchObject({
      pending: 'waiting',
      expense: { reason: 'Fuel', amountSpent: 9000, status: 'pending', section: { name: 'Primary' } },
    });
    expect(shown.find((r) => r.expense.id === 'e2')).toMatchObject({
      pending: 'waiting',
      expense: { status: 'approved' },
    });
    expect(shown.find((r) => r.expense.id === 'e3')).toMatchObject({
      pending: 'refused',
      expense: { reason: 'Bus AC' },
    });
    expect(shown.find((r) => r.expense.id === 'e1')?.pending).toBeUndefined();
    // The figures are still those of the server's ledger.
    expect(expenseFigures(list).entries).toBe(4);
  });
});
