// Conflict-safe writes: an edit made on an old copy of a record never silently overwrites a
// colleague's newer change, and is never thrown away because a colleague changed something else.
//
// A write that changes an existing record or sheet carries a `WriteBase`: the version it was based
// on (sent as If-Match) and, for each field it covers (for a sheet, each row and field), the value
// the user started from. When the server answers 412 with the record as it now stands, `mergeStale`
// works field by field from what the entry stores, so it runs on a replay after a restart with no
// screen open:
//   - a field the user did not change takes the server's value;
//   - a field the user changed whose server value still equals the base keeps the user's value;
//   - a field changed on both sides to different values is a clash.
// With no clash the merged write goes again at once on the new version; with a clash the entry is
// held for the user to choose (`keepServers`, `applyMine`).
//
// A screen builds the base from the record it showed:
//   base: baseFromRecord(student, Object.keys(body), { at: { nextOfKinFullname: 'nextOfKin.fullName' } })
// and, for a sheet, adds `rows` (see RowsBase).

/** One field of a write, as the user found it. */
export interface FieldBase {
  value: unknown;
  /** Where the server's record keeps the field (dotted path), when not under the field's own name. */
  at?: string;
  /** The field's name for people ("First name"). */
  label?: string;
  /** The field's values in the words the screen shows them ("approved" → "Approved"). */
  words?: Record<string, string>;
  /**
   * The value also names the record in the write's path (the campus a set-main makes main): a merge
   * that takes the server's value sends the write to the server's record instead, where it changes
   * nothing. Otherwise the path would still make the user's old choice over a colleague's newer one.
   */
  inPath?: boolean;
}

/** The rows of a sheet (a score sheet, a register): each row's fields as the user found them. */
export interface RowsBase {
  /** Payload field holding the rows sent. */
  list: string;
  /** Row field that names a row (a registration number, a student id). */
  key: string;
  /** Where the server's record lists its rows, when not under `list`. */
  at?: string;
  /** Where a server row keeps the key, when not under `key`. */
  keyAt?: string;
  /** Where a server row keeps a field, when not under the field's name. */
  fieldsAt?: Record<string, string>;
  /** Field names for people. */
  labels?: Record<string, string>;
  /** Row names for people, by key, when the key is no name (a student id). */
  names?: Record<string, string>;
  /** Field → value → the words the screen shows it in ("present" → "Present"). */
  words?: Record<string, Record<string, string>>;
  /** Key → field → base value. A row or field missing here is sent as the user left it. */
  rows: Record<string, Record<string, unknown>>;
  /**
   * The list sent is the whole list (a timetable week), rows only added and removed: rows the
   * server gained meanwhile are kept, a row the user removed stays removed unless the server
   * changed it (a clash), and a row the server lost that the user left alone stays lost. Rows are
   * sent back as the server shows them: `fieldsAt` reads a field of the user's rows too.
   */
  whole?: boolean;
  /**
   * A whole list: keys of rows the user added that the server already shows (an attempt whose
   * answer was lost put them there), so they pass for the server's in `rows` but are still the
   * user's own for a later save of theirs (see rebaseFollower).
   */
  own?: string[];
}

export interface WriteBase {
  /** The version the write was based on, sent as If-Match. */
  version: string;
  fields?: Record<string, FieldBase>;
  rows?: RowsBase;
  /** Where to read the record again when a 412 answer does not carry it. */
  readPath?: string;
}

/** One field changed on both sides to different values. */
export interface Clash {
  field: string;
  label: string;
  /** The row's key, for a sheet. */
  row?: string;
  /** The row's name for people, when the key is no name. */
  rowName?: string;
  yours: unknown;
  server: unknown;
  /** The field's values in words, from the write's base (see clashValueText). */
  words?: Record<string, string>;
  /** The user removed the row, the server changed it: the server's row, put back when the user keeps the server's. */
  restore?: Record<string, unknown>;
}

/** A write held because of clashes, waiting for the user's choice. */
export interface HeldClash {
  /** The server's version the clashes were found against. */
  version: string;
  clashes: Clash[];
}

/** What a write holds that the merge changes. */
export interface MergeInput {
  path: string;
  payload?: Record<string, unknown> | unknown[];
  base: WriteBase;
}

export interface MergeResult {
  path: string;
  payload?: Record<string, unknown> | unknown[];
  /** The new base: the server's values, on the server's version. */
  base: WriteBase;
  clashes: Clash[];
}

