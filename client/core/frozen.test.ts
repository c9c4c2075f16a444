import { describe, expect, it } from 'vitest';
import { deepFreeze, freezeSharing, isDeepFrozen } from './frozen';

describe('deepFreeze', () => {
  it('freezes every level in place, shared and repeated parts included, and says so', () => {
    const shared = { name: 'JSS 1' };
    const body = {
      data: [
        { _id: 'a', class: shared },
        { _id: 'b', class: shared },
      ],
      page: { n: 1 },
    };
    expect(deepFreeze(body)).toBe(body);
    for (const part of [body, body.data, body.data[0], shared, body.page]) {
      expect(Object.isFrozen(part)).toBe(true);
      expect(isDeepFrozen(part)).toBe(true);
    }
    expect(() => {
      body.data[1].class.name = 'JSS 2';
    }).toThrow(TypeError);
  });

  it('a shallowly frozen value, plain values and byte arrays inside are handled', () => {
    const shallow = Object.freeze({ inner: { n: 1 } });
    expect(isDeepFrozen(shallow)).toBe(false);
    deepFreeze(shallow);
    expect(Object.isFrozen(shallow.inner)).toBe(true);
    expect(deepFreeze(3)).toBe(3);
    expect(deepFreeze(null)).toBeNull();
    expect(isDeepFrozen('text')).toBe(false);
    expect(() => deepFreeze({ bytes: new Uint8Array([1]) })).not.toThrow();
  });
});

describe('freezeSharing', () => {
  const page = () => ({
    students: [
      { _id: 'a', name: 'Ada', class: { code: 'JSS1' } },
      { _id: 'b', name: 'Bisi', class: { code: 'JSS2' } },
    ],
    pagination: { totalItems: 2 },
  });

  it('a value read again unchanged is the earlier frozen one itself', () => {
    const before = deepFreeze(page());
    expect(freezeSharing(page(), before)).toBe(before);
  });

  type Page = ReturnType<typeof page>;
  it.each<[string, (p: Page) => unknown, boolean]>([
    ['a field changed', (p) => (p.students[1].name = 'Bisola'), true],
    ['a field added', (p) => Object.assign(p.students[1], { email: 'b@x' }), true],
    ['a field gone', (p) => delete (p.students[1] as { class?: unknown }).class, true],
    ['a field added, undefined', (p) => Object.assign(p.students[1], { email: undefined }), true],
    ['a nested field changed', (p) => (p.students[1].class.code = 'JSS3'), true],
    ['a record added', (p) => p.students.push({ _id: 'c', name: 'C', class: { code: 'X' } }), false],
  ])('%s: only the parts that differ are new, the rest keeps its identity', (_, change, secondChanged) => {
    const before = deepFreeze(page());
    const next = page();
    change(next);
    const after = freezeSharing(next, before);
    expect(after).toEqual(next);
    expect(isDeepFrozen(after)).toBe(true);
    expect(after).not.toBe(before);
    expect(after.students).not.toBe(before.students);
    expect(after.students[0]).toBe(before.students[0]);
    expect(after.students[1] === before.students[1]).toBe(!secondChanged);
    expect(after.pagination).toBe(before.pagination);
  });

  it('shares nothing with an earlier value that is not frozen all the way down, or of another shape', () => {
    const loose = page();
    const after = freezeSharing(page(), loose);
    expect(after.students[0]).not.toBe(loose.students[0]);
    expect(isDeepFrozen(after)).toBe(true);
    const list = deepFreeze([{ _id: 'a' }]);
    expect(freezeSharing({ 0: { _id: 'a' } }, list)).not.toBe(list);
    expect(freezeSharing(null, deepFreeze(page()))).toBeNull();
  });
});
