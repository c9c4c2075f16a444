// Lists read again, quietly, when what they show may have changed behind them: the connection came
// back (the offline copy on screen is out of date) or a replay of the queue ended (queued writes
// reached the server, or were refused).
import { useEffect, useRef } from 'react';
import { mutationQueue } from '../../core/mutationQueue';
import { schoolStore } from '../../core/schoolStore';

// A re-read may itself switch offline mode on and off: a server on which one address fails at once
// while the others answer does so on every read. Such events, coming back soon after a re-read, wait
// ever longer (never dropped: one re-read stays due), so a flaky link cannot set off a busy loop.
export const FIRST_WAIT_MS = 250;
export const LONGEST_WAIT_MS = 60_000;
/** After this long without a re-read, the next event is an ordinary one again. */
export const QUIET_MS = 30_000;

/**
 * Calls `reread` after the school context goes back online and after every replay ends; at once,
 * unless such events keep following its re-reads, which then come further apart.
 */
export function useSyncRefresh(reread: () => void, enabled = true) {
  const latest = useRef(reread);
  useEffect(() => {
    latest.current = reread;
  });
  useEffect(() => {
    if (!enabled) return;
    let last = -Infinity;
    let wait = FIRST_WAIT_MS;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const run = () => {
      timer = undefined;
      last = Date.now();
      latest.current();
    };
    const due = () => {
      if (timer !== undefined) return;
      const since = Date.now() - last;
      if (since >= QUIET_MS) {
        wait = FIRST_WAIT_MS;
        run();
        return;
      }
      if (since >= wait) run();
      else timer = setTimeout(run, wait - since);
      wait = Math.min(wait * 2, LONGEST_WAIT_MS);
    };
    const offSchool = schoolStore.subscribe((s, prev) => {
      if (prev.isOfflineMode && !s.isOfflineMode) due();
    });
    const offQueue = mutationQueue.subscribe((s, prev) => {
      if (prev.isSyncing && !s.isSyncing) due();
    });
    return () => {
      offSchool();
      offQueue();
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [enabled]);
}
