// Writes made while the server cannot be reached: kept on this computer, replayed in order later.
//
// `run` sends the write itself, from the same record it would queue: the first attempt and every
// replay carry the same method, path, body and Idempotency-Key, so no screen can forget the key or
// send a body the replay will not. A write whose request timed out may still have reached the
// server; the replay's key then lets a server that honours it apply the write once (one admission,
// one payment). The key is made before the first attempt and becomes the queued entry's localId;
// an entry records a key of its own only once it differs, after a retry of a write the server
// refused with a 4xx answer (see retryMutation), so queues saved before that field stay readable.
//
// The queue is kept on disk by its journal (journal.ts): `hydrate` loads it, and the root view waits
// for that before any screen can read it.
import { create } from 'zustand';
import type { ApiRequest, ApiResponse } from '../apiClient';
import {
  CLASH_MESSAGE,
  ifMatch,
  keepServers,
  mergeStale,
  rebaseFollower,
  staleAnswer,
  type HeldClash,
  type MergeInput,
  type WriteBase,
} from './conflicts';
import { createQueueJournal, type JournalOptions } from './journal';
import { savedWriteProblem, setAside } from './savedEntries';
import { replayedAnswers } from './replies';

export { MUTATION_QUEUE_KEY, QUEUE_DB_NAME, QUEUE_STORE_NAME } from './journal';
export { SET_ASIDE_KEY } from './savedEntries';

export const WRITE_NOT_KEPT_TEXT =
  'This change could not be saved on this computer (its storage is full or refused it), so it was not kept. ' +
  'Free some disk space and try again.';

/** A write that met no server and could not be kept on this computer either: nothing of it remains. */
export class WriteNotKeptError extends Error {
  constructor(readonly reason: unknown) {
    super(WRITE_NOT_KEPT_TEXT);
    this.name = 'WriteNotKeptError';
  }
}
export * from './conflicts';
export { carriesSignInDetails, replayedAnswers, type ReplayedAnswer } from './replies';
export const IDEMPOTENCY_HEADER = 'Idempotency-Key';
export const IF_MATCH_HEADER = 'If-Match';
/** A stale write is merged and sent again at most this many times in a row (a record edited
 *  again and again meanwhile); then it waits as refused for the user. */
export const MAX_MERGE_ROUNDS = 3;

export type MutationFeature = 'students' | 'fees' | 'results' | 'classes' | 'expenses' | 'attendance' | 'general';
export type MutationOperation = 'CREATE' | 'UPDATE' | 'DELETE' | 'RECORD';
export type MutationMethod = 'POST' | 'PUT' | 'PATCH' | 'DELETE';
export type MutationStatus = 'PENDING' | 'SYNCING' | 'FAILED';

export interface QueuedMutation {
  /** "offline-mut-<ms>-<5 base-36 chars>": the entry's identity for screens and the footer, and
   *  its Idempotency-Key unless `idempotencyKey` says otherwise. */
  localId: string;
  /** The key the write is sent with, when no longer its localId. */
  idempotencyKey?: string;
  feature: MutationFeature;
  operation: MutationOperation;
  method: MutationMethod;
  /** Relative to the API base URL, query string included. */
  path: string;
  payload?: Record<string, unknown> | unknown[];
  entityId?: string;
  /** Writes whose effect reaches past their own record (activating one term ends another's active
   *  state) name a scope they share: each waits behind every earlier write of its scope, as a
   *  record's writes wait behind that record's. */
  orderScope?: string;
  displaySnapshot?: Record<string, unknown>;
  createdAt: string;
  status: MutationStatus;
  errorMessage?: string;
  /** HTTP status of the server's refusal of a FAILED entry. */
  errorStatus?: number;
  /** `_id` of the staff member who made the write: only that staff member's next sign-in replays it. */
  owner?: string;
  /** An edit of an existing record or sheet: the version it was based on (sent as If-Match) and
   *  the values it started from, for the merge after a 412 (conflicts.ts). */
  base?: WriteBase;
  /** Held (status FAILED): fields changed on the server too, waiting for the user's choice. */
  clash?: HeldClash;
}