export const CLASH_MESSAGE = 'Changed on the server by someone else since you edited it. Choose which values to keep.';

// ---- values -----------------------------------------------------------------------------------

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** Reads a dotted path; undefined when any step is missing. */
export function readPath(record: unknown, path: string): unknown {
  let at: unknown = record;
  for (const step of path.split('.')) {
    if (!isRecord(at)) return undefined;
    at = at[step];
  }
  return at;
}

/** A value as text: primitives as themselves, absent as empty, anything else as JSON. */
function asText(value: unknown): string {
  if (value === undefined || value === null) return '';
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean' || typeof value === 'bigint') return value.toString();
  return JSON.stringify(value);
}

/** A reference expanded into a record compares (and is sent) as its identifier. */
export function normalise(value: unknown): unknown {
  if (isRecord(value) && typeof value._id === 'string') return value._id;
  return value;
}

/** Equal as far as a form can tell: absent, null and empty text are one; 15 and "15" are one. */
export function sameValue(a: unknown, b: unknown): boolean {
  const x = normalise(a) ?? '';
  const y = normalise(b) ?? '';
  if (typeof x !== 'object' && typeof y !== 'object') return asText(x) === asText(y);
  return JSON.stringify(x) === JSON.stringify(y);
}

/** How a value reads in the clash panel. */
/** A clash's value as the screen words it, else as `valueText` shows any value. */
export function clashValueText(clash: Pick<Clash, 'words'>, value: unknown): string {
  const word = typeof value === 'string' || typeof value === 'number' ? clash.words?.[String(value)] : undefined;
  return word ?? valueText(value);
}

const rowWords = (rowsBase: RowsBase, field: string) =>
  rowsBase.words?.[field] ? { words: rowsBase.words[field] } : {};

export function valueText(value: unknown): string {
  if (value === undefined || value === null || value === '') return '(empty)';
  if (isRecord(value)) {
    const named = [value.code, value.subclass].filter((p) => typeof p === 'string' && p !== '').join(' ');
    for (const text of [named, value.name, value.session, value.term, value._id])
      if (typeof text === 'string' && text !== '') return text;
    return JSON.stringify(value);
  }
  if (Array.isArray(value)) return value.map(valueText).join(', ');
  return asText(value);
}

// ---- the path's query (a status change carries its new value there) ------------------------

function splitPath(path: string): { bare: string; query: URLSearchParams } {
  const at = path.indexOf('?');
  return at < 0
    ? { bare: path, query: new URLSearchParams() }
    : { bare: path.slice(0, at), query: new URLSearchParams(path.slice(at + 1)) };
}

function joinPath(bare: string, query: URLSearchParams): string {
  const text = query.toString();
  return text ? `${bare}?${text}` : bare;
}

/** The path with the segment naming `from` made to name `to`. */
function renamedIn(bare: string, from: unknown, to: unknown): string {
  const was = encodeURIComponent(asText(normalise(from)));
  const now = encodeURIComponent(asText(normalise(to)));
  return bare
    .split('/')
    .map((segment) => (segment === was ? now : segment))
    .join('/');
}

// ---- building a base --------------------------------------------------------------------------

/**
 * The version of a record as the server keeps it: `updatedAt`, else `version`, else `createdAt`
 * (a record never changed since it was made). Without the last, the first edit of such a record
 * would go without a precondition and could be applied over a colleague's newer change.
 */
export function versionOf(record: unknown): string | undefined {
  if (!isRecord(record)) return undefined;
  for (const v of [record.updatedAt, record.version, record.createdAt]) if (typeof v === 'string' && v !== '') return v;
  return undefined;
}

/**
 * The base of a write that changes `fields` of `record` (the record as the screen showed it).
 * Undefined when the record carries no version: the write is then sent without a precondition,
 * as before.
 */
export function baseFromRecord(
  record: unknown,
  fields: readonly string[],
  options: {
    at?: Record<string, string>;
    labels?: Record<string, string>;
    /** Field → value → its words on screen, for the clash panel ("approved" → "Accepted"). */
    words?: Record<string, Record<string, string>>;
    readPath?: string;
  } = {},
): WriteBase | undefined {
  const version = versionOf(record);
  if (version === undefined) return undefined;
  const out: Record<string, FieldBase> = {};
  for (const field of fields) {
    const at = options.at?.[field];
    const entry: FieldBase = { value: normalise(readPath(record, at ?? field)) ?? '' };
    if (at) entry.at = at;
    const label = options.labels?.[field];
    if (label) entry.label = label;
    const words = options.words?.[field];
    if (words) entry.words = words;
    out[field] = entry;
  }
  const base: WriteBase = { version, fields: out };
  if (options.readPath) base.readPath = options.readPath;
  return base;
}

