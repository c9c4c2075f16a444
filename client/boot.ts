// The root document's script. The loading screen is the document's own markup and paints before
// any script runs; the client is fetched once that first frame is on screen, because streaming and
// compiling it meanwhile would hold the frame back. A window that paints no frame at all (started
// hidden or minimised) gets the client after a short wait all the same.
//
// What the start-up waits on outside this page (the keyring, the write queue's and the local copy's
// databases) is asked for here, so that it answers while the client is still arriving. The client
// itself is named in the document's head as a preload, so its bytes arrive while the first frame is
// painted, and it is compiled and run only once it is imported here.
import { beginReadingSavedSession, lastSignInEmail, wasSignedIn } from './core/authStore/savedSession';
import { beginReadingQueue } from './core/mutationQueue/queueDatabase';
import { offlineCache } from './core/offlineCache';
import { paintSignInFace } from './workspace/signin/paintedFace';

const START_AT_LATEST_MS = 200;

beginReadingSavedSession();
beginReadingQueue();
void offlineCache.hydrate();

// A profile nobody was signed in to opens on the sign-in face: painted now, it is in the document's
// first frame. Offline, the client's face also says so, and paints it itself.
const root = document.getElementById('root');
if (root && !wasSignedIn() && navigator.onLine) {
  // Test builds: the face is there before the client's automation hooks; the harness waits for them.
  if (__ZENLORA_AUTOMATION__)
    window.__ZENLORA_AUTOMATION_HOOKS__ = { ...window.__ZENLORA_AUTOMATION_HOOKS__, ready: false };
  paintSignInFace(root, lastSignInEmail());
}

let started = false;
function start() {
  if (started) return;
  started = true;
  import('./main').catch((err: unknown) => console.error('[boot] Could not load the client:', err));
}

// The document's first frame is often painted before this script runs: then there is nothing to
// wait for.
if (performance.getEntriesByType('paint').length > 0) start();
else {
  requestAnimationFrame(() => setTimeout(start, 0));
  setTimeout(start, START_AT_LATEST_MS);
}
