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