// ---- the merge --------------------------------------------------------------------------------

type Side = 'mine' | 'clash' | 'theirs';

/** One field: whose value the merged write sends. */
function decide(mine: unknown, base: unknown, theirs: unknown): Side {
  if (theirs === undefined) return 'mine'; // the server no longer shows the field: nothing to weigh
  if (sameValue(mine, base)) return 'theirs';
  if (sameValue(theirs, base) || sameValue(theirs, mine)) return 'mine';
  return 'clash';
}

/**
 * Merges a write refused as stale with the record as it now stands on the server (`server`, at
 * `version`). Pure: the caller stores the result.
 */
export function mergeStale(input: MergeInput, server: unknown, version: string): MergeResult {
  const clashes: Clash[] = [];
  const split = splitPath(input.path);
  const { query } = split;
  let { bare } = split;
  const body = isRecord(input.payload) ? { ...input.payload } : input.payload;
  const next: WriteBase = { ...input.base, version };

  if (input.base.fields) {
    const fields: Record<string, FieldBase> = {};
    for (const [field, base] of Object.entries(input.base.fields)) {
      const inBody = isRecord(body) && field in body;
      const inQuery = !inBody && query.has(field);
      const mine = inBody ? (body as Record<string, unknown>)[field] : inQuery ? query.get(field) : undefined;
      const theirs = normalise(readPath(server, base.at ?? field));
      const side = decide(mine, base.value, theirs);
      if (side === 'theirs') {
        if (inBody) (body as Record<string, unknown>)[field] = theirs;
        else if (inQuery) query.set(field, asText(theirs));
        if (base.inPath && theirs !== undefined && !sameValue(mine, theirs)) bare = renamedIn(bare, mine, theirs);
      } else if (side === 'clash') {
        clashes.push({
          field,
          label: base.label ?? field,
          ...(base.words ? { words: base.words } : {}),
          yours: mine,
          server: readPath(server, base.at ?? field),
        });
      }
      fields[field] = { ...base, value: theirs === undefined ? base.value : theirs };
    }
    next.fields = fields;
  }

  let payload: MergeResult['payload'] = body;
  const rowsBase = input.base.rows;
  if (rowsBase?.whole && isRecord(body) && Array.isArray(body[rowsBase.list])) {
    const merged = mergeWholeList(rowsBase, body[rowsBase.list] as unknown[], server, clashes);
    payload = { ...body, [rowsBase.list]: merged.list };
    const { own: _own, ...rest } = rowsBase;
    next.rows = { ...rest, rows: merged.rows, ...(merged.own.length > 0 ? { own: merged.own } : {}) };
  } else if (rowsBase && isRecord(body) && Array.isArray(body[rowsBase.list])) {
    const serverRows = readPath(server, rowsBase.at ?? rowsBase.list);
    const byKey = new Map<string, unknown>();
    if (Array.isArray(serverRows))
      for (const row of serverRows) {
        const key = normalise(readPath(row, rowsBase.keyAt ?? rowsBase.key));
        if (key !== undefined && key !== null) byKey.set(asText(key), row);
      }
    const newRows: Record<string, Record<string, unknown>> = {};
    const merged = (body[rowsBase.list] as unknown[]).map((row) => {
      if (!isRecord(row)) return row;
      const key = asText(row[rowsBase.key]);
      const bases = rowsBase.rows[key];
      const serverRow = byKey.get(key);
      if (!bases) return row;
      if (serverRow === undefined) {
        newRows[key] = bases;
        return row;
      }
      const out = { ...row };
      newRows[key] = {};
      for (const [field, baseValue] of Object.entries(bases)) {
        const theirsRaw = readPath(serverRow, rowsBase.fieldsAt?.[field] ?? field);
        const theirs = normalise(theirsRaw);
        const side = decide(out[field], baseValue, theirs);
        if (side === 'theirs') out[field] = theirs;
        else if (side === 'clash')
          clashes.push({
            field,
            label: rowsBase.labels?.[field] ?? field,
            row: key,
            ...(rowsBase.names?.[key] ? { rowName: rowsBase.names[key] } : {}),
            ...rowWords(rowsBase, field),
            yours: out[field],
            server: theirsRaw,
          });
        newRows[key][field] = theirs === undefined ? baseValue : theirs;
      }
      return out;
    });
    payload = { ...body, [rowsBase.list]: merged };
    next.rows = { ...rowsBase, rows: newRows };
  }

  return { path: joinPath(bare, query), payload, base: next, clashes };
}

