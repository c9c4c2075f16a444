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

const isPlainRecord = (value: object) => {
  const proto: unknown = Object.getPrototypeOf(value);
  return proto === Object.prototype || proto === null;
};

// Puts previous's parts into next wherever they are equal; next is changed in place and must not
// be frozen yet. Returns previous itself when the two are equal all the way down.
function share(next: unknown, previous: unknown): unknown {
  if (next === previous) return previous;
  if (typeof next !== 'object' || next === null || typeof previous !== 'object' || previous === null) return next;
  // Only what no one can change may stand in for an equal value.
  if (!deep.has(previous) || ArrayBuffer.isView(next)) return next;
  if (Array.isArray(next)) {
    if (!Array.isArray(previous)) return next;
    let same = next.length === previous.length;
    for (let i = 0; i < next.length; i++) {
      const part = share(next[i], previous[i]);
      if (part !== next[i]) next[i] = part;
      else if (part !== previous[i]) same = false;
    }
    return same ? previous : next;
  }
  if (Array.isArray(previous) || !isPlainRecord(next) || !isPlainRecord(previous)) return next;
  const before = previous as Record<string, unknown>;
  const after = next as Record<string, unknown>;
  let same = true;
  let count = 0;
  for (const key in after) {
    count += 1;
    if (!Object.prototype.hasOwnProperty.call(before, key)) {
      same = false;
      continue;
    }
    const part = share(after[key], before[key]);
    if (part !== after[key]) after[key] = part;
    else if (part !== before[key]) same = false;
  }
  // Every key of next is in previous: equal when previous has no others.
  if (same) for (const key in before) if (Object.prototype.hasOwnProperty.call(before, key)) count -= 1;
  return same && count === 0 ? previous : next;
}

/**
 * deepFreeze for a value read again: every part equal to the same part of previous (a frozen value
 * read before) becomes that part, so what did not change keeps its identity and is not walked
 * again, and readers comparing by identity see no change. Returns previous itself when nothing
 * changed. next must be a fresh value nobody else holds yet (an answer just parsed).
 */
export function freezeSharing<T>(next: T, previous: unknown): T {
  return deepFreeze(isDeepFrozen(previous) ? (share(next, previous) as T) : next);
}
