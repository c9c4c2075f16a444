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
 * `held` holds "record|field" for each clash the queue shows at the end.
 */
export function overwrittenFields(
  intents: readonly Intent[],
  ledger: readonly LedgerLine[],
  current: (record: string, field: string) => unknown,
  held: ReadonlySet<string>,
): string[] {
  const appliedAt = new Map<string, number>();
  for (const e of ledger) {
    if (!e.idempotencyKey || e.status < 200 || e.status >= 300) continue;
    const root = rootKey(e.idempotencyKey);
    if (!appliedAt.has(root) || appliedAt.get(root)! > e.seq) appliedAt.set(root, e.seq);
  }
  const last = new Map<string, { seq: number; intent: Intent }>();
  for (const intent of intents) {
    const seqs = intent.keys.map((k) => appliedAt.get(rootKey(k))).filter((s): s is number => s !== undefined);
    if (seqs.length === 0) continue;
    const seq = Math.min(...seqs);
    const at = `${intent.record}|${intent.field}`;
    const before = last.get(at);
    if (!before || before.seq < seq) last.set(at, { seq, intent });
  }
  const out: string[] = [];
  for (const [at, { intent }] of last) {
    if (held.has(at)) continue;
    const now = current(intent.record, intent.field);
    if (asText(now) !== asText(intent.value))
      out.push(`${at} holds "${asText(now)}", last meant "${asText(intent.value)}" (by ${intent.author})`);
  }
  return out;
}
