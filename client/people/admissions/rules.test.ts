// The admissions rules: the new cycle's checks and body, the columns' texts, the filters, the
// applicants of one cycle only, queued writes laid over the lists, and the letter's school.
import { describe, expect, it } from 'vitest';
import { describeChange, type PendingWrite } from '../../workspace/kit';
import {
  applicantsOf,
  applicantsWithPending,
  applicationsText,
  cycleBody,
  cycleToggle,
  cyclesWithPending,
  emptyCycleForm,
  filterApplicants,
  isAdmissionsWrite,
  letterSchool,
  writes,
  type Applicant,
  type CycleForm,
} from './rules';

const form = (change: Partial<CycleForm>): CycleForm => ({
  ...emptyCycleForm,
  title: ' 2026 Intake ',
  description: ' Second term ',
  sessionId: 'ss1',
  startDate: '2026-01-05',
  endDate: '2026-02-20',
  ...change,
});

describe('the new cycle', () => {
  it.each([
    ['an empty fee is a free cycle', { fee: '' }, { applicationFee: 0 }],
    ['a grouped fee with the sign', { fee: '₦10,000' }, { applicationFee: 10000 }],
    ['a maximum typed 030 is 30', { maximum: '030' }, { maxApplications: 30 }],
    ['one day is a cycle', { endDate: '2026-01-05' }, { endDate: '2026-01-05' }],
  ])('%s', (_, change, expected) => {
    const body = cycleBody(form(change));
    expect(body.ok && body.value).toMatchObject({
      title: '2026 Intake',
      description: 'Second term',
      status: 'open',
      ...expected,
    });
  });

  it('leaves the maximum out when it is empty', () => {
    const body = cycleBody(form({ fee: '5000' }));
    expect(body.ok && body.value).toEqual({
      title: '2026 Intake',
      description: 'Second term',
      sessionId: 'ss1',
      applicationFee: 5000,
      startDate: '2026-01-05',
      endDate: '2026-02-20',
      status: 'open',
    });
  });

  it.each([
    ['a fee that is no number', { fee: 'ten thousand' }, 'Application fee must be a number.'],
    ['a fee in kobo', { fee: '5000.50' }, 'Application fee must be in whole naira, without kobo.'],
    ['a negative fee', { fee: '-100' }, 'Application fee cannot be negative.'],
    ['a maximum that is no number', { maximum: 'fifty' }, 'Max applications must be a whole number of at least 1.'],
    ['a maximum of 0', { maximum: '0' }, 'Max applications must be a whole number of at least 1.'],
    ['a close before the open', { endDate: '2026-01-04' }, 'The closing date cannot be before the opening date.'],
  ])('refuses %s', (_, change, message) => {
    expect(cycleBody(form(change))).toEqual({ ok: false, message });
  });
});

describe('the lists', () => {
  it('counts applications against the maximum, and offers Close, Reopen or nothing', () => {
    expect(applicationsText({ _id: 'c', currentApplications: 12, maxApplications: 50 })).toBe('12 / 50');
    expect(applicationsText({ _id: 'c', currentApplications: 12 })).toBe('12');
    expect(['open', 'draft', 'closed', 'archived'].map((status) => cycleToggle({ _id: 'c', status }))).toEqual([
      'close',
      null,
      'reopen',
      'reopen',
    ]);
  });

  it('filters by status and by name, tracking number or parent', () => {
    const list: Applicant[] = [
      {
        _id: 'a',
        childFullName: 'Ọlámídé Adéwálé',
        trackingId: 'ADM-001',
        parentFullName: 'Mrs Adéwálé',
        applicationStatus: 'approved',
      },
      {
        _id: 'b',
        childFullName: 'Tobi Ajayi',
        trackingId: 'ADM-002',
        parentFullName: 'Mr Ajayi',
        applicationStatus: 'rejected',
      },
    ];
    const ids = (search: string, status = 'all') => filterApplicants(list, { search, status }).map((a) => a._id);
    expect(ids('', 'approved')).toEqual(['a']);
    expect(ids('adm-002')).toEqual(['b']);
    expect(ids('ọlá')).toEqual(['a']);
    expect(ids('mr ajayi')).toEqual(['b']);
    expect(ids('ajayi', 'approved')).toEqual([]);
  });

  it("never takes another cycle's applicant for this cycle's", () => {
    const body = { data: [{ _id: 'a', applicationId: 'c1' }, { _id: 'b', applicationId: 'c2' }, { _id: 'c' }] };
    expect(applicantsOf('c1')(body)?.map((a) => a._id)).toEqual(['a', 'c']);
    expect(applicantsOf('c1')({ message: 'no list' })).toBeUndefined();
  });
});

const queued = (w: Partial<PendingWrite>): PendingWrite => ({
  localId: 'l1',
  operation: 'UPDATE',
  method: 'PATCH',
  path: '/',
  payload: undefined,
  entityId: undefined,
  state: 'waiting',
  reason: undefined,
  ...w,
});

