// Writes made while the server cannot be reached: kept on this computer, replayed in order later.
//
// `run` sends the write itself, from the same record it would queue: the first attempt and every
// replay carry the same method, path, body and Idempotency-Key, so no screen can forget the key or
// send a body the replay will not. A write whose request timed out may still have reached the
// server; the replay's key then lets a server that honours it apply the write once (one admission,
// one payment). The key is made before the first attempt and becomes the queued entry's localId,
// so the stored record needs no new field. Only a user's retry of a refused entry takes a new key
// (see retryMutation).
import axios from 'axios';
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import type { ApiRequest, ApiResponse } from '../apiClient';
import { persistOptions } from '../persist';

export const MUTATION_QUEUE_KEY = 'zenlora-mutation-queue';
export const IDEMPOTENCY_HEADER = 'Idempotency-Key';

export type MutationFeature = 'students' | 'fees' | 'results' | 'classes' | 'expenses' | 'attendance' | 'general';
export type MutationOperation = 'CREATE' | 'UPDATE' | 'DELETE' | 'RECORD';
export type MutationMethod = 'POST' | 'PUT' | 'PATCH' | 'DELETE';
export type MutationStatus = 'PENDING' | 'SYNCING' | 'FAILED';

export interface QueuedMutation {
  /** "offline-mut-<ms>-<5 base-36 chars>"; also the write's Idempotency-Key. */
  localId: string;
  feature: MutationFeature;
  operation: MutationOperation;
  method: MutationMethod;
  /** Relative to the API base URL, query string included. */
  path: string;
  payload?: Record<string, unknown> | unknown[];
  entityId?: string;
  displaySnapshot?: Record<string, unknown>;
  createdAt: string;
  status: MutationStatus;
  errorMessage?: string;
  /** `_id` of the staff member who made the write: only that staff member's next sign-in replays it. */
  owner?: string;
}

export type MutationMeta = Omit<QueuedMutation, 'localId' | 'createdAt' | 'status' | 'errorMessage' | 'owner'>;

export type RunResult<T> =
  { pending: false; data: T } | { pending: true; data: Record<string, unknown> | undefined; localId: string };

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

  /**
   * Sends the write described by meta through the client at once; queues it when the server
   * cannot be reached. A refusal (any status) rejects with the client's error.
   *
   *   await run({ feature: 'students', operation: 'CREATE', method: 'POST', path: '/student/create', payload }, apiClient)
   */
  run(meta: MutationMeta, client: ReplayClient): Promise<RunResult<ApiResponse>>;
  processQueue(client: ReplayClient): Promise<{ success: number; failed: number }>;
  addMutation(record: MutationMeta): string;
  removeMutation(localId: string): void;
  retryMutation(localId: string): void;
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

/** The request that the first attempt and every replay of an entry send. */
const requestOf = (write: Pick<QueuedMutation, 'method' | 'path' | 'payload'>, key: string): ApiRequest => ({
  method: write.method,
  url: write.path,
  data: write.payload,
  headers: { [IDEMPOTENCY_HEADER]: key },
});

/** A failure the server answered (any status) rather than one where it could not be reached. */
const hasServerResponse = (err: unknown) =>
  typeof err === 'object' && err !== null && (err as { response?: unknown }).response != null;

const statusOf = (err: unknown): number | undefined => (err as { response?: { status?: number } }).response?.status;

function refusalText(err: unknown): string {
  const body = (err as { response?: { data?: unknown } }).response?.data as { message?: unknown } | undefined;
  const message = typeof body === 'object' && body !== null ? body.message : undefined;
  return typeof message === 'string' && message !== '' ? message : `Rejected by server (${statusOf(err)})`;
}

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
  if (meta.displaySnapshot !== undefined) entry.displaySnapshot = meta.displaySnapshot;
  return entry;
}

