// The chaos run of money and stock: the real program, signed in as the bursar, makes N writes of the
// fees, expenses and inventory screens (fee schedules, expenses, approvals and rejections, restocks
// and issues, through the screens' own functions and so the real write queue) while a seeded
// schedule of faults drives the sandbox: the server down for some writes, a write applied and its
// answer lost, 500 answers, and the network flapping. A second copy of the program, signed in as
// the director, decides the same expenses at the same moment (approve where the bursar rejects,
// and the other way round), online.
//
// At the end, against the server's ledger and records:
//   lost        a write reported sent or saved that was neither applied nor left in the queue;
//   duplicated  a write applied more than once;
//   stock       an item whose quantity moved by other than the sum of the movements applied to it,
//               or whose movements are not one per applied restock or issue;
//   overwritten an expense decided twice (a second decision applied over the first), or whose
//               status is not the one its first applied decision set.
import { call, control, DEMO, login, startSandbox } from '../sandbox/harness';
import { inPage, sleep, type Session } from '../e2e/harness';
import { seededRandom } from './chaos';
import { accountWrites, drainQueues, readLedger, serverUp, signInProgram, writeRecorder } from './programs';

const BURSAR = 'bursar@crestwood.sch.ng';

export type FinanceWrite = 'schedule' | 'expense' | 'decide' | 'restock' | 'issue';
const MIX: FinanceWrite[] = [
  'schedule',
  'expense',
  'expense',
  'decide',
  'decide',
  'restock',
  'restock',
  'issue',
  'issue',
];
export const FINANCE_FAULTS = ['down', 'drop', '500', 'flap'] as const;
type Fault = (typeof FINANCE_FAULTS)[number];

export interface FinanceReport {
  writes: number;
  byKind: Record<FinanceWrite, number>;
  faults: Record<Fault, number>;
  lost: string[];
  duplicated: string[];
  stock: string[];
  overwritten: string[];
  /** Decisions of the bursar held as a clash with the director's, for the user's choice. */
  clashesHeld: number;
  /** Writes refused by the server, at once or in the queue (with the reason). */
  refused: number;
  left: Array<{ path: string; status: string; errorMessage?: string; clash: boolean }>;
  seconds: number;
}

// Records the Idempotency-Key of each write as it is first sent, against the write being made. The
// screens' writes answer the kit's outcome (the inventory's with its success text beside it).
const RECORDER = writeRecorder(
  '__fin',
  `async (spec) => {
    if (spec.kind === 'schedule') return H.fees.createSchedule(spec.form);
    if (spec.kind === 'expense') return H.expenses.recordExpense(spec.form);
    if (spec.kind === 'approve') return H.expenses.approveExpense(H.expenses.expenseOf(spec.record), spec.note);
    if (spec.kind === 'reject') return H.expenses.rejectExpense(H.expenses.expenseOf(spec.record), spec.note);
    if (spec.kind === 'restock') return H.inventory.restockItem(spec.item, String(spec.quantity), 'chaos');
    return H.inventory.issueItem(spec.item, String(spec.quantity), 'Chaos class', '');
  }`,
);
const HOOKS = ['fees', 'expenses', 'inventory'];

