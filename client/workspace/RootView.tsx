import { useEffect, useState } from 'react';
import { apiClient } from '../core/apiClient';
import { authStore } from '../core/authStore';
import { mutationQueue } from '../core/mutationQueue';
import { offlineCache } from '../core/offlineCache';
import { startConnectivityMonitor, syncDown } from '../core/sync';
import { UpdateDialog, updateStore } from '../core/update';
import { WorkspaceLayout } from './chrome/WorkspaceLayout';
import { LoadingScreen } from './LoadingScreen';
import { PasswordUpdateScreen } from './signin/PasswordUpdateScreen';
import { SignInScreen } from './signin/SignInScreen';

// A local copy whose database never opens (a stuck IndexedDB) must not keep the window loading.
export const CACHE_LOAD_LIMIT_MS = 8_000;

function hydrateWithin(limitMs: number): Promise<void> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const gaveUp = new Promise<void>((resolve) => {
    timer = setTimeout(() => {
      console.warn(`[offlineCache] The local copy did not load within ${limitMs} ms; starting with an empty one.`);
      resolve();
    }, limitMs);
  });
  return Promise.race([Promise.resolve().then(() => offlineCache.hydrate()), gaveUp]).finally(() =>
    clearTimeout(timer),
  );
}

/** Replays writes made offline, then refreshes the local copy whatever the replay's outcome. */
function replayThenRefresh(): Promise<unknown> {
  return Promise.resolve()
    .then(() => mutationQueue.getState().processQueue(apiClient))
    .catch(() => undefined)
    .then(() => syncDown())
    .catch(() => undefined);
}

// The client's top-level view: runs the start-up sequence and picks the window's face.
export function RootView() {
  const [cacheReady, setCacheReady] = useState(false);
  // The restore has finished, even one that threw before the store could say so. Both flags only
  // ever turn true, so once the loading screen has given way it never returns.
  const [restoreSettled, setRestoreSettled] = useState(false);
  const [authWasReady, setAuthWasReady] = useState(() => authStore.getState().isAuthReady);
  const isAuthenticated = authStore((s) => s.isAuthenticated);
  const passwordUpdateRequired = authStore((s) => s.user?.passwordUpdateRequired);

  // Start-up. The steps start together; only the session restore waits, for the cache and the
  // write queue, so that no read is answered and no screen shows before both are in memory.
  useEffect(() => {
    Promise.all([
      hydrateWithin(CACHE_LOAD_LIMIT_MS).catch((err) =>
        console.warn('[offlineCache] Could not load the local copy:', err),
      ),
      // Bounded by the queue itself: a database that does not answer leaves it in Web Storage.
      Promise.resolve()
        .then(() => mutationQueue.getState().hydrate())
        .catch((err) => console.warn('[mutationQueue] Could not load the saved queue:', err)),
    ])
      .then(() => {
        setCacheReady(true);
        return authStore.getState().initAuth();
      })
      .catch((err) => console.warn('[authStore] Could not restore the session:', err))
      .finally(() => setRestoreSettled(true));

    const stopWatchingReady = authStore.subscribe((s) => {
      if (s.isAuthReady) setAuthWasReady(true);
    });

    void updateStore.getState().checkForUpdates(true);

    const stopMonitor = startConnectivityMonitor();
    return () => {
      stopWatchingReady();
      stopMonitor();
    };
  }, []);

  // First replay and refresh, after a restored session, every sign-in and the forced
  // password change.
  useEffect(() => {
    if (isAuthenticated && passwordUpdateRequired !== true) void replayThenRefresh();
  }, [isAuthenticated, passwordUpdateRequired]);

  if (!cacheReady || !(authWasReady || restoreSettled)) return <LoadingScreen />;

  let face;
  if (!isAuthenticated) face = <SignInScreen />;
  else if (passwordUpdateRequired === true) face = <PasswordUpdateScreen />;
  else face = <WorkspaceLayout />;

  return (
    <>
      {face}
      <UpdateDialog />
    </>
  );
}
