// New sign-in details waiting for the user, kept above the screens: temporary passwords are shown
// once, so they stay until the user has acknowledged them with "Done", whatever tab is open or
// was left while the write ran. The workspace shows the first set (SignInDetailsHost); the others
// wait their turn. Memory only: temporary passwords are never written to disk in the clear.
import { create } from 'zustand';
import { replayedAnswers, type ReplayedAnswer } from '../../core/mutationQueue';
import { extractSignInDetails, type SignInDetail } from './signInDetails';

export interface SignInLabels {
  /** The dialog's title; "New sign-in details" unless given. */
  title?: string;
  /** The login column's header ("Reg. number"); "Sign in with" unless given. */
  loginLabel?: string;
}

export interface SignInBatch extends SignInLabels {
  id: number;
  details: SignInDetail[];
  /** The replayed write these came from: acknowledging them drops its kept answer too. */
  replayedFrom?: string;
}

interface SignInStoreState {
  batches: SignInBatch[];
}

let nextId = 1;

export const signInStore = create<SignInStoreState>()(() => ({ batches: [] }));

/** Shows new sign-in details (after any already waiting). Nothing happens for an empty list. */
export function offerSignInDetails(details: readonly SignInDetail[], labels: SignInLabels = {}, replayedFrom?: string) {
  if (details.length === 0) return;
  // A replayed answer offered twice (two clicks in the footer) is shown once.
  if (replayedFrom && signInStore.getState().batches.some((b) => b.replayedFrom === replayedFrom)) return;
  const batch: SignInBatch = { id: nextId++, details: [...details], ...labels };
  if (labels.title === undefined) delete batch.title;
  if (labels.loginLabel === undefined) delete batch.loginLabel;
  if (replayedFrom) batch.replayedFrom = replayedFrom;
  signInStore.setState((s) => ({ batches: [...s.batches, batch] }));
}

/** "Done" on the shown set: it is gone for good (with the replayed answer it came from). */
export function acknowledgeSignInDetails(id: number) {
  const batch = signInStore.getState().batches.find((b) => b.id === id);
  if (batch?.replayedFrom) replayedAnswers.getState().dismiss(batch.replayedFrom);
  signInStore.setState((s) => ({ batches: s.batches.filter((b) => b.id !== id) }));
}

/** Sign-out: nobody else may see them. */
export function clearSignInDetails() {
  signInStore.setState({ batches: [] });
}

/** What a replayed answer holds: its details, worded with the offer the write was queued with. */
export function replayedSignInDetails(answer: ReplayedAnswer): { details: SignInDetail[]; labels: SignInLabels } {
  const offer = (answer.displaySnapshot?.signIn ?? {}) as SignInLabels & {
    fallbackName?: unknown;
    fallbackLogin?: unknown;
  };
  const sent = answer.payload && !Array.isArray(answer.payload) ? answer.payload : {};
  const text = (v: unknown) => (typeof v === 'string' ? v : undefined);
  const fallbackName =
    text(offer.fallbackName) ?? ([text(sent.firstName), text(sent.lastName)].filter(Boolean).join(' ') || undefined);
  const fallbackLogin = text(offer.fallbackLogin) ?? text(sent.registrationNumber) ?? text(sent.email);
  const labels: SignInLabels = {};
  if (typeof offer.title === 'string') labels.title = offer.title;
  if (typeof offer.loginLabel === 'string') labels.loginLabel = offer.loginLabel;
  return { details: extractSignInDetails(answer.body, fallbackName, fallbackLogin), labels };
}

/** Shows a replayed answer's details; "Done" on them drops the kept answer. */
export function offerReplayedAnswer(answer: ReplayedAnswer) {
  const { details, labels } = replayedSignInDetails(answer);
  if (details.length === 0) replayedAnswers.getState().dismiss(answer.localId);
  else offerSignInDetails(details, labels, answer.localId);
}