export async function runFinanceChaos(options: {
  writes: number;
  seed: number;
  log?: (line: string) => void;
}): Promise<FinanceReport> {
  const log = options.log ?? (() => undefined);
  const rnd = seededRandom(options.seed);
  const t0 = Date.now();
  const sandbox = await startSandbox(['--seed', 'demo', '--faults']);
  let bursar: Session | undefined;
  let director: Session | undefined;
  try {
    const token = (await login(sandbox.base, DEMO.director)).token;
    const get = async (path: string) => (await call(sandbox.base, 'GET', path, { token })).body;
    const ctl = async (path: string, body?: unknown) => {
      const r = await control(sandbox, 'POST', path, body);
      if (r.status !== 200) throw new Error(`control ${path}: ${r.status}`);
    };

    const sessions = (await get('/session?limit=100')).sessions as Array<{ _id: string; session: string }>;
    const terms = (await get('/term?limit=100')).terms as Array<{ _id: string; session: string; term: string }>;
    const sections = (await get('/section?limit=100')).sections as Array<{ _id: string }>;
    const current = sessions.find((s) => s.session === '2025/2026')!;
    const firstTerm = terms.find((t) => t.session === '2025/2026' && t.term === '1st')!;
    const items = ((await get('/inventory?limit=500')).data.items as Array<Record<string, unknown>>).filter(
      (it) => it.status !== 'disposed',
    );
    // A few items take every movement, so that the stock is tested hard.
    const stocked = items.slice(0, 5);
    const startOf = new Map(
      stocked.map((it) => [it._id as string, { qty: Number(it.quantity), moves: (it.movements as unknown[]).length }]),
    );

    bursar = await signInProgram(BURSAR, sandbox.base, RECORDER, HOOKS);
    director = await signInProgram(DEMO.director, sandbox.base, RECORDER, HOOKS);
    const page = <T>(s: Session, body: string, ...args: unknown[]) => inPage<T>(s, body, ...args);

    const byKind = Object.fromEntries(MIX.map((k) => [k, 0])) as Record<FinanceWrite, number>;
    const faults = Object.fromEntries(FINANCE_FAULTS.map((k) => [k, 0])) as Record<Fault, number>;
    const keysOf = new Map<number, string[]>();
    const outcomeOf = new Map<number, string>();
    const movementOf = new Map<number, { item: string; delta: number }>();
    const decided = new Set<string>();
    let expenseCopy: Array<Record<string, unknown>> = [];
    let refusedAtOnce = 0;
    let down = false;
    const goDown = async () => {
      await ctl('/down');
      down = true;
    };
    const goUp = async () => {
      await serverUp(sandbox, [bursar!, director!]);
      down = false;
    };

    // Free fee slots: last session's first and second terms, for every section (then refusals).
    const prev = sessions.find((s) => s.session === '2024/2025')!;
    const slots = terms
      .filter((t) => t.session === '2024/2025' && t.term !== '3rd')
      .flatMap((t) => sections.map((sec) => ({ term: t._id, section: sec._id })));
    let slot = 0;

    const specOf = async (i: number, kind: FinanceWrite) => {
      if (kind === 'schedule') {
        const s = slots[slot++ % slots.length];
        return {
          kind,
          form: {
            section: s.section,
            session: prev._id,
            term: s.term,
            amount: String(50_000 + i),
            lateFees: '1000',
            openDate: '2024-09-09',
            closeDate: '2024-10-04',
          },
        };
      }
      if (kind === 'expense')
        return {
          kind,
          form: {
            reason: `Chaos expense ${i}`,
            amount: String(1000 + i),
            section: rnd.pick(sections)._id,
            session: current._id,
            term: firstTerm._id,
          },
        };
      if (kind === 'restock' || kind === 'issue') {
        const item = rnd.pick(stocked);
        return { kind, item, quantity: kind === 'restock' ? rnd.int(1, 5) : 1 };
      }
      return null;
    };

    /** Makes write i in the bursar's program; a decision races the director's opposite one. */
    const write = async (i: number, kind: FinanceWrite) => {
      byKind[kind]++;
      let spec: Record<string, unknown> | null = await specOf(i, kind);
      let colleague: Promise<unknown> | undefined;
      if (kind === 'decide') {
        // Read fresh while the server is up; while it is down, the copy read last (as the screen has).
        if (!down) expenseCopy = (await get('/expenses?limit=2000')).expenses as Array<Record<string, unknown>>;
        const pending = expenseCopy.filter((e) => e.status === 'pending' && !decided.has(e._id as string));
        if (pending.length === 0) {
          spec = await specOf(i, 'expense');
          byKind.decide--;
          byKind.expense++;
        } else {
          const record = rnd.pick(pending);
          decided.add(record._id as string);
          const approving = rnd.next() < 0.5;
          spec = { kind: approving ? 'approve' : 'reject', record, note: `Bursar ${i}` };
          // The director, online, decides the other way at the same moment, from the same copy.
          if (!down)
            colleague = page(director!, 'return window.__fin.write(arguments[0], arguments[1]);', 1_000_000 + i, {
              kind: approving ? 'reject' : 'approve',
              record,
              note: `Director ${i}`,
            });
        }
      }
      const [r] = await Promise.all([
        page<{ outcome: string; keys: string[] }>(
          bursar!,
          'return window.__fin.write(arguments[0], arguments[1]);',
          i,
          spec,
        ),
        colleague,
      ]);
      keysOf.set(i, r.keys);
      outcomeOf.set(i, r.outcome);
      if (r.outcome === 'refused') refusedAtOnce++;
      if (spec && (spec.kind === 'restock' || spec.kind === 'issue'))
        movementOf.set(i, {
          item: (spec.item as { _id: string })._id,
          delta: spec.kind === 'restock' ? Number(spec.quantity) : -Number(spec.quantity),
        });
    };

    let i = 0;
    let upAt = -1;
    while (i < options.writes) {
      if (i === upAt && down) await goUp();
      const kind = rnd.pick(MIX);
      const roll = i < 3 ? 1 : rnd.next();
      if (roll < 0.1 && !down) {
        faults.down++;
        log(`write ${i}: down`);
        await goDown();
        upAt = i + rnd.int(2, 6);
      } else if (roll < 0.2 && !down) {
        faults.drop++;
        await ctl('/drop-after', { count: 1, method: kind === 'schedule' || kind === 'expense' ? 'POST' : 'PATCH' });
      } else if (roll < 0.28 && !down) {
        faults['500']++;
        await ctl('/fail', {
          count: 1,
          status: 500,
          method: kind === 'schedule' || kind === 'expense' ? 'POST' : 'PATCH',
        });
      } else if (roll < 0.32 && !down) {
        faults.flap++;
        log(`write ${i}: flap`);
        const count = Math.min(options.writes - i, rnd.int(4, 8));
        for (let k = 0; k < count; k++) {
          if (k % 2 === 0) await goDown();
          else await goUp();
          await write(i + k, rnd.pick(MIX));
          await sleep(200);
        }
        if (down) await goUp();
        i += count;
        continue;
      }
      await write(i, kind);
      i++;
    }

    await ctl('/clear');
    if (down) await goUp();
    const left = (
      await drainQueues([
        ['bursar', bursar],
        ['director', director],
      ])
    ).filter((m) => m.who === 'bursar');

    // The account, against the ledger.
    const ledger = await readLedger(sandbox);
    const ok = (e: { status: number }) => e.status >= 200 && e.status < 300;
    const writes = new Map(
      Array.from({ length: options.writes }, (_, w) => [
        w,
        { keys: keysOf.get(w) ?? [], outcome: outcomeOf.get(w) ?? 'never made' },
      ]),
    );
    const { lost, duplicated, applied } = accountWrites(ledger, writes, left);

    // The stock of each item: moved by exactly the applied restocks and issues, one movement each.
    const after = new Map(
      ((await get('/inventory?limit=500')).data.items as Array<Record<string, unknown>>).map((it) => [
        it._id as string,
        it,
      ]),
    );
    const stock: string[] = [];
    for (const [id, start] of startOf) {
      const item = after.get(id)!;
      const mine = [...movementOf.entries()].filter(([w, m]) => m.item === id && applied.has(w));
      const expected = start.qty + mine.reduce((n, [, m]) => n + m.delta, 0);
      const moves = (item.movements as Array<{ type: string; quantity: number }>).slice(start.moves);
      const summed = start.qty + moves.reduce((n, m) => n + (m.type === 'issue' ? -m.quantity : m.quantity), 0);
      if (Number(item.quantity) !== expected || summed !== expected || moves.length !== mine.length)
        stock.push(
          `${String(item.itemName)}: quantity ${String(item.quantity)}, expected ${expected}, movements sum to ${summed}, ${moves.length} movements for ${mine.length} applied writes`,
        );
    }

    // Each expense decided once: the first applied decision stands.
    const overwritten: string[] = [];
    const expenses = new Map(
      ((await get('/expenses?limit=2000')).expenses as Array<Record<string, unknown>>).map((e) => [e._id as string, e]),
    );
    const decisions = new Map<string, typeof ledger>();
    for (const e of ledger) {
      const m = /\/expenses\/(approve|reject)\/([0-9a-f]+)/.exec(e.path);
      if (m && ok(e)) decisions.set(m[2], [...(decisions.get(m[2]) ?? []), e]);
    }
    for (const [id, list] of decisions) {
      const first = /approve/.test(list[0].path) ? 'approved' : 'rejected';
      if (list.length > 1)
        overwritten.push(`${id}: decided ${list.length} times (${list.map((e) => e.path).join(', ')})`);
      if (expenses.get(id)?.status !== first)
        overwritten.push(`${id}: ${String(expenses.get(id)?.status)}, first decided ${first}`);
    }

    const refusedInQueue = left.filter((m) => m.status === 'FAILED').length;
    return {
      writes: options.writes,
      byKind,
      faults,
      lost,
      duplicated,
      stock,
      overwritten,
      clashesHeld: left.filter((m) => m.clash).length,
      refused: refusedAtOnce + refusedInQueue,
      left: left.map(({ path, status, errorMessage, clash }) => ({ path, status, errorMessage, clash })),
      seconds: Math.round((Date.now() - t0) / 1000),
    };
  } finally {
    await director?.stop();
    await bursar?.stop();
    await sandbox.stop();
  }
}

export function financeSummary(r: FinanceReport): string {
  return [
    `finance writes made: ${r.writes} (${Object.entries(r.byKind)
      .map(([k, n]) => `${k} ${n}`)
      .join(', ')}); refused ${r.refused}; decisions held as clashes ${r.clashesHeld}`,
    `faults injected: ${Object.entries(r.faults)
      .map(([k, n]) => `${k} ${n}`)
      .join(', ')}`,
    `lost ${r.lost.length}, duplicated ${r.duplicated.length}, stock off ${r.stock.length}, overwritten ${r.overwritten.length}`,
    ...[...r.lost, ...r.duplicated, ...r.stock, ...r.overwritten].map((l) => `  ${l}`),
    ...r.left.map((m) => `  left: ${m.path} ${m.clash ? 'clash' : m.status}: ${m.errorMessage ?? ''}`),
    `took ${r.seconds} s`,
  ].join('\n');
}
