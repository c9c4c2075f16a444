import { describe, expect, it } from 'vitest';
import { deepFreeze, isDeepFrozen } from './frozen';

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
