// What the API client shares with the session store: the link to the session's tokens, the
// session's number and the demo's own transport. Kept apart from the client (and from axios), so
// the session store can hold them from the first bundle and fetch the client only when it sends.
import type { AxiosAdapter } from 'axios';

/** What the API client needs of the session store, which connects itself (it builds on this
 *  client, so the client cannot import it). */
export interface SessionLink {
  accessToken(): string | null;
  refreshToken(): string | null;
  setTokens(accessToken: string, refreshToken: string): void;
  logout(): Promise<void>;
}

const noSession: SessionLink = {
  accessToken: () => null,
  refreshToken: () => null,
  setTokens: () => undefined,
  logout: async () => undefined,
};
let session: SessionLink = noSession;

export function connectSession(link: SessionLink): void {
  session = link;
}

/** The session connected now (one that holds nothing until the session store connects). */
export const connectedSession = (): SessionLink => session;

// Counts sessions begun and ended. An answer to a request of an ended session is not kept, so a
// read that was still on its way at sign-out cannot put the last user's records back.
let epoch = 0;

/** The current session's number; it changes whenever a session begins or ends. */
export const sessionEpoch = (): number => epoch;

/** Called by the session store as a session begins and as it ends. */
export function beginSessionEpoch(): number {
  epoch += 1;
  return epoch;
}

// A session that answers itself (the offline demo's built-in school): while set, the main
// instance's requests go to it and never to a network.
let transport: AxiosAdapter | null = null;

/** Puts the session's own transport in place of the network (null: the network again). */
export function setSessionTransport(adapter: AxiosAdapter | null): void {
  transport = adapter;
}

/** Whether the requests of this session are answered by its own transport, not a server. */
export const hasSessionTransport = (): boolean => transport !== null;

/** The session's own transport, if it has one. */
export const sessionTransport = (): AxiosAdapter | null => transport;
