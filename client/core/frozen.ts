// Values frozen all the way down, so that many readers can hold one copy: a whole list read once is
// handed to the screen, the sync prefetch and the offline cache alike, and nobody can change what
// the others see (a change throws instead).

const deep = new WeakSet<object>();

/** Freezes value and everything inside it, in place, and returns it. Cheap on values already
 *  frozen this way: their insides are not walked again. */
export function deepFreeze<T>(value: T): T {
  if (typeof value !== 'object' || value === null || deep.has(value)) return value;
  const stack: object[] = [value];
  while (stack.length > 0) {
    const next = stack.pop()!;
    if (deep.has(next)) continue;
    deep.add(next);
    Object.freeze(next);
    // Values, never keys: the key texts of a list of ten thousand would cost more than the walk.
    const inside: unknown[] = Array.isArray(next) ? next : Object.values(next);
    for (let i = 0; i < inside.length; i++) {
      const inner = inside[i];
      // Byte arrays cannot be frozen; answers read as JSON hold none.
      if (typeof inner === 'object' && inner !== null && !deep.has(inner) && !ArrayBuffer.isView(inner))
        stack.push(inner);
    }
  }
  return value;
}

/** Whether value was frozen by deepFreeze (a shallowly frozen value is not: its insides may change). */
export const isDeepFrozen = (value: unknown): boolean => typeof value === 'object' && value !== null && deep.has(value);
