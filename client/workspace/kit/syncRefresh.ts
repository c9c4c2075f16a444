// Lists read again, quietly, when what they show may have changed behind them: the connection came
// back (the offline copy on screen is out of date) or a replay of the queue ended (queued writes
// reached the server, or were refused).
import { useEffect, useRef } from 'react';
import { mutationQueue } from '../../core/mutationQueue';
import { schoolStore } from '../../core/schoolStore';

/** Calls `reread` after the school context goes back online and after every replay ends. */
export function useSyncRefresh(reread: () => void, enabled = true) {
  const latest = useRef(reread);
  useEffect(() => {
    latest.current = reread;
  });
  useEffect(() => {
    if (!enabled) return;
    const offSchool = schoolStore.subscribe((s, prev) => {
      if (prev.isOfflineMode && !s.isOfflineMode) latest.current();
    });
    const offQueue = mutationQueue.subscribe((s, prev) => {
      if (prev.isSyncing && !s.isSyncing) latest.current();
    });
    return () => {
      offSchool();
      offQueue();
    };
  }, [enabled]);
}
