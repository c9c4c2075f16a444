import { describe, expect, it } from 'vitest';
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

describe('decisions', () => {
  it('sends no note for an empty approval note, and no rejection without one', () => {
    expect(writes.approve('e2', '   ').payload).toEqual({});
    expect(writes.approve('e2', ' ok ').payload).toEqual({ note: 'ok' });
    expect(rejectionBody('  ')).toBeNull();
    expect(writes.reject('e2', rejectionBody(' Not budgeted ')!)).toMatchObject({
      feature: 'expenses',
      operation: 'UPDATE',
      method: 'PATCH',
      path: '/expenses/reject/e2',
      payload: { note: 'Not budgeted' },
      entityId: 'e2',
    });
  });
});
