// Asks a screen to do one of its own jobs from outside it (the tab strip's "Add Single Student",
// the header's "+ Student", the palette opening a student's profile). The request waits until the
// screen of that tab is there to take it, and is taken once.
import { useEffect } from 'react';
import { create } from 'zustand';

export interface ScreenRequest {
  /** The tab whose screen should act. */
  tabId: string;
  /** The screen's own name for the job ("enroll", "import", "export-csv", "profile"). */
  action: string;
  /** What the job needs, such as the id of the record to open. */
  args?: Record<string, unknown>;
}

interface RequestState {
  pending: ScreenRequest | null;
}

const requests = create<RequestState>()(() => ({ pending: null }));

/** Leaves the request for the tab's screen; a later one replaces one not yet taken. */
export function requestScreenAction(request: ScreenRequest): void {
  requests.setState({ pending: request });
}

/** Drops a request nobody took (at sign-out, say). */
export function clearScreenRequests(): void {
  requests.setState({ pending: null });
}

/**
 * Lets a screen take the requests for its tab: `handle` returns false for a job it does not know
 * (the request is dropped all the same, so it cannot fire later by surprise).
 */
export function useScreenRequests(tabId: string, handle: (request: ScreenRequest) => boolean | void): void {
  const pending = requests((s) => s.pending);
  useEffect(() => {
    if (!pending || pending.tabId !== tabId) return;
    requests.setState({ pending: null });
    handle(pending);
    // `handle` is the screen's latest; only a new request should run it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [pending, tabId]);
}