/** The server's rows by key. */
function serverRowsOf(rowsBase: RowsBase, server: unknown): Map<string, Record<string, unknown>> {
  const byKey = new Map<string, Record<string, unknown>>();
  const serverRows = readPath(server, rowsBase.at ?? rowsBase.list);
  if (Array.isArray(serverRows))
    for (const row of serverRows) {
      if (!isRecord(row)) continue;
      const key = normalise(readPath(row, rowsBase.keyAt ?? rowsBase.key));
      if (key !== undefined && key !== null) byKey.set(asText(key), row);
    }
  return byKey;
}

/** A whole list against the server's (see RowsBase.whole): the rows to send and their new bases. */
function mergeWholeList(rowsBase: RowsBase, sent: unknown[], server: unknown, clashes: Clash[]) {
  const byKey = serverRowsOf(rowsBase, server);
  const fieldNames = Object.keys(Object.values(rowsBase.rows)[0] ?? {});
  // Rows are sent back as the server shows them, so one path reads a field of either side's row.
  const valueOf = (row: Record<string, unknown>, f: string) => readPath(row, rowsBase.fieldsAt?.[f] ?? f);
  const baseOf = (row: Record<string, unknown>, fields: string[]) =>
    Object.fromEntries(fields.map((f) => [f, normalise(valueOf(row, f))]));
  const changedFrom = (row: Record<string, unknown>, bases: Record<string, unknown>) =>
    Object.keys(bases).filter((f) => !sameValue(valueOf(row, f), bases[f]));
  const list: unknown[] = [];
  const rows: Record<string, Record<string, unknown>> = {};
  const sentKeys = new Set<string>();
  const ownBefore = new Set(rowsBase.own ?? []);
  const own: string[] = [];
  for (const row of sent) {
    if (!isRecord(row)) {
      list.push(row);
      continue;
    }
    const key = asText(row[rowsBase.key]);
    sentKeys.add(key);
    const bases = rowsBase.rows[key];
    const serverRow = byKey.get(key);
    // The user's own new row (also when an earlier save of theirs already put it there).
    if (!bases) {
      list.push(row);
      if (serverRow) {
        rows[key] = baseOf(serverRow, fieldNames);
        own.push(key);
      }
      continue;
    }
    if (ownBefore.has(key) && serverRow) own.push(key);
    if (!serverRow) {
      // Removed on the server: gone, unless the user changed it.
      if (changedFrom(row, bases).length > 0) list.push(row);
      continue;
    }
    const out = { ...row };
    for (const [field, baseValue] of Object.entries(bases)) {
      const theirsRaw = valueOf(serverRow, field);
      const mine = valueOf(row, field);
      const side = decide(mine, baseValue, normalise(theirsRaw));
      // The server's own value, in the shape its rows keep it (a subject record, not its name).
      const top = (rowsBase.fieldsAt?.[field] ?? field).split('.')[0];
      if (side === 'theirs') out[top] = serverRow[top];
      else if (side === 'clash')
        clashes.push({
          field,
          label: rowsBase.labels?.[field] ?? field,
          row: key,
          ...(rowsBase.names?.[key] ? { rowName: rowsBase.names[key] } : {}),
          ...rowWords(rowsBase, field),
          yours: mine,
          server: theirsRaw,
        });
    }
    list.push(out);
    rows[key] = baseOf(serverRow, Object.keys(bases));
  }
  for (const [key, serverRow] of byKey) {
    if (sentKeys.has(key)) continue;
    const bases = rowsBase.rows[key];
    if (!bases) {
      // Added on the server meanwhile: kept.
      list.push(serverRow);
      rows[key] = baseOf(serverRow, fieldNames);
      continue;
    }
    // Removed by the user: the removal stands unless the server changed the row meanwhile.
    const changed = changedFrom(serverRow, bases);
    rows[key] = baseOf(serverRow, Object.keys(bases));
    if (changed.length === 0) continue;
    const field = changed[0];
    clashes.push({
      field,
      label: rowsBase.labels?.[field] ?? field,
      row: key,
      ...(rowsBase.names?.[key] ? { rowName: rowsBase.names[key] } : {}),
      ...rowWords(rowsBase, field),
      yours: null,
      server: valueOf(serverRow, field),
      restore: serverRow,
    });
  }
  return { list, rows, own };
}