export type MutationMeta = Omit<
  QueuedMutation,
  'localId' | 'idempotencyKey' | 'createdAt' | 'status' | 'errorMessage' | 'errorStatus' | 'owner' | 'clash'
>;

export type RunResult<T> =
  | { pending: false; data: T }
  | {
      pending: true;
      data: Record<string, unknown> | undefined;
      localId: string;
      /** Held: the record was changed on the server too; the footer asks the user to choose. */
      conflict?: boolean;
    };

export interface SyncResult {
  successCount: number;
  failCount: number;
  timestamp: string;
}

/** What the queue needs of the API client (always `apiClient` outside tests). */
export interface ReplayClient {
  request(record: ApiRequest): Promise<ApiResponse>;
}

export interface MutationQueueState {
  mutations: QueuedMutation[];
  isSyncing: boolean;
  lastSyncResult: SyncResult | null;
  /** `_id` of the signed-in staff member, whose new writes carry it (kept in memory only). */
  owner: string | null;

  /** Loads the saved queue (once; later calls share the outcome). Never fails. */
  hydrate(): Promise<void>;
  /**
   * Sends the write described by meta through the client at once; queues it when the server
   * cannot be reached, and then completes only once the queued entry is on disk. A refusal (any
   * status) rejects with the client's error.
   *
   *   await run({ feature: 'students', operation: 'CREATE', method: 'POST', path: '/student/create', payload }, apiClient)
   */
  run(meta: MutationMeta, client: ReplayClient): Promise<RunResult<ApiResponse>>;
  processQueue(client: ReplayClient): Promise<{ success: number; failed: number }>;
  addMutation(record: MutationMeta): string;
  removeMutation(localId: string): void;
  retryMutation(localId: string): void;
  /** A held clash: send the user's values on the server's new version (then replay the queue). */
  applyMine(localId: string): void;
  /** A held clash: keep the server's values; the entry goes, or sends only what else the user changed. */
  keepServers(localId: string): void;
  clearQueue(): void;
  /** A staff member signs in: another one's leftover writes are dropped, this one's stay for the replay. */
  claimQueue(staffId: string): void;
  getPendingCount(feature?: MutationFeature): number;
}

const BASE36 = '0123456789abcdefghijklmnopqrstuvwxyz';

export function newLocalId(now: number = Date.now()): string {
  const bytes = new Uint8Array(5);
  crypto.getRandomValues(bytes);
  // 252 is the largest multiple of 36 below 256: redraw above it so every character is equally likely.
  for (let i = 0; i < bytes.length; i++) {
    while (bytes[i] >= 252) bytes[i] = crypto.getRandomValues(new Uint8Array(1))[0];
  }
  return `offline-mut-${now}-${Array.from(bytes, (b) => BASE36[b % 36]).join('')}`;
}

type Write = Pick<QueuedMutation, 'method' | 'path' | 'payload' | 'base'>;

/** A base read back from disk is trusted only with a version: otherwise the write goes as before. */
const usableBase = (base: WriteBase | undefined): base is WriteBase =>
  typeof base === 'object' && base !== null && typeof base.version === 'string' && base.version !== '';

/** The request that the first attempt and every replay of an entry send. */
const requestOf = (write: Write, key: string): ApiRequest => ({
  method: write.method,
  url: write.path,
  data: write.payload,
  headers: usableBase(write.base)
    ? { [IDEMPOTENCY_HEADER]: key, [IF_MATCH_HEADER]: ifMatch(write.base) }
    : { [IDEMPOTENCY_HEADER]: key },
});

/** A failure the server answered (any status) rather than one where it could not be reached. */
const hasServerResponse = (err: unknown) =>
  typeof err === 'object' && err !== null && (err as { response?: unknown }).response != null;

const statusOf = (err: unknown): number | undefined => (err as { response?: { status?: number } }).response?.status;

