// The one way a screen sends a write. Every write goes through `mutationQueue.run` and comes back
// as one of three outcomes, so no screen can forget the queued case:
//   sent     the server took it; its answer body is here;
//   queued   the server could not be reached; it waits on this computer, and `notice` says so;
//   refused  the server answered with an error; `message` is its reason (else the fallback) and
//            nothing was queued.
// New sign-in details in a sent answer go straight to the workspace's sign-in details store, so
// they reach the user even when the screen that sent the write has been left meanwhile; those of a
// queued write come back with the replay and are offered in the footer.
import axios from 'axios';
import { apiClient, type ApiResponse } from '../../core/apiClient';
import { mutationQueue, type MutationMeta } from '../../core/mutationQueue';
import { describeRequestError } from './requestError';
import { extractSignInDetails, type SignInDetail } from './signInDetails';
import { offerSignInDetails, type SignInLabels } from './signInStore';

/** Said for an edit held because the record changed on the server since the screen showed it. */
export const CLASH_HELD_TEXT =
  'Someone changed this record on the server meanwhile. Your change waits: choose what to keep under the changes that need attention, at the bottom right.';

/** Said for a write that could not reach the server and waits on this computer. */
export const QUEUED_WRITE_TEXT = 'Saved on this computer. It will be sent when you are back online.';

/** Whose sign-in details an answer may carry, and how the dialog heads them. */
export interface SignInOffer extends SignInLabels {
  /** Used when the answer names nobody (a single account). */
  fallbackName?: string;
  fallbackLogin?: string;
}

export interface WriteRequest {
  /**
   * What is sent now and, when the server cannot be reached, queued as it stands. An edit of an
   * existing record sets `meta.base` (`baseFromRecord(record, fields)`): the version and values it
   * was based on, which the queue sends as a precondition and merges on a colleague's newer change.
   */
  meta: MutationMeta;
  /** The refusal's text when the server gives no `message` ("Could not enroll student."). */
  refusedText: string;
  /** The queued notice worded for this write (what will happen, and when); else the kit's own. */
  queuedText?: string;
  /** The answer may hold new sign-in details: shown at once when sent, offered after a replay. */
  signIn?: SignInOffer;
}

export type WriteResult<T = unknown> =
  | { outcome: 'sent'; body: T; response: ApiResponse; details: SignInDetail[] }
  | { outcome: 'queued'; localId: string; notice: string }
  | { outcome: 'refused'; message: string; lines: string[]; status: number | undefined; error: unknown };

/** A write the screen's own checks stopped: nothing was sent, and `message` says why. */
export const notSent = <T = never>(message: string): WriteResult<T> => ({
  outcome: 'refused',
  message,
  lines: [],
  status: undefined,
  error: null,
});

/** The server's list of bad rows in a refusal (`errors`), one line each. */
export function refusalLines(body: unknown): string[] {
  const errors = (body as { errors?: unknown } | null)?.errors;
  return Array.isArray(errors) ? errors.map((e) => (typeof e === 'string' ? e : JSON.stringify(e))) : [];
}

/** The sign-in details an answer holds, with the offer's fallbacks. */
export const signInDetailsOf = (body: unknown, offer: SignInOffer): SignInDetail[] =>
  extractSignInDetails(body, offer.fallbackName, offer.fallbackLogin);

/** The queued record keeps the offer, so the footer can word the replayed answer's details. */
function withOffer(meta: MutationMeta, request: WriteRequest): MutationMeta {
  if (!request.signIn) return meta;
  return { ...meta, displaySnapshot: { ...(meta.displaySnapshot ?? {}), signIn: request.signIn } };
}

/**
 * Sends one write through the write queue. Never rejects for a refusal or an unreachable server;
 * it rejects only when the caller cancelled it or the program itself failed.
 *
 *   const result = await sendWrite({ meta: writes.edit(id, body), refusedText: TEXTS.failedUpdate });
 *   if (result.outcome === 'refused') showMessage(result.message);
 */
export async function sendWrite<T = unknown>(request: WriteRequest): Promise<WriteResult<T>> {
  try {
    const result = await mutationQueue.getState().run(withOffer(request.meta, request), apiClient);
    if (result.pending) {
      const notice = result.conflict ? CLASH_HELD_TEXT : request.queuedText || QUEUED_WRITE_TEXT;
      return { outcome: 'queued', localId: result.localId, notice };
    }
    const body = result.data.data as T;
    const details = request.signIn ? signInDetailsOf(body, request.signIn) : [];
    if (details.length > 0 && request.signIn) offerSignInDetails(details, request.signIn);
    return { outcome: 'sent', body, response: result.data, details };
  } catch (error) {
    if (axios.isCancel(error)) throw error;
    const response = (error as { response?: { status?: number; data?: unknown } }).response;
    if (!response) throw error;
    return {
      outcome: 'refused',
      message: describeRequestError(error, request.refusedText),
      lines: refusalLines(response.data),
      status: response.status,
      error,
    };
  }
}
