import { describe, expect, it } from 'vitest';
import { mayDo, type RoleHolder } from './roles';

describe('mayDo', () => {
  it.each<[string, RoleHolder | null, boolean]>([
    ['a director', { staffType: 'director' }, true],
    ['a role in any case', { staffType: 'Admin-Officer' }, true],
    ['a teacher', { staffType: 'teacher' }, false],
    ['a teacher delegated admin-officer', { staffType: 'teacher', permissions: ['ADMIN-OFFICER'] }, true],
    ['a teacher delegated something else', { staffType: 'teacher', permissions: ['exam-officer', 7] }, false],
    ['a universal director of another role', { staffType: 'teacher', isUniversalDirector: true }, true],
    ['a record without a role', {}, false],
    ['nobody', null, false],
  ])('%s: %s', (_, user, allowed) => {
    expect(mayDo(user, 'students.create')).toBe(allowed);
  });
});