export function createMutationQueue(getStorage?: () => Storage) {
  const saved = persistOptions<MutationQueueState, Pick<MutationQueueState, 'mutations'>>(
    MUTATION_QUEUE_KEY,
    (s) => ({ mutations: s.mutations }),
    getStorage,
  );
  return create<MutationQueueState>()(
    persist(
      (set, get) => {
        const update = (localId: string, change: Partial<QueuedMutation>) =>
          set((s) => ({ mutations: s.mutations.map((m) => (m.localId === localId ? { ...m, ...change } : m)) }));
        const remove = (localId: string) =>
          set((s) => ({ mutations: s.mutations.filter((m) => m.localId !== localId) }));
        const append = (entry: QueuedMutation) =>
          set((s) => ({ mutations: [...s.mutations, s.owner === null ? entry : { ...entry, owner: s.owner }] }));

        return {
          mutations: [],
          isSyncing: false,
          lastSyncResult: null,
          owner: null,

          async run(meta, client) {
            const localId = newLocalId();
            try {
              return { pending: false, data: await client.request(requestOf(meta, localId)) };
            } catch (err) {
              // Refused by the server (any status): the screen shows it; a cancel is the caller's own.
              if (hasServerResponse(err) || axios.isCancel(err)) throw err;
              append(toEntry(meta, localId));
              return { pending: true, data: meta.displaySnapshot, localId };
            }
          },

          async processQueue(client) {
            const taken = get().mutations.filter((m) => m.status !== 'FAILED');
            if (get().isSyncing || taken.length === 0) return { success: 0, failed: 0 };
            set({ isSyncing: true });
            let success = 0;
            let failed = 0;
            try {
              for (const entry of taken) {
                // Discarded or cleared (sign-out) while the replay was under way.
                if (!get().mutations.some((m) => m.localId === entry.localId)) continue;
                update(entry.localId, { status: 'SYNCING' });
                try {
                  await client.request(requestOf(entry, entry.localId));
                  remove(entry.localId);
                  success++;
                } catch (err) {
                  if (!hasServerResponse(err) || statusOf(err) === 401) {
                    // Unreachable, or the session needs signing in again: keep the order for next time.
                    update(entry.localId, { status: 'PENDING' });
                    break;
                  }
                  failed++;
                  update(entry.localId, { status: 'FAILED', errorMessage: refusalText(err) });
                }
              }
            } finally {
              set({
                isSyncing: false,
                lastSyncResult: { successCount: success, failCount: failed, timestamp: new Date().toISOString() },
              });
            }
            return { success, failed };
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
                const { errorMessage: _dropped, ...rest } = m;
                // A refused write was not applied, and a server that honours keys may keep its refusal
                // under the old key: the user's retry is a new attempt with a key of its own.
                const fresh = m.status === 'FAILED' ? { localId: newLocalId() } : {};
                return { ...rest, ...fresh, status: 'PENDING' as const };
              }),
            })),

          clearQueue: () => set({ mutations: [] }),

          claimQueue: (staffId) =>
            set((s) => ({
              owner: staffId,
              // Writes without an owner were queued by an earlier version, which emptied the queue at
              // every sign-out: they belong to the session still open, the one this claim restores.
              mutations: s.mutations
                .filter((m) => m.owner === staffId || m.owner === undefined)
                .map((m) => (m.owner === undefined ? { ...m, owner: staffId } : m)),
            })),

          getPendingCount: (feature) =>
            get().mutations.filter((m) => m.status !== 'FAILED' && (feature === undefined || m.feature === feature))
              .length,
        };
      },
      {
        ...saved,
        // A damaged saved list is dropped rather than breaking every screen that reads the queue.
        merge: (persisted, current) => {
          const list = (persisted as { mutations?: unknown } | null | undefined)?.mutations;
          return Array.isArray(list) ? { ...current, mutations: list as QueuedMutation[] } : current;
        },
      },
    ),
  );
}

export const mutationQueue = createMutationQueue();
