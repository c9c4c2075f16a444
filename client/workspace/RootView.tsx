import { useEffect, useState, type ReactNode } from 'react';
import { aheadOfTime } from '../core/aheadOfTime';
import { authStore, prepareSessionServices, takeSavedSession, wasSignedIn } from '../core/authStore';
import { mutationQueue } from '../core/mutationQueue';
import { offlineCache } from '../core/offlineCache';
import { LoadingScreen } from './LoadingScreen';
import { afterNextPaint, onDemand, prefetch, useOnDemand } from './onDemand';
import { SignInScreen } from './signin/SignInScreen';

// The first bundle holds the loading screen, the sign-in face and this view; the workspace and the
// forced password change are fetched when first needed.
export const workspacePart = onDemand(() =>
  import('./chrome/WorkspaceLayout').then((m) => () => <m.WorkspaceLayout />),
);
export const passwordUpdatePart = onDemand(() =>
  import('./signin/PasswordUpdateScreen').then((m) => () => <m.PasswordUpdateScreen />),
);
// No face needs these to show: the API client (with axios), the sync service and the update check
// and dialog are fetched as the view mounts, which is once its first face is painted.
const apiPart = onDemand(() => import('../core/apiClient'));
const syncPart = onDemand(() => import('../core/sync'));
const updatePart = onDemand(() => import('../core/update'));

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
  return Promise.all([apiPart.load(), syncPart.load()])
    .then(([{ apiClient }, { syncDown }]) =>
      Promise.resolve()
        .then(() => mutationQueue.getState().processQueue(apiClient))
        .catch(() => undefined)
        .then(() => syncDown()),
    )
    .catch(() => undefined);
}

interface StartUp {
  /** The local copy and the write queue are in memory (or could not be loaded). */
  cacheReady: Promise<void>;
  /** The session restore has finished, whatever its outcome. */
  settled: Promise<void>;
  /** Which of the two has happened by now, for a first render that need not wait for them. */
  done: { cacheReady: boolean; settled: boolean };
}

// Start-up. The steps start together; only the session restore waits, for the cache and the write
// queue, so that no read is answered and no screen shows before both are in memory.
function startUp(): StartUp {
  // A profile that was signed in will most likely open on the workspace: fetch it, and what the
  // restore needs, beside the local copy's load.
  if (wasSignedIn()) {
    prefetch(workspacePart);
    prepareSessionServices();
  }
  // The keyring is read beside the stores (from the root document's first script when it began the
  // read); the session is restored from that read once the stores are loaded.
  const saved = takeSavedSession();
  const cacheReady = Promise.all([
    hydrateWithin(CACHE_LOAD_LIMIT_MS).catch((err) =>
      console.warn('[offlineCache] Could not load the local copy:', err),
    ),
    // Bounded by the queue itself: a database that does not answer leaves it in Web Storage.
    Promise.resolve()
      .then(() => mutationQueue.getState().hydrate())
      .catch((err) => console.warn('[mutationQueue] Could not load the saved queue:', err)),
  ]).then(() => undefined);
  const done = { cacheReady: false, settled: false };
  void cacheReady.then(() => (done.cacheReady = true));
  const settled = cacheReady
    .then(() => authStore.getState().initAuth(saved))
    .catch((err) => console.warn('[authStore] Could not restore the session:', err))
    .then(() => void (done.settled = true));
  return { cacheReady, settled, done };
}

const earlyStartUp = aheadOfTime(startUp);

/**
 * Begins the start-up before the view is first rendered, so the stores load while React renders
 * and commits the loading screen. The first RootView to mount takes this run over.
 */
export const beginStartUp = (): void => earlyStartUp.begin();

/**
 * Whether, within `limitMs`, the start-up begun ahead has settled and the face it leads to has
 * arrived, so that the first render can be that face rather than the loading screen. Nothing is
 * waited for when no start-up was begun.
 */