describe('queued writes in place', () => {
  it('shows a queued decision on its applicant, marked, and leaves the others alone', () => {
    const list: Applicant[] = [
      { _id: 'a', applicationStatus: 'submitted' },
      { _id: 'b', applicationStatus: 'submitted' },
    ];
    const shown = applicantsWithPending(list, [
      queued({
        path: '/admission/a/status',
        entityId: 'a',
        payload: { applicationStatus: 'rejected', reviewNotes: 'Class full' },
        state: 'refused',
        reason: 'Changed on the server',
      }),
    ]);
    expect(shown[0]).toMatchObject({
      applicationStatus: 'rejected',
      reviewNotes: 'Class full',
      pending: 'refused',
      pendingReason: 'Changed on the server',
    });
    expect(shown[1]).toEqual(list[1]);
  });

  it("shows a refused decision only while the applicant stands as it found it, never over a colleague's since", () => {
    const applicant: Applicant = { _id: 'a', applicationStatus: 'submitted', reviewNotes: '', updatedAt: 'v1' };
    const meta = writes.setStatus(applicant, 'approved', 'Welcome');
    const refused = queued({ ...meta, payload: meta.payload, entityId: 'a', base: meta.base, state: 'refused' });
    expect(applicantsWithPending([applicant], [refused])[0]).toMatchObject({
      applicationStatus: 'approved',
      reviewNotes: 'Welcome',
    });
    // Declined by a colleague since: the dossier shows their decision, so the next one is based on it.
    const declined = { ...applicant, applicationStatus: 'rejected', reviewNotes: 'Class is full', updatedAt: 'v2' };
    expect(applicantsWithPending([declined], [refused])[0]).toMatchObject({
      applicationStatus: 'rejected',
      reviewNotes: 'Class is full',
      pending: 'refused',
    });
  });

  it('adds a cycle opened offline as its own row and lays a close over its cycle', () => {
    const shown = cyclesWithPending(
      [{ _id: 'c1', title: 'Old', status: 'open' }],
      [
        queued({ path: '/application/c1/close', entityId: 'c1', payload: { status: 'closed' } }),
        queued({
          localId: 'l2',
          operation: 'CREATE',
          method: 'POST',
          path: '/application',
          payload: { title: 'New', sessionId: 'ss1', applicationFee: 0, status: 'open' },
        }),
      ],
      [{ _id: 'ss1', session: '2026/2027' }],
    );
    expect(shown.map((c) => [c.title, c.status, c.pending, c.local ?? false])).toEqual([
      ['New', 'open', 'waiting', true],
      ['Old', 'closed', 'waiting', false],
    ]);
    expect(shown[0].sessionId).toEqual({ _id: 'ss1', session: '2026/2027' });
  });

  it('knows its own writes among the shared feature', () => {
    expect(
      ['/admission/a/status', '/application', '/application/c/close', '/admissions-report', '/session'].map((path) =>
        isAdmissionsWrite(queued({ path })),
      ),
    ).toEqual([true, true, true, false, false]);
  });

  it('bases a decision and a close on the record shown', () => {
    const meta = writes.setStatus(
      { _id: 'a', applicationStatus: 'submitted', updatedAt: 'v1' },
      'approved',
      'Application approved after review',
    );
    expect(meta).toMatchObject({
      method: 'PATCH',
      path: '/admission/a/status',
      payload: { applicationStatus: 'approved', reviewNotes: 'Application approved after review' },
      base: { version: 'v1', fields: { applicationStatus: { value: 'submitted' }, reviewNotes: { value: '' } } },
    });
    expect(writes.toggleCycle({ _id: 'c', status: 'open', updatedAt: 'v3' }, 'close')).toMatchObject({
      path: '/application/c/close',
      payload: { status: 'closed' },
      base: { version: 'v3', fields: { status: { value: 'open' } } },
    });
  });

  it('names a queued decision and close by the applicant and the cycle, in the footer and its clash panel', () => {
    const applicant = { _id: 'a', childFullName: 'Ada Okafor', applicationStatus: 'submitted', updatedAt: 'v1' };
    expect(describeChange(writes.setStatus(applicant, 'rejected', 'Late.'))).toBe(
      "Decline of Ada Okafor's application",
    );
    expect(describeChange(writes.toggleCycle({ _id: 'c', title: '2026 Intake', status: 'open' }, 'close'))).toBe(
      'Closing of the admission cycle “2026 Intake”',
    );
  });
});

describe('the letter', () => {
  it.each([
    [
      'the user’s school record',
      { schoolName: 'Crestwood', logo: 'data:crest' },
      { schoolName: 'Other' },
      'Crestwood',
      'data:crest',
    ],
    [
      'the school context when the user’s is an id',
      'school-1',
      { schoolName: 'Crestwood', logo: 'data:c' },
      'Crestwood',
      'data:c',
    ],
    ['the default name without either', null, null, 'Zenlora Academy', ''],
  ])('names %s', (_, user, context, name, logo) => {
    expect(letterSchool(user, context)).toEqual({ name, logo });
  });
});
