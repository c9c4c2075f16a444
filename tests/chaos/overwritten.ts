// "Overwritten": after the run, every field a write meant to set holds the value of the last write
// the server applied to it, or the write is held in the queue with that field among its clashes
// (the user is shown both values). A field holding anything else was overwritten: typically an
// offline edit replayed over a colleague's newer change of a field it never meant to touch.
//
// Generic over screens: a screen's writes add their intents (record, field, value, the write's
// keys) and, at the end, the records as the server holds them; sheets use a record per sheet row.

export interface Intent {
  /** Who made it ("A" the program under faults, "B" the colleague), for the report. */
  author: string;
  /** A record's identity ("student:<id>", "sheet:<allocation>:<reg. no.>"). */
  record: string;
  field: string;
  value: unknown;
  /** The write's Idempotency-Keys (a key sent again after a 412 is "<key>.<round>"). */
  keys: string[];
}

export interface LedgerLine {
  seq: number;
  idempotencyKey: string | null;
  status: number;
}

/** The first key of a write, whatever round of a merge sent it. */
export const rootKey = (key: string) => key.replace(/\.\d+$/, '');

const asText = (v: unknown) => (v === undefined || v === null ? '' : typeof v === 'string' ? v : JSON.stringify(v));

/**
 * The overwritten fields, each described. `current(record, field)` reads the server's final value;
 * `held` holds "record|field" for each clash the queue shows at the end; `waiting` the first keys of
 * the writes the queue still holds as refused (the user's to retry or discard).
 *
 * A write left refused still counts for its fields when it came after the last applied one: a sheet
 * or form saved again shows it and so sends its value again under the later write's key. The field
 * may then hold that value as well as the last applied one, and nothing else.
 */
export function overwrittenFields(
  intents: readonly Intent[],
  ledger: readonly LedgerLine[],
  current: (record: string, field: string) => unknown,
  held: ReadonlySet<string>,
  waiting: ReadonlySet<string> = new Set(),
): string[] {
  const appliedAt = new Map<string, number>();
  for (const e of ledger) {
    if (!e.idempotencyKey || e.status < 200 || e.status >= 300) continue;
    const root = rootKey(e.idempotencyKey);
    if (!appliedAt.has(root) || appliedAt.get(root)! > e.seq) appliedAt.set(root, e.seq);
  }
  const last = new Map<string, { seq: number; at: number; intent: Intent }>();
  intents.forEach((intent, at) => {
    const seqs = intent.keys.map((k) => appliedAt.get(rootKey(k))).filter((s): s is number => s !== undefined);
    if (seqs.length === 0) return;
    const seq = Math.min(...seqs);
    const field = `${intent.record}|${intent.field}`;
    const before = last.get(field);
    if (!before || before.seq < seq) last.set(field, { seq, at, intent });
  });
  const out: string[] = [];
  for (const [field, { at, intent }] of last) {
    if (held.has(field)) continue;
    const now = asText(current(intent.record, intent.field));
    if (now === asText(intent.value)) continue;
    const carried = intents.some(
      (t, k) =>
        k > at &&
        `${t.record}|${t.field}` === field &&
        t.keys.some((key) => waiting.has(rootKey(key))) &&
        asText(t.value) === now,
    );
    if (!carried) out.push(`${field} holds "${now}", last meant "${asText(intent.value)}" (by ${intent.author})`);
  }
  return out;
}