/**
 * The user keeps the server's values for every clash. Returns the write to send for what else the
 * user changed, or null when nothing of theirs is left (the entry is then dropped).
 */
export function keepServers(input: MergeInput, held: HeldClash): Omit<MergeResult, 'clashes'> | null {
  const { bare, query } = splitPath(input.path);
  const body = isRecord(input.payload) ? { ...input.payload } : input.payload;
  let changed = false;
  const rowsBase = input.base.rows;
  const rowList =
    rowsBase && isRecord(body) && Array.isArray(body[rowsBase.list]) ? [...(body[rowsBase.list] as unknown[])] : null;

  for (const clash of held.clashes) {
    const theirs = normalise(clash.server);
    if (clash.row === undefined) {
      if (isRecord(body) && clash.field in body) body[clash.field] = theirs;
      else if (query.has(clash.field)) query.set(clash.field, asText(theirs));
    } else if (rowList && rowsBase) {
      const i = rowList.findIndex((r) => isRecord(r) && asText(r[rowsBase.key]) === clash.row);
      if (i >= 0) rowList[i] = { ...(rowList[i] as Record<string, unknown>), [clash.field]: theirs };
      else if (clash.restore) rowList.push(clash.restore);
    }
  }
  // Anything still differing from the server's values (now the base) is the user's own change.
  for (const [field, base] of Object.entries(input.base.fields ?? {})) {
    const mine = isRecord(body) && field in body ? body[field] : query.has(field) ? query.get(field) : undefined;
    if (mine !== undefined && !sameValue(mine, base.value)) changed = true;
  }
  if (rowList && rowsBase) {
    // A whole list: a row the user removed is a change of theirs still to send.
    if (rowsBase.whole) {
      const kept = new Set(rowList.filter(isRecord).map((r) => asText(r[rowsBase.key])));
      if (Object.keys(rowsBase.rows).some((key) => !kept.has(key))) changed = true;
    }
    for (const row of rowList) {
      if (!isRecord(row)) continue;
      const bases = rowsBase.rows[asText(row[rowsBase.key])];
      if (!bases) {
        changed = true;
        continue;
      }
      for (const [field, value] of Object.entries(bases)) if (!sameValue(row[field], value)) changed = true;
    }
  }
  if (!changed) return null;
  const payload = rowList && rowsBase && isRecord(body) ? { ...body, [rowsBase.list]: rowList } : body;
  return { path: joinPath(bare, query), payload, base: input.base };
}

/** The value a write sends for a field: in its body, else in its path's query. */
function mineOf(input: Pick<MergeInput, 'path' | 'payload'>, field: string): { found: boolean; value?: unknown } {
  if (isRecord(input.payload) && field in input.payload) return { found: true, value: input.payload[field] };
  const { query } = splitPath(input.path);
  return query.has(field) ? { found: true, value: query.get(field) } : { found: false };
}

/** Whether the write changes the field from `value`: it was made on top of a write that set it. */
function changesFrom(write: MergeInput, field: string, value: unknown): boolean {
  const base = write.base.fields?.[field];
  const mine = mineOf(write, field);
  return base !== undefined && mine.found && sameValue(base.value, value) && !sameValue(mine.value, value);
}

/**
 * A later queued write of the same record, once an earlier one went through. Where the later one
 * starts from the value the earlier one changed (both were made on the same old copy), its base
 * becomes the earlier write's value: that change is the user's own, not a colleague's, and must
 * not pass for a clash when the later write is merged. Null when nothing changes.
 *
 * `between` are the record's writes queued between the two, as they were made. When one of them
 * changed the field again starting from the earlier write's value (the screen showed the earlier
 * write in place), the later write started from that one's value, which only looks like the old
 * copy's (turned off, then on, then off again): its base stays as it is.
 */
