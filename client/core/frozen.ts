// Values frozen all the way down, so that many readers can hold one copy: a whole list read once is
// handed to the screen, the sync prefetch and the offline cache alike, and nobody can change what
// the others see (a change throws instead).

const deep = new WeakSet<object>();

const isPlainRecord = (value: object) => {
  const proto: unknown = Object.getPrototypeOf(value);
  return proto === Object.prototype || proto === null;
};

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
    // A plain record's own keys are walked in place; anything else's values are listed first
    // (a key walk would also reach what its prototype holds). Listing every record's values
    // took half the walk.
    if (Array.isArray(next) || !isPlainRecord(next)) {
      const inside: unknown[] = Array.isArray(next) ? next : Object.values(next);
      for (let i = 0; i < inside.length; i++) if (needsFreezing(inside[i])) stack.push(inside[i] as object);
    } else {
      const record = next as Record<string, unknown>;
      for (const key in record) if (needsFreezing(record[key])) stack.push(record[key] as object);
    }
  }
  return value;
}

// Byte arrays cannot be frozen; answers read as JSON hold none.
const needsFreezing = (inner: unknown) =>
  typeof inner === 'object' && inner !== null && !deep.has(inner) && !ArrayBuffer.isView(inner);

/** Whether value was frozen by deepFreeze (a shallowly frozen value is not: its insides may change). */
export const isDeepFrozen = (value: unknown): boolean => typeof value === 'object' && value !== null && deep.has(value);

const isObject = (value: unknown): value is object => typeof value === 'object' && value !== null;
const hasOwn = (record: object, key: string) => Object.prototype.hasOwnProperty.call(record, key);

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
      const part: unknown = next[i];
      const kept: unknown = previous[i];
      // Equal plain values are compared here, not in a call each.
      if (part === kept) continue;
      if (isObject(part) && isObject(kept) && share(part, kept) === kept) next[i] = kept;
      else same = false;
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
    const part = after[key];
    const kept = before[key];
    // A defined value equal to previous's is previous's own (a plain record inherits no data).
    if (part === kept && (part !== undefined || hasOwn(before, key))) continue;
    if (isObject(part) && isObject(kept) && hasOwn(before, key) && share(part, kept) === kept) after[key] = kept;
    else same = false;
  }
  // Every key of next is in previous: equal when previous has no others.
  if (same) for (const key in before) if (hasOwn(before, key)) count -= 1;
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
