import { describe, expect, it } from 'vitest';
import {
  emptyScheduleForm,
  fallbackReceipt,
  feeFigures,
  filterTransactions,
  pendingSchedules,
  receiptLines,
  receiptOf,
  scheduleBody,
  scheduleOf,
  transactionOf,
  verifyResultOf,
  type ScheduleForm,
} from './rules';

const tx = (over: Record<string, unknown> = {}) => ({
  _id: 't1',
  reference: 'CHA-RCT-2025-0001',
  amount: 150000,
  status: 'successful',
  createdAt: '2025-09-14T10:20:00.000Z',
  studentId: {
    firstName: 'Ada',
    middleName: '',
    lastName: 'Okafor',
    registrationNumber: 'CHA/2025/0001',
    class: { code: 'JSS1' },
  },
  schoolFeesId: {
    amount: 150000,
    section: { name: 'Junior Secondary School' },
    term: { term: '1st' },
    session: { session: '2025/2026' },
  },
  ...over,
});

describe('records from the server', () => {
  it('names a payment without student names "Student" and without a schedule "—"', () => {
    const t = transactionOf(tx({ studentId: { firstName: '', lastName: '' }, schoolFeesId: null }));
    expect(t).toMatchObject({ studentName: 'Student', section: '—', term: '—', session: '—', classCode: '' });
    expect(transactionOf(tx())).toMatchObject({ studentName: 'Ada Okafor', classCode: 'JSS1', date: '2025-09-14' });
  });

  it('reads a schedule with its periods, dates cut to the day and amounts defaulting to 0', () => {
    expect(scheduleOf({ _id: 'f', openDate: '2025-09-08T00:00:00.000Z', status: 'draft' })).toEqual({
      _id: 'f',
      session: '—',
      term: '—',
      section: '—',
      amount: 0,
      lateFees: 0,
      openDate: '2025-09-08',
      closeDate: '',
      status: 'inactive',
    });
  });
});

describe('headline figures and the search', () => {
  const list = [
    transactionOf(tx({ amount: 150000 })),
    transactionOf(tx({ _id: 't2', amount: 75000, status: 'pending', reference: 'PSK_1' })),
    transactionOf(tx({ _id: 't3', amount: 'n/a', status: 'successful' })),
    transactionOf(tx({ _id: 't4', amount: 20000, status: 'cancelled' })),
    // The 201st payment and beyond count like the first.
    ...Array.from({ length: 297 }, (_, i) => transactionOf(tx({ _id: `x${i}`, amount: 1000 }))),
  ];

  it('counts every payment and sums only the successful ones', () => {
    expect(feeFigures(list, [scheduleOf({}), scheduleOf({ status: 'active' })])).toEqual({
      revenue: 150000 + 297 * 1000,
      transactions: 301,
      schedules: 2,
    });
  });

  it('finds by student name or reference, ignoring case, within the status', () => {
    expect(filterTransactions(list, 'psk_', 'ALL').map((t) => t._id)).toEqual(['t2']);
    expect(filterTransactions(list, 'OKAFOR', 'cancelled').map((t) => t._id)).toEqual(['t4']);
    expect(filterTransactions(list, '', 'pending')).toHaveLength(1);
  });
});

describe('the schedule form', () => {
  const form = (over: Partial<ScheduleForm> = {}): ScheduleForm => ({
    ...emptyScheduleForm,
    section: 'sec',
    session: 'ses',
    term: 'ter',
    amount: '85000',
    openDate: '2026-01-05',
    closeDate: '2026-01-30',
    ...over,
  });

  it('sends whole naira and an empty penalty as 0', () => {
    expect(scheduleBody(form())).toEqual({
      ok: true,
      value: {
        section: 'sec',
        session: 'ses',
        term: 'ter',
        amount: 85000,
        lateFees: 0,
        openDate: '2026-01-05',
        closeDate: '2026-01-30',
      },
    });
  });

  it.each([
    [{ amount: '0' }, 'Fee amount must be at least ₦1.'],
    [{ amount: '' }, 'Enter the fee amount.'],
    [{ amount: '85000.5' }, 'Fee amount must be in whole naira, without kobo.'],
    [{ lateFees: '-500' }, 'Late penalty cannot be negative.'],
    [{ lateFees: 'five' }, 'Late penalty must be a number.'],
    [{ term: '' }, 'Choose the section, session and term.'],
    [{ closeDate: '' }, 'Choose the opening date and the due date.'],
    [{ openDate: '2026-01-31' }, 'The opening date may not fall after the due date.'],
  ])('refuses %j', (over, message) => {
    expect(scheduleBody(form(over))).toEqual({ ok: false, message });
  });

  it('takes an opening date on the due date', () => {
    expect(scheduleBody(form({ openDate: '2026-01-30' })).ok).toBe(true);
  });
});

