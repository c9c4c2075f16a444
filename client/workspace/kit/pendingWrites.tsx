// Queued writes shown where the user looks. A screen lays its feature's queued writes over the
// list it shows (an admitted student in the directory, an edited row with its new values), each
// marked as waiting, until the server takes the write (the entry leaves the queue and the list is
// read again) or refuses it (the mark says so; the footer's panel offers retry and discard).
import { CloudUpload, XCircle } from 'lucide-react';
import { useMemo } from 'react';
import {
  mutationQueue,
  normalise,
  readPath,
  sameValue,
  type MutationFeature,
  type QueuedMutation,
} from '../../core/mutationQueue';

export type PendingState = 'waiting' | 'refused';

export interface PendingWrite {
  localId: string;
  operation: QueuedMutation['operation'];
  method: QueuedMutation['method'];
  path: string;
  payload: QueuedMutation['payload'];
  entityId: string | undefined;
  /** What the write was based on (a sheet's rows as the user found them), for laying it over a fresh copy. */
  base?: QueuedMutation['base'];
  /** When the write was made (ISO 8601). */
  createdAt?: string;
  state: PendingState;
  /** The server's reason, for a refused write. */
  reason: string | undefined;
}

/** A feature's queued writes, oldest first, as screens lay them over their lists. */
export function pendingWritesOf(mutations: readonly QueuedMutation[], feature: MutationFeature): PendingWrite[] {
  return mutations
    .filter((m) => m.feature === feature)
    .map((m) => ({
      localId: m.localId,
      operation: m.operation,
      method: m.method,
      path: m.path,
      payload: m.payload,
      entityId: m.entityId,
      base: m.base,
      createdAt: m.createdAt,
      state: m.status === 'FAILED' ? 'refused' : 'waiting',
      reason: m.errorMessage,
    }));
}

/**
 * The body of a queued edit as it is laid over a fresher copy of its record (`current`, as read):
 * only the fields it changed from the values it was based on (the whole body when it carries no
 * base). An edit sends the whole form, so its other fields are the old copy the user started from;
 * laid over a newer read they would show a colleague's change undone, and the next edit, filled
 * from what is shown, would send it undone for good (a held or refused edit is never sent to be
 * merged first). For the same reason a refused or held edit's change is shown only while the read
 * still holds what it was based on: once the field changed since (a colleague's change, or the
 * user's own later one), the newer value shows, and the change waits in the footer to be retried.
 */
export function editedBody(
  w: Pick<PendingWrite, 'payload' | 'base'> & Partial<Pick<PendingWrite, 'state'>>,
  current?: unknown,
): Record<string, unknown> {
  const body = w.payload;
  if (typeof body !== 'object' || body === null || Array.isArray(body)) return {};
  const fields = w.base?.fields;
  if (!fields) return body;
  const movedOn = (f: string) => {
    if (w.state !== 'refused' || current === undefined) return false;
    const now = normalise(readPath(current, fields[f].at ?? f));
    return now !== undefined && !sameValue(now, fields[f].value);
  };
  return Object.fromEntries(
    Object.entries(body).filter(([f, value]) => !(f in fields) || (!sameValue(value, fields[f].value) && !movedOn(f))),
  );
}

/** The feature's queued writes, kept current as the queue changes. */
export function usePendingWrites(feature: MutationFeature): PendingWrite[] {
  const mutations = mutationQueue((s) => s.mutations);
  return useMemo(() => pendingWritesOf(mutations, feature), [mutations, feature]);
}

/** The worse of two states: a refusal outweighs a wait. */
export const worsePending = (a: PendingState | undefined, b: PendingState | undefined): PendingState | undefined =>
  a === 'refused' || b === 'refused' ? 'refused' : (a ?? b);

export const WAITING_TO_SYNC_TEXT = 'Waiting to sync';
export const NOT_SYNCED_TEXT = 'Not synced';
export const NOT_SYNCED_HINT =
  'The server refused this change. Open the changes made offline in the status bar to retry or discard it.';

/** The mark on a row whose change waits on this computer, or was refused on replay. */
export function PendingMark({ state, reason }: { state: PendingState | undefined; reason?: string }) {
  if (!state) return null;
  const refused = state === 'refused';
  const hint = refused
    ? `${reason ? `${reason} ` : ''}${NOT_SYNCED_HINT}`
    : 'Saved on this computer; it is sent when you are back online.';
  return (
    <span
      data-pending={state}
      title={hint}
      className={`inline-flex items-center gap-1 whitespace-nowrap rounded-full px-2 py-0.5 text-[11px] font-semibold ${
        refused ? 'bg-red-50 text-red-700' : 'bg-amber-50 text-amber-800'
      }`}
    >
      {refused ? (
        <XCircle className="h-3 w-3" aria-hidden="true" />
      ) : (
        <CloudUpload className="h-3 w-3" aria-hidden="true" />
      )}
      {refused ? NOT_SYNCED_TEXT : WAITING_TO_SYNC_TEXT}
      <span className="sr-only">{`: ${hint}`}</span>
    </span>
  );
}
