import { beforeEach, describe, expect, it } from 'vitest';
import { schoolStore } from '../../core/schoolStore';
import { describeChange } from './changeNames';

type Change = Parameters<typeof describeChange>[0];
const change = (method: Change['method'], path: string, extra: Partial<Change> = {}): Change => ({
  feature: 'students',
  operation: 'UPDATE',
  method,
  path,
  ...extra,
});

beforeEach(() =>
  schoolStore.setState({
    classes: [
      { _id: 'c1', code: 'JSS1', subclass: 'A' },
      { _id: 'c2', code: 'JSS2', subclass: 'A' },
    ],
  }),
);

describe('describeChange', () => {
  it.each<[string, Change, string]>([
    [
      'an admission, by the student it admits',
      change('POST', '/student/create', { payload: { firstName: ' Ada ', lastName: 'Okafor' } }),
      'Admission of Ada Okafor',
    ],
    [
      'an import, counted',
      change('POST', '/student/bulk-create', { payload: [{}, {}, {}] }),
      'Admission of 3 students from a spreadsheet',
    ],
    [
      'an import of one',
      change('POST', '/student/bulk-create', { payload: [{}] }),
      'Admission of 1 student from a spreadsheet',
    ],
    [
      'an edit',
      change('PUT', '/student/update/s1', { payload: { firstName: 'Ada', middleName: 'N', lastName: 'Okafor' } }),
      "Changes to Ada N Okafor's record",
    ],
    [
      'a deactivation named by its snapshot',
      change('PATCH', '/student/deactivate/s1?status=inactive', { displaySnapshot: { name: 'Ada Okafor' } }),
      'Deactivation of Ada Okafor',
    ],
    [
      'an activation without a name',
      change('PATCH', '/student/deactivate/s1?status=active'),
      'Activation of a student',
    ],
    [
      'a promotion, by its classes',
      change('POST', '/student/promote', { payload: { fromClassId: 'c1', toClassId: 'c2' } }),
      'Promotion from JSS1 A to JSS2 A',
    ],
    [
      'a graduation, counted',
      change('POST', '/student/graduate', { payload: { studentIds: ['a', 'b'] } }),
      'Graduation of 2 students',
    ],
    [
      'a new staff account',
      change('POST', '/staff/create', { payload: { firstName: 'Ngozi', surname: 'Eze' } }),
      'New staff account for Ngozi Eze',
    ],
    [
      'a staff import, counted in its staffArray',
      change('POST', '/staff/bulk-create', { payload: { staffArray: [{}, {}] } }),
      'Import of 2 staff members from a spreadsheet',
    ],
    [
      'a staff account switched off, named by its snapshot',
      change('PATCH', '/staff/deactivate/m1?status=inactive', { displaySnapshot: { name: 'Tunde Bakare' } }),
      'Deactivation of Tunde Bakare',
    ],
    [
      'a decline, by the applicant',
      change('PATCH', '/admission/a1/status', {
        payload: { applicationStatus: 'rejected', reviewNotes: 'Late.' },
        displaySnapshot: { name: '<b>Chidinma</b> Okafor' },
      }),
      "Decline of <b>Chidinma</b> Okafor's application",
    ],
    [
      'an approval without a name',
      change('PATCH', '/admission/a1/status', { payload: { applicationStatus: 'approved' } }),
      "Approval of an applicant's application",
    ],
    [
      'a cycle closed, by its title',
      change('PATCH', '/application/c9/close', { payload: { status: 'closed' }, displaySnapshot: { name: 'Intake' } }),
      'Closing of the admission cycle “Intake”',
    ],
    [
      "a class's timetable",
      change('POST', '/timetable/manage', { payload: { class: 'c2', timeSlots: [] } }),
      'Timetable of JSS2 A',
    ],
    [
      'a register, by class and day',
      change('PUT', '/attendance/register', { payload: { classId: 'c1', date: '2025-10-13', records: [] } }),
      'Register of JSS1 A for Mon, 13 Oct 2025',
    ],
    [
      'an event removed, by its title',
      change('DELETE', '/calendar/e1', { displaySnapshot: { name: 'Mid-term break' } }),
      'Removal of the calendar event “Mid-term break”',
    ],
    [
      'a notice turned off (its query is no part of the match)',
      change('PATCH', '/notification/n1?status=inactive', { payload: {}, displaySnapshot: { name: 'Fees' } }),
      'Turning off the notice “Fees”',
    ],
    [
      'a notice edited, by its new headline',
      change('PUT', '/notification/n1', { payload: { header: ' Fees (revised) ', message: 'x' } }),
      'Changes to the notice “Fees (revised)”',
    ],
    [
      'a write nobody named yet',
      change('POST', '/payment/record', { feature: 'fees', operation: 'RECORD' }),
      'An entry in school fees',
    ],
    [
      'a path that only starts like a known one',
      change('POST', '/student/create/extra'),
      'A change to the students directory',
    ],
  ])('%s', (_, entry, name) => {
    expect(describeChange(entry)).toBe(name);
  });
});
