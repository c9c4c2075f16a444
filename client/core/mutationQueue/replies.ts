// Answers of replayed writes that the user still has to see: an admission or import queued offline
// is applied by the replay, long after its screen said "saved on this computer", and the server's
// answer holds the new accounts' temporary passwords, which it shows only once. The replay keeps
// such answers here until the user has seen them (the footer offers them).
//
// Kept in memory only: temporary passwords are never written to disk in the clear. They are lost
// with the program, as an answer shown on a screen would be.
import { create } from 'zustand';

/** What the replay knows of the entry it sent (a QueuedMutation). */
export interface ReplayedEntry {
  localId: string;
  feature: string;
  operation: string;
  path: string;
  payload?: Record<string, unknown> | unknown[];
  displaySnapshot?: Record<string, unknown>;
  owner?: string;
}

export interface ReplayedAnswer {
  /** The entry's localId. */
  localId: string;
  feature: string;
  operation: string;
  path: string;
  /** What was sent (names, registration numbers: the fallbacks of the sign-in details). */
  payload: ReplayedEntry['payload'];
  displaySnapshot: ReplayedEntry['displaySnapshot'];
  owner: string | undefined;
  /** The server's answer body. */
  body: unknown;
  /** When the replay received it (ISO 8601). */
  receivedAt: string;
}

/** Whether an answer body holds new sign-in details (a temporary password, or a list of them). */
export function carriesSignInDetails(body: unknown): boolean {
  if (typeof body !== 'object' || body === null) return false;
  const b = body as { temporaryPassword?: unknown; credentials?: unknown };
  if (typeof b.temporaryPassword === 'string' && b.temporaryPassword !== '') return true;
  return (
    Array.isArray(b.credentials) &&
    b.credentials.some(
      (c) =>
        typeof c === 'object' &&
        c !== null &&
        typeof (c as { temporaryPassword?: unknown }).temporaryPassword === 'string' &&
        (c as { temporaryPassword: string }).temporaryPassword !== '',
    )
  );
}

export interface ReplayedAnswersState {
  answers: ReplayedAnswer[];
  /** Keeps the answer of a replayed entry when it carries sign-in details; others are not kept. */
  keep(entry: ReplayedEntry, body: unknown): void;
  /** The user has seen (and acknowledged) it. */
  dismiss(localId: string): void;
  /** Only this staff member's answers stay (a sign-in); null drops every one (a sign-out). */
  keepOnlyOwner(staffId: string | null): void;
}

export const replayedAnswers = create<ReplayedAnswersState>()((set) => ({
  answers: [],
  keep(entry, body) {
    if (!carriesSignInDetails(body)) return;
    const answer: ReplayedAnswer = {
      localId: entry.localId,
      feature: entry.feature,
      operation: entry.operation,
      path: entry.path,
      payload: entry.payload,
      displaySnapshot: entry.displaySnapshot,
      owner: entry.owner,
      body,
      receivedAt: new Date().toISOString(),
    };
    set((s) => ({ answers: [...s.answers.filter((a) => a.localId !== entry.localId), answer] }));
  },
  dismiss: (localId) => set((s) => ({ answers: s.answers.filter((a) => a.localId !== localId) })),
  keepOnlyOwner: (staffId) =>
    set((s) => ({
      answers: staffId === null ? [] : s.answers.filter((a) => a.owner === staffId),
    })),
}));