const keyOf = (entry: QueuedMutation) => entry.idempotencyKey ?? entry.localId;

/**
 * The key of a write sent again after a 412 (which applied nothing): the first key with a round
 * number, "<key>.2", "<key>.3"..., so it stays recognisably the same write.
 */
export function nextKey(key: string): string {
  const m = /^(.*)\.(\d+)$/.exec(key);
  return m ? `${m[1]}.${Number(m[2]) + 1}` : `${key}.2`;
}

/** A 4xx answer proves the write was not applied; after a 5xx or a gateway's answer it may have been. */
const provesNotApplied = (status: number | undefined) => status !== undefined && status >= 400 && status < 500;

function refusalText(err: unknown): string {
  const body = (err as { response?: { data?: unknown } }).response?.data as { message?: unknown } | undefined;
  const message = typeof body === 'object' && body !== null ? body.message : undefined;
  return typeof message === 'string' && message !== '' ? message : `Rejected by server (${statusOf(err)})`;
}

/** What a stale write became: sent again (the merge found no clash), or held with its clashes. */
type Settled = { response: ApiResponse } | { held: Pick<QueuedMutation, 'path' | 'payload' | 'base' | 'clash'> };

/**
 * Sends a write; a 412 on a write with a base is merged with the record it carries (or one read
 * again) and, without clashes, sent again at once on the new version under a new key (the refused
 * request applied nothing). `write` follows every merge; `persist` stores each merged write before
 * it is sent. Any other failure rejects as the request did.
 */
async function sendMerging(
  write: Write & { key: string },
  client: ReplayClient,
  persist: (change: Partial<QueuedMutation>) => Promise<void>,
): Promise<Settled> {
  for (let round = 0; ; round++) {
    try {
      return { response: await client.request(requestOf(write, write.key)) };
    } catch (err) {
      if (statusOf(err) !== 412 || !usableBase(write.base) || round >= MAX_MERGE_ROUNDS) throw err;
      const now = await currentRecord(err, write.base, client);
      if (!now) throw err;
      let merged: ReturnType<typeof mergeStale>;
      try {
        merged = mergeStale({ path: write.path, payload: write.payload, base: write.base }, now.record, now.version);
      } catch {
        // A damaged saved entry waits as refused with the server's reason rather than stop the replay.
        throw err;
      }
      if (merged.clashes.length > 0) {
        const held = { path: merged.path, payload: merged.payload, base: merged.base };
        return { held: { ...held, clash: { version: now.version, clashes: merged.clashes } } };
      }
      const change = {
        path: merged.path,
        payload: merged.payload,
        base: merged.base,
        idempotencyKey: nextKey(write.key),
      };
      Object.assign(write, change, { key: change.idempotencyKey });
      await persist(change);
    }
  }
}

/** The record a 412 names as current: from the answer, else read again. Null when neither serves. */
async function currentRecord(err: unknown, base: WriteBase, client: ReplayClient) {
  const response = (err as { response?: { data?: unknown; headers?: Record<string, unknown> } }).response;
  const carried = staleAnswer(response?.data, response?.headers?.etag);
  if (carried || !base.readPath) return carried;
  try {
    const read = await client.request({ method: 'GET', url: base.readPath });
    return staleAnswer(read.data, (read.headers as Record<string, unknown> | undefined)?.etag);
  } catch {
    return null;
  }
}

const heldEntry = (held: Extract<Settled, { held: unknown }>['held']) => ({
  ...held,
  status: 'FAILED' as const,
  errorStatus: 412,
  errorMessage: CLASH_MESSAGE,
});

function toEntry(meta: MutationMeta, localId: string): QueuedMutation {
  const entry: QueuedMutation = {
    localId,
    feature: meta.feature,
    operation: meta.operation,
    method: meta.method,
    path: meta.path,
    createdAt: new Date().toISOString(),
    status: 'PENDING',
  };
  if (meta.payload !== undefined) entry.payload = meta.payload;
  if (meta.entityId !== undefined) entry.entityId = meta.entityId;
  if (meta.orderScope !== undefined) entry.orderScope = meta.orderScope;
  if (meta.displaySnapshot !== undefined) entry.displaySnapshot = meta.displaySnapshot;
  if (meta.base !== undefined) entry.base = meta.base;
  return entry;
}

