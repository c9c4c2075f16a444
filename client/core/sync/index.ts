import { authStore } from '../authStore';

// Background refresh of the local copy and the connectivity monitor.
// The prefetch, the probe and the replay on reconnection arrive with the sync work; the
// interfaces and the monitor's life cycle (listeners, timers, busy guard) are final.

export const PROBE_INTERVAL_MS = 30_000;
export const SYNC_DOWN_INTERVAL_MS = 300_000;
export const PROBE_TIMEOUT_MS = 6_000;

/** Refreshes the school context and the offline copy. True when the refresh completed; never rejects. */
export async function syncDown(): Promise<boolean> {
  // Nothing is refreshed yet, so report the refresh as skipped.
  return false;
}

/** True when the server answered at all, whatever the status. */
export async function probeServer(): Promise<boolean> {
  // No probe is sent yet: without one the server counts as unreachable.
  return false;
}

/** Leaves offline mode, replays the write queue, then refreshes the local copy. */
export async function reconnect(): Promise<void> {
  await syncDown();
}

function signedIn(): boolean {
  return authStore.getState().isAuthenticated;
}

/** Starts watching the connection; returns the operation that stops it. */
export function startConnectivityMonitor(): () => void {
  let busy = false;

  // One check at a time; a check arriving while one runs is dropped, not queued.
  const check = async () => {
    if (busy || !signedIn()) return;
    busy = true;
    try {
      // Probing and switching offline mode arrive with the sync work.
    } finally {
      busy = false;
    }
  };

  const onOnline = () => void check();
  const onOffline = () => {
    // Switching offline mode on at once arrives with the school context.
  };

  window.addEventListener('online', onOnline);
  window.addEventListener('offline', onOffline);
  void check();
  const probeTimer = setInterval(() => void check(), PROBE_INTERVAL_MS);
  const syncTimer = setInterval(() => {
    if (signedIn()) void syncDown();
  }, SYNC_DOWN_INTERVAL_MS);

  return () => {
    window.removeEventListener('online', onOnline);
    window.removeEventListener('offline', onOffline);
    clearInterval(probeTimer);
    clearInterval(syncTimer);
  };
}