export function rebaseFollower(
  earlier: MergeInput,
  later: MergeInput,
  between: readonly MergeInput[] = [],
): WriteBase | null {
  let changed = false;
  const next: WriteBase = { ...later.base };
  if (later.base.fields && earlier.base.fields) {
    const fields = { ...later.base.fields };
    for (const [field, base] of Object.entries(later.base.fields)) {
      const before = earlier.base.fields[field];
      const sent = mineOf(earlier, field);
      const mine = mineOf(later, field);
      // Only a field both writes changed: one the later write left as it found it takes the
      // server's value (the earlier write's) in the merge anyway.
      if (!before || !sent.found || !mine.found || sameValue(mine.value, base.value)) continue;
      if (sameValue(sent.value, before.value) || !sameValue(base.value, before.value)) continue;
      if (between.some((w) => changesFrom(w, field, sent.value))) continue;
      fields[field] = { ...base, value: normalise(sent.value) };
      changed = true;
    }
    next.fields = fields;
  }
  const rowsBase = later.base.rows;
  const earlierRows = earlier.base.rows;
  if (
    rowsBase?.whole &&
    earlierRows?.whole &&
    isRecord(earlier.payload) &&
    Array.isArray(earlier.payload[earlierRows.list])
  ) {
    // A whole list: the rows the earlier write added are the user's own now (the later write was
    // made on the week showing them), and the rows it removed are gone by the user's hand. Rows it
    // sent only because the server had them (merged in from a colleague's save) the later write
    // never saw: they stay out of its base, or its merge would take them for the user's removals.
    const sent = (earlier.payload[earlierRows.list] as unknown[]).filter(isRecord);
    const sentKeys = new Set(sent.map((r) => asText(r[earlierRows.key])));
    const ownKeys = new Set(earlierRows.own ?? []);
    const fields = Object.keys(Object.values(rowsBase.rows)[0] ?? Object.values(earlierRows.rows)[0] ?? {});
    const rows: Record<string, Record<string, unknown>> = {};
    for (const [key, bases] of Object.entries(rowsBase.rows))
      if (!(key in earlierRows.rows) || sentKeys.has(key)) rows[key] = bases;
    for (const row of sent) {
      const key = asText(row[earlierRows.key]);
      if (key === '' || (key in earlierRows.rows && !ownKeys.has(key))) continue;
      rows[key] = Object.fromEntries(fields.map((f) => [f, normalise(readPath(row, rowsBase.fieldsAt?.[f] ?? f))]));
    }
    const same = JSON.stringify(rows) === JSON.stringify(rowsBase.rows);
    if (!same) {
      next.rows = { ...rowsBase, rows };
      changed = true;
    }
  } else if (rowsBase && earlierRows && isRecord(earlier.payload) && Array.isArray(earlier.payload[earlierRows.list])) {
    const sentRows = new Map<string, Record<string, unknown>>();
    for (const row of earlier.payload[earlierRows.list] as unknown[])
      if (isRecord(row)) sentRows.set(asText(row[earlierRows.key]), row);
    const laterRows = new Map<string, Record<string, unknown>>();
    const laterList = isRecord(later.payload) ? later.payload[rowsBase.list] : undefined;
    if (Array.isArray(laterList))
      for (const row of laterList as unknown[]) if (isRecord(row)) laterRows.set(asText(row[rowsBase.key]), row);
    const rows: Record<string, Record<string, unknown>> = {};
    for (const [key, bases] of Object.entries(rowsBase.rows)) {
      const sent = sentRows.get(key);
      const before = earlierRows.rows[key];
      rows[key] = { ...bases };
      if (!sent || !before) continue;
      const mine = laterRows.get(key);
      for (const [field, value] of Object.entries(bases)) {
        if (!(field in sent) || !(field in before) || !mine || sameValue(mine[field], value)) continue;
        if (sameValue(sent[field], before[field]) || !sameValue(value, before[field])) continue;
        rows[key][field] = normalise(sent[field]);
        changed = true;
      }
    }
    next.rows = { ...rowsBase, rows };
  }
  return changed ? next : null;
}

/** The record and version a 412 answer carries (`data`, and `version` else the record's own). */
export function staleAnswer(body: unknown, etag?: unknown): { record: unknown; version: string } | null {
  if (!isRecord(body)) return null;
  const record = body.data;
  if (!isRecord(record)) return null;
  const fromTag = typeof etag === 'string' ? etag.replace(/^W\//, '').replace(/^"|"$/g, '') : undefined;
  const version = (typeof body.version === 'string' && body.version) || versionOf(record) || fromTag;
  return version ? { record, version } : null;
}

/** The If-Match header value of a base. */
export const ifMatch = (base: WriteBase) => `"${base.version}"`;