export function createMutationQueue(options: JournalOptions = {}) {
  const journal = createQueueJournal<QueuedMutation>(options, {
    problem: savedWriteProblem,
    setAside: (entry, reason) => setAside(entry, reason, options.storage ?? (() => window.localStorage)),
  });
  let loaded: Promise<void> | null = null;
  let hydrated = false;
  /** The replay under way, and whether another was asked for while it runs. */
  let replaying: Promise<{ success: number; failed: number }> | null = null;
  let again = false;
  /** The last change's way to disk: `written` as the journal reports it (it rejects when the disk
   *  refused the change), `saved` the same with the failure warned about. */
  let written: Promise<void> = Promise.resolve();
  let saved: Promise<void> = Promise.resolve();
  const recordChange = (prev: QueuedMutation[], next: QueuedMutation[]) => {
    written = journal.record(prev, next);
    saved = written.catch((err: unknown) => {
      // The queue in memory still holds what changed and replays it while the program runs.
      console.warn('[mutationQueue] Could not save the write queue:', err);
    });
  };

  const store = create<MutationQueueState>()((set, get) => {
    const update = (localId: string, change: Partial<QueuedMutation>) =>
      set((s) => ({ mutations: s.mutations.map((m) => (m.localId === localId ? { ...m, ...change } : m)) }));
    const remove = (localId: string) => set((s) => ({ mutations: s.mutations.filter((m) => m.localId !== localId) }));
    const append = (entry: QueuedMutation) =>
      set((s) => ({ mutations: [...s.mutations, s.owner === null ? entry : { ...entry, owner: s.owner }] }));
    /** Later writes of the record just sent learn that its changes were this user's own. */
    const rebaseFollowers = (sent: QueuedMutation, after: ReadonlySet<string>) => {
      if (sent.entityId === undefined || !sent.base) return;
      const earlier = { path: sent.path, payload: sent.payload, base: sent.base };
      // Each follower is weighed against the writes queued before it as they were made.
      const between: MergeInput[] = [];
      for (const m of get().mutations) {
        // Only writes made after it: an earlier one (held or refused) was never based on it.
        if (m.entityId !== sent.entityId || !m.base || !after.has(m.localId)) continue;
        const later = { path: m.path, payload: m.payload, base: m.base };
        try {
          const base = rebaseFollower(earlier, later, between);
          if (base) update(m.localId, { base });
        } catch {
          // A damaged saved entry keeps its base; its merge will say what it can.
        }
        between.push(later);
      }
    };
    /**
     * Appends a write that is to be reported "saved on this computer" and waits for the disk. When
     * the disk refuses it (full, or storage refused), the write leaves the queue again and the
     * caller is told it was not kept: it must never be shown as saved.
     */
    const appendKept = async (entry: QueuedMutation) => {
      append(entry);
      try {
        await written;
      } catch (err) {
        console.warn('[mutationQueue] A write could not be kept on this computer:', err);
        remove(entry.localId);
        throw new WriteNotKeptError(err);
      }
    };
    /** The claim of a staff member: their writes, and those saved before writes had owners. */
    const claimed = (mutations: QueuedMutation[], staffId: string) =>
      mutations
        .filter((m) => m.owner === staffId || m.owner === undefined)
        .map((m) => (m.owner === undefined ? { ...m, owner: staffId } : m));

    /** Sends every entry not refused, in order, once; `stopped` when the server could not be
     *  reached (or the session needs signing in again), the rest then waiting in order. */
    const replayRound = async (client: ReplayClient) => {
      const taken = get().mutations.filter((m) => m.status !== 'FAILED');
      let success = 0;
      let failed = 0;
      for (const { localId } of taken) {
        // As it stands now: an earlier write of its record may have rebased it.
        const entry = get().mutations.find((m) => m.localId === localId);
        // Discarded or cleared (sign-out) while the replay was under way.
        if (!entry) continue;
        update(entry.localId, { status: 'SYNCING' });
        try {
          const write = { ...entry, key: keyOf(entry) };
          const settled = await sendMerging(write, client, async (change) => {
            update(entry.localId, change);
            // The merged write and its new key are on disk before they are sent.
            await saved;
          });
          if ('held' in settled) {
            failed++;
            update(entry.localId, heldEntry(settled.held));
            continue;
          }
          // New accounts' temporary passwords come back only in this answer: kept for the user.
          replayedAnswers.getState().keep(entry, settled.response?.data);
          const all = get().mutations;
          const later = new Set(all.slice(all.findIndex((m) => m.localId === entry.localId) + 1).map((m) => m.localId));
          remove(entry.localId);
          success++;
          // As the server applied it: merged, when it met a 412 on the way.
          rebaseFollowers({ ...entry, path: write.path, payload: write.payload, base: write.base }, later);
        } catch (err) {
          if (!hasServerResponse(err) || statusOf(err) === 401) {
            // Unreachable, or the session needs signing in again: keep the order for next time.
            update(entry.localId, { status: 'PENDING' });
            return { success, failed, stopped: true };
          }
          failed++;
          update(entry.localId, { status: 'FAILED', errorMessage: refusalText(err), errorStatus: statusOf(err) });
        }
      }
      return { success, failed, stopped: false };
    };

    const hydrate = () => {
      loaded ??= journal
        .load()
        .catch((err: unknown) => {
          console.warn('[mutationQueue] Could not load the saved queue:', err);
          return [];
        })
        .then((found) => {
          const before = get().mutations;
          // Entries made before the load (none, once the root view waits for it) go after the saved ones.
          const known = new Set(found.map((m) => m.localId));
          let merged = [...found, ...before.filter((m) => !known.has(m.localId))];
          // A claim made before the load holds for what the load found too.
          const { owner } = get();
          if (owner !== null) merged = claimed(merged, owner);
          set({ mutations: merged });
          hydrated = true;
          recordChange(found, merged);
        });
      return loaded;
    };

    return {
      mutations: [],
      isSyncing: false,
      lastSyncResult: null,
      owner: null,

      hydrate,

      async run(meta, client) {
        if (!hydrated) await hydrate();
        const localId = newLocalId();
        // A record (or scope) whose earlier writes still wait: this one goes behind them, or the
        // server would apply them in another order than they were made.
        const waitsBehind = (m: QueuedMutation) =>
          m.status !== 'FAILED' &&
          ((meta.entityId !== undefined && m.entityId === meta.entityId) ||
            (meta.orderScope !== undefined && m.orderScope === meta.orderScope));
        if (get().mutations.some(waitsBehind)) {
          await appendKept(toEntry(meta, localId));
          void get().processQueue(client);
          return { pending: true, data: meta.displaySnapshot, localId };
        }
        // Follows the merges of a stale write, so a write that then meets no server is queued as merged.
        const write = { ...meta, key: localId };
        const queued = (): QueuedMutation => {
          const entry = { ...toEntry(meta, localId), path: write.path, payload: write.payload, base: write.base };
          if (write.key !== localId) entry.idempotencyKey = write.key;
          if (entry.payload === undefined) delete entry.payload;
          if (entry.base === undefined) delete entry.base;
          return entry;
        };
        try {
          const settled = await sendMerging(write, client, async () => {});
          if ('response' in settled) return { pending: false, data: settled.response };
          // Changed on the server too: held in the queue for the user's choice.
          await appendKept({ ...queued(), ...heldEntry(settled.held), idempotencyKey: nextKey(write.key) });
          return { pending: true, data: meta.displaySnapshot, localId, conflict: true };
        } catch (err) {
          // Refused by the server (any status): the screen shows it; a cancel is the caller's own.
          // axios is fetched here, not at load: the queue is in the first bundle, which leaves it out.
          if (hasServerResponse(err) || (await import('axios')).isCancel(err)) throw err;
          // "Saved on this computer" must hold even if the program is killed the next moment.
          await appendKept(queued());
          return { pending: true, data: meta.displaySnapshot, localId };
        }
      },

      async processQueue(client) {
        if (!hydrated) await hydrate();
        // One replay at a time. One asked for meanwhile (a clash settled, "Sync now", a write queued
        // behind a waiting one) is that replay going round again for what waits by then; else the
        // change would sit until some later check, which a long refresh can hold off for minutes.
        if (replaying) {
          again = true;
          return replaying;
        }
        if (get().isSyncing || !get().mutations.some((m) => m.status !== 'FAILED')) return { success: 0, failed: 0 };
        set({ isSyncing: true });
        replaying = (async () => {
          let success = 0;
          let failed = 0;
          try {
            for (;;) {
              again = false;
              const round = await replayRound(client);
              success += round.success;
              failed += round.failed;
              if (round.stopped || !again || !get().mutations.some((m) => m.status === 'PENDING')) break;
            }
          } finally {
            replaying = null;
            set({
              isSyncing: false,
              lastSyncResult: { successCount: success, failCount: failed, timestamp: new Date().toISOString() },
            });
          }
          return { success, failed };
        })();
        return replaying;
      },

      addMutation(record) {
        const localId = newLocalId();
        append(toEntry(record, localId));
        return localId;
      },

      removeMutation: (localId) => remove(localId),

      retryMutation: (localId) =>
        set((s) => ({
          mutations: s.mutations.map((m) => {
            if (m.localId !== localId) return m;
            const { errorMessage: _message, errorStatus, clash: _clash, ...rest } = m;
            // The entry stays the same write for the screens and the footer. A server that honours
            // keys keeps its refusal under the old key, so a write refused with a 4xx (not applied)
            // is sent again under a new one; after a 5xx or a gateway's answer the write may have
            // been applied, and only the same key lets the server see it once.
            const fresh =
              m.status === 'FAILED' && provesNotApplied(errorStatus) ? { idempotencyKey: newLocalId() } : {};
            return { ...rest, ...fresh, status: 'PENDING' as const };
          }),
        })),

      // The entry already holds the user's values on the server's version: sending it again is the choice.
      applyMine: (localId) =>
        set((s) => ({
          mutations: s.mutations.map((m) => {
            if (m.localId !== localId || !m.clash) return m;
            const { errorMessage: _message, errorStatus: _status, clash: _clash, ...rest } = m;
            return { ...rest, idempotencyKey: nextKey(keyOf(m)), status: 'PENDING' as const };
          }),
        })),

      keepServers: (localId) => {
        const entry = get().mutations.find((m) => m.localId === localId);
        if (!entry?.clash || !entry.base) return;
        const rest = keepServers({ path: entry.path, payload: entry.payload, base: entry.base }, entry.clash);
        if (!rest) {
          remove(localId);
          return;
        }
        get().applyMine(localId);
        update(localId, { path: rest.path, payload: rest.payload });
      },

      clearQueue: () => {
        replayedAnswers.getState().keepOnlyOwner(null);
        set({ mutations: [] });
      },

      claimQueue: (staffId) => {
        replayedAnswers.getState().keepOnlyOwner(staffId);
        set((s) => ({
          owner: staffId,
          // Writes without an owner were queued by an earlier version, which emptied the queue at
          // every sign-out: they belong to the session still open, the one this claim restores.
          mutations: claimed(s.mutations, staffId),
        }));
      },

      getPendingCount: (feature) =>
        get().mutations.filter((m) => m.status !== 'FAILED' && (feature === undefined || m.feature === feature)).length,
    };
  });

  // Every change goes to disk in the order it was made; the load itself is not a change.
  store.subscribe((state, prev) => {
    if (hydrated && state.mutations !== prev.mutations) recordChange(prev.mutations, state.mutations);
  });
  return store;
}

export const mutationQueue = createMutationQueue();
