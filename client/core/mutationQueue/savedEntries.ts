// The check every saved write passes when the queue is read back: entries saved by earlier
// versions, or by a profile someone else has had a hand in, are replayed with the signed-in staff
// member's token, so what they send must be what a write of this program sends. An entry that
// fails is set aside (kept in Web Storage under SET_ASIDE_KEY, with a warning) rather than
// replayed, or left at the head of the queue where each replay would stop at it.
//
// Only the fields this module knows are checked; fields other parts of the queue add (a write's
// base version, a held clash) pass as they are.

export const SET_ASIDE_KEY = 'zenlora-mutation-queue-set-aside';

const METHODS = new Set(['POST', 'PUT', 'PATCH', 'DELETE']);
const STATUSES = new Set(['PENDING', 'SYNCING', 'FAILED']);
/** Sent as a request header: printable ASCII only, so no line break can add a header of its own. */
const KEY_TEXT = /^[\x21-\x7e]{1,200}$/;
const MAX_PATH = 4096;
const MAX_DEPTH = 64;

const isRecord = (v: unknown): v is Record<string, unknown> => {
  if (typeof v !== 'object' || v === null || Array.isArray(v)) return false;
  const proto = Object.getPrototypeOf(v) as unknown;
  return proto === Object.prototype || proto === null;
};

/** A value that JSON holds as it is: no dates, maps, blobs or functions, no endless numbers. */
function isJsonValue(v: unknown, depth = 0): boolean {
  if (depth > MAX_DEPTH) return false;
  if (v === null || typeof v === 'string' || typeof v === 'boolean') return true;
  if (typeof v === 'number') return Number.isFinite(v);
  if (Array.isArray(v)) return v.every((x) => isJsonValue(x, depth + 1));
  return isRecord(v) && Object.values(v).every((x) => isJsonValue(x, depth + 1));
}

/**
 * A path the API client joins to its base address: it starts with one slash (two, or a scheme,
 * would send the write and its token to another server), has no dot segments that climb out of
 * the API, and no blanks, control characters or backslashes.
 */
function isApiPath(v: unknown): boolean {
  if (typeof v !== 'string' || v.length > MAX_PATH || !v.startsWith('/') || v.startsWith('//')) return false;
  for (const ch of v) {
    const code = ch.charCodeAt(0);
    if (code <= 0x20 || code === 0x7f || ch === '\\') return false;
  }
  const path = v.split(/[?#]/)[0];
  return path.split('/').every((segment) => {
    const decoded = segment.replace(/%2e/gi, '.');
    return decoded !== '.' && decoded !== '..';
  });
}

const optional = (entry: Record<string, unknown>, field: string, ok: (v: unknown) => boolean) =>
  entry[field] === undefined || ok(entry[field]);
const isText = (v: unknown) => typeof v === 'string';

/** Why a saved entry cannot be replayed as it stands; null when it can. */
export function savedWriteProblem(entry: unknown): string | null {
  if (!isRecord(entry)) return 'it is not a record';
  if (typeof entry.localId !== 'string' || !KEY_TEXT.test(entry.localId)) return 'its localId is not a key text';
  if (!optional(entry, 'idempotencyKey', (v) => typeof v === 'string' && KEY_TEXT.test(v)))
    return 'its idempotencyKey is not a key text';
  if (entry.method === undefined) return 'it has no method';
  if (typeof entry.method !== 'string' || !METHODS.has(entry.method))
    return `its method ${JSON.stringify(entry.method)} is not POST, PUT, PATCH or DELETE`;
  if (!isApiPath(entry.path)) return 'its path is not a path under the API';
  if (!optional(entry, 'payload', (v) => isJsonValue(v))) return 'its body is not a JSON value';
  if (typeof entry.status !== 'string' || !STATUSES.has(entry.status)) return 'its status is not a queue status';
  for (const field of ['feature', 'operation', 'createdAt'])
    if (!isText(entry[field])) return `its ${field} is not a text`;
  for (const field of ['entityId', 'orderScope', 'errorMessage', 'owner'])
    if (!optional(entry, field, isText)) return `its ${field} is not a text`;
  if (!optional(entry, 'errorStatus', (v) => Number.isInteger(v))) return 'its errorStatus is not a whole number';
  if (!optional(entry, 'displaySnapshot', (v) => isRecord(v) && isJsonValue(v)))
    return 'its displaySnapshot is not a JSON record';
  return null;
}

/** Keeps a refused entry, with why, where a person (or a later version) can still find it. */
export function setAside(entry: unknown, reason: string, storage: () => Storage) {
  console.warn(`[mutationQueue] A saved write was set aside and will not be sent: ${reason}`, entry);
  try {
    const store = storage();
    let kept: unknown[] = [];
    try {
      const parsed = JSON.parse(store.getItem(SET_ASIDE_KEY) ?? '[]') as unknown;
      if (Array.isArray(parsed)) kept = parsed;
    } catch {
      // A damaged list is replaced.
    }
    let copy: unknown;
    try {
      copy = JSON.parse(JSON.stringify(entry)) as unknown;
    } catch {
      copy = String(entry);
    }
    kept.push({ reason, setAsideAt: new Date().toISOString(), entry: copy });
    store.setItem(SET_ASIDE_KEY, JSON.stringify(kept));
  } catch (err) {
    console.warn('[mutationQueue] Could not keep the set-aside write in Web Storage:', err);
  }
}
