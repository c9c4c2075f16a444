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
  const isAuthReady = authStore((s) => s.isAuthReady);
  const isAuthenticated = authStore((s) => s.isAuthenticated);
  const passwordUpdateRequired = authStore((s) => s.user?.passwordUpdateRequired);

  // Start-up. The steps start together; only the session restore waits, for the cache and the
  // write queue, so that no read is answered and no screen shows before both are in memory.
  useEffect(() => {
    Promise.all([
      Promise.resolve()
        .then(() => offlineCache.hydrate())
        .catch((err) => console.warn('[offlineCache] Could not load the local copy:', err)),
      Promise.resolve()
        .then(() => mutationQueue.getState().hydrate())
        .catch((err) => console.warn('[mutationQueue] Could not load the saved queue:', err)),
    ])
      .then(() => {
        setCacheReady(true);
        return authStore.getState().initAuth();
      })
      .catch((err) => console.warn('[authStore] Could not restore the session:', err));

    void updateStore.getState().checkForUpdates(true);

    return startConnectivityMonitor();
  }, []);

  // First replay and refresh, after a restored session, every sign-in and the forced
  // password change.
  useEffect(() => {
    if (isAuthenticated && passwordUpdateRequired !== true) void replayThenRefresh();
  }, [isAuthenticated, passwordUpdateRequired]);

  if (!isAuthReady || !cacheReady) return <LoadingScreen />;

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