describe('verification answers', () => {
  it.each([
    [{ success: true, message: 'Payment verified successfully.' }, true, 'Payment verified successfully.'],
    [{ success: false, message: 'Abandoned' }, false, 'Abandoned'],
    [{ message: 'Gateway answered' }, false, 'Gateway answered'],
    [{ success: 'true', message: 'maybe' }, false, 'maybe'],
    [{ success: 1 }, false, 'Transaction reference not found or unverified'],
    [null, false, 'Transaction reference not found or unverified'],
  ])('%j is verified only when success is exactly true', (body, success, message) => {
    expect(verifyResultOf(body)).toEqual({ success, message });
  });
});

describe('receipts', () => {
  const row = transactionOf(tx());
  const staffSchool = { schoolName: 'Crestwood', address: '12 Oduduwa Crescent', email: 'info@x', schoolLogo: 'l.png' };
  const money = (n: number) => `N${n}`;
  const when = (iso: string) => `at ${iso}`;

  it('shows the row and the staff member’s school until the server answers, leaving empty rows out', () => {
    const r = fallbackReceipt(row, staffSchool);
    expect(r.school).toMatchObject({ schoolName: 'Crestwood', logo: 'l.png' });
    expect(receiptLines(r, money, when).map((l) => l.label)).toEqual([
      'Receipt no.',
      'Date',
      'Student',
      'Reg. number',
      'Class',
      'Section',
      'Session / term',
    ]);
    expect(fallbackReceipt(row, 'not-a-record').school).toBeNull();
  });

  it('lays the server’s payment and school over the fallback, keeping the class', () => {
    const r = receiptOf(fallbackReceipt(row, staffSchool), {
      transaction: {
        ...tx(),
        method: 'Bank transfer',
        tellerReference: 'GTB/000123',
        note: '',
        recordedBy: { firstName: 'Bola', surname: 'Ade' },
        schoolFeesId: { amount: 0, term: { term: '2nd' } },
      },
      school: { schoolName: 'Crestwood Heritage Academy', logo: 'data:image/svg+xml;base64,AA', motto: 'Knowledge' },
    });
    expect(r).toMatchObject({
      method: 'Bank transfer',
      recordedBy: 'Bola Ade',
      term: '2nd',
      section: 'Junior Secondary School',
      classCode: 'JSS1',
      school: { schoolName: 'Crestwood Heritage Academy', motto: 'Knowledge' },
    });
    const lines = Object.fromEntries(receiptLines(r, money, when).map((l) => [l.label, l.value]));
    expect(lines).toMatchObject({
      'Session / term': '2025/2026 · 2nd',
      'Payment method': 'Bank transfer',
      'Teller / bank ref.': 'GTB/000123',
      'Recorded by': 'Bola Ade',
    });
    // A fee of 0 and an empty note are left out.
    expect(lines).not.toHaveProperty('Fee for the term');
    expect(lines).not.toHaveProperty('Note');
    expect(receiptOf(fallbackReceipt(row, null), { school: {} })).toEqual(fallbackReceipt(row, null));
  });

  it('calls an online payment without a method "Online"', () => {
    const r = receiptOf(fallbackReceipt(row, null), { transaction: { ...tx(), source: 'online' } });
    expect(receiptLines(r, money, when).find((l) => l.label === 'Payment method')?.value).toBe('Online');
    expect(receiptLines(r, money, when).find((l) => l.label === 'Fee for the term')?.value).toBe('N150000');
  });
});

describe('schedules created on this computer', () => {
  it('show with their names from the loaded lists, marked as waiting', () => {
    const shown = pendingSchedules(
      [
        {
          localId: 'offline-mut-1-abcde',
          operation: 'CREATE',
          method: 'POST',
          path: '/schoolfees/create',
          payload: {
            section: 's',
            session: 'ss',
            term: 't',
            amount: 85000,
            lateFees: 0,
            openDate: '2026-01-05',
            closeDate: '2026-01-30',
          },
          entityId: undefined,
          state: 'waiting',
          reason: undefined,
        },
      ],
      { sections: [{ _id: 's', name: 'Primary' }], sessions: [{ _id: 'ss', session: '2025/2026' }], terms: [] },
    );
    expect(shown).toEqual([
      {
        pending: 'waiting',
        schedule: expect.objectContaining({
          section: 'Primary',
          session: '2025/2026',
          term: '—',
          amount: 85000,
          closeDate: '2026-01-30',
        }),
      },
    ]);
  });
});