export function faceReadyWithin(limitMs: number): Promise<boolean> {
  const run = earlyStartUp.peek();
  if (!run) return Promise.resolve(false);
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<boolean>((resolve) => (timer = setTimeout(() => resolve(false), limitMs)));
  const ready = run.settled.then(async () => {
    const { isAuthenticated, user } = authStore.getState();
    if (isAuthenticated) await (user?.passwordUpdateRequired === true ? passwordUpdatePart : workspacePart).load();
    return true;
  });
  return Promise.race([ready.catch(() => false), late]).finally(() => clearTimeout(timer));
}

// The client's top-level view: runs the start-up sequence and picks the window's face.
export function RootView() {
  // Both start as the run begun ahead found them, so a view made once it has settled shows its face
  // at once.
  const [cacheReady, setCacheReady] = useState(() => earlyStartUp.peek()?.done.cacheReady ?? false);
  // The restore has finished, even one that threw before the store could say so. Both flags only
  // ever turn true, so once the loading screen has given way it never returns.
  const [restoreSettled, setRestoreSettled] = useState(() => earlyStartUp.peek()?.done.settled ?? false);
  const [authWasReady, setAuthWasReady] = useState(() => authStore.getState().isAuthReady);
  const isAuthenticated = authStore((s) => s.isAuthenticated);
  const passwordUpdateRequired = authStore((s) => s.user?.passwordUpdateRequired);

  // The start-up run (begun before this first render, or now), the update check and the monitor.
  useEffect(() => {
    const run = earlyStartUp.take();
    void run.cacheReady.then(() => setCacheReady(true));
    void run.settled.then(() => setRestoreSettled(true));

    const stopWatchingReady = authStore.subscribe((s) => {
      if (s.isAuthReady) setAuthWasReady(true);
    });

    void updatePart
      .load()
      .then(({ updateStore }) => updateStore.getState().checkForUpdates(true))
      .catch((err: unknown) => console.warn('[Zenlora Updater] Could not check for updates:', err));

    let mounted = true;
    let stopMonitor: (() => void) | undefined;
    syncPart.load().then(
      ({ startConnectivityMonitor }) => {
        if (mounted) stopMonitor = startConnectivityMonitor();
      },
      (err: unknown) => console.warn('[SyncService] Could not start the connectivity monitor:', err),
    );
    return () => {
      mounted = false;
      stopWatchingReady();
      stopMonitor?.();
    };
  }, []);

  // First replay and refresh, after a restored session, every sign-in and the forced
  // password change.
  useEffect(() => {
    if (isAuthenticated && passwordUpdateRequired !== true) void replayThenRefresh();
  }, [isAuthenticated, passwordUpdateRequired]);

  const ready = cacheReady && (authWasReady || restoreSettled);
  const signingIn = ready && !isAuthenticated;
  const newPassword = ready && isAuthenticated && passwordUpdateRequired === true;
  const working = ready && isAuthenticated && !newPassword;
  const passwordUpdate = useOnDemand(passwordUpdatePart, newPassword);
  const workspace = useOnDemand(workspacePart, working);
  const update = useOnDemand(updatePart, ready);

  // Once the sign-in face is on screen, the workspace is fetched so that signing in does not wait.
  useEffect(() => (signingIn ? afterNextPaint(() => prefetch(workspacePart)) : undefined), [signingIn]);

  // The loading screen keeps its place in the tree until the face it gives way to has arrived, so
  // the markup the root document painted is the very markup that stays on screen meanwhile.
  let face: ReactNode = null;
  if (signingIn) face = <SignInScreen />;
  else if (newPassword && passwordUpdate) face = passwordUpdate();
  else if (working && workspace) face = workspace();

  // The update dialog is under every face but the loading screen.
  return (
    <>
      {face ?? <LoadingScreen />}
      {face && update && <update.UpdateDialog />}
    </>
  );
}
