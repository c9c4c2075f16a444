// The screen's reducer: choosing a cycle, the views, and a decision shown at once in the dossier.
import { describe, expect, it } from 'vitest';
import { admissionsReducer, initialAdmissionsState } from './state';

describe('the admissions state', () => {
  it('shows a chosen cycle’s applicants, and choosing it again changes nothing', () => {
    let s = initialAdmissionsState();
    expect(admissionsReducer(s, { type: 'view', view: 'applicants' })).toBe(s);
    s = admissionsReducer(s, { type: 'page', view: 'applicants', page: 4 });
    s = admissionsReducer(s, { type: 'selectCycle', id: 'c1' });
    expect([s.view, s.cycleId, s.paging.applicants.page]).toEqual(['applicants', 'c1', 1]);
    s = admissionsReducer(s, { type: 'view', view: 'cycles' });
    expect(admissionsReducer(s, { type: 'selectCycle', id: 'c1' })).toBe(s);
  });

  it('a decision changes the dossier of that applicant only, and ends the decline', () => {
    const open = admissionsReducer(initialAdmissionsState(), {
      type: 'open',
      dialog: { kind: 'dossier', applicant: { _id: 'a1', applicationStatus: 'submitted' }, declining: true },
    });
    const other = admissionsReducer(open, {
      type: 'decided',
      id: 'a2',
      status: 'approved',
      reviewNotes: 'x',
      notice: null,
    });
    expect(other.dialog).toBe(open.dialog);
    const mine = admissionsReducer(open, {
      type: 'decided',
      id: 'a1',
      status: 'rejected',
      reviewNotes: 'Class full',
      notice: 'Decision saved on this computer.',
    });
    expect(mine.dialog).toEqual({
      kind: 'dossier',
      declining: false,
      applicant: { _id: 'a1', applicationStatus: 'rejected', reviewNotes: 'Class full' },
    });
    expect(mine.notice).toBe('Decision saved on this computer.');
  });

  it('keeps the session and dates for the next cycle, and takes the first session only once', () => {
    let s = admissionsReducer(initialAdmissionsState(), { type: 'sessions', firstId: 'ss1' });
    s = admissionsReducer(s, { type: 'sessions', firstId: 'ss2' });
    s = admissionsReducer(s, {
      type: 'form',
      form: {
        ...s.form,
        title: 'T',
        description: 'D',
        fee: '5',
        maximum: '9',
        startDate: '2026-01-01',
        endDate: '2026-02-01',
      },
    });
    s = admissionsReducer(s, { type: 'cycleOpened', notice: null });
    expect(s.form).toEqual({
      title: '',
      description: '',
      sessionId: 'ss1',
      fee: '',
      maximum: '',
      startDate: '2026-01-01',
      endDate: '2026-02-01',
    });
  });
});
