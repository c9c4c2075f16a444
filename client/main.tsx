import { flushSync } from 'react-dom';
import { createRoot, hydrateRoot } from 'react-dom/client';
import { hooksReady } from './core/automation';
import { beginStartUp, faceReadyWithin, RootView } from './workspace/RootView';
import { signInFacePainted } from './workspace/signin/paintedFace';

// The hooks for end-to-end tests and the chaos run beyond the first bundle's stores: the API
// client's and the workspace's (the harness waits for `ready`), and the screens' writes (the tests
// wait for each). Loaded once the first face is on screen, so that test builds start as shipped
// ones do. The shipped bundle drops these imports.
function loadScreenHooks() {
  if (!__ZENLORA_AUTOMATION__) return;
  Promise.all([import('./core/automationClient'), import('./workspace/automation')]).then(hooksReady, (err: unknown) =>
    console.error('[automation] Could not load the hooks:', err),
  );
  void import('./people/students/automation');
  void import('./people/staff/automation');
  void import('./finance/fees/automation');
  void import('./finance/expenses/automation');
  void import('./finance/inventory/automation');
  void import('./finance/notifications/automation');
  void import('./academics/periods/automation');
  void import('./academics/classes/automation');
  void import('./academics/subjects/automation');
  void import('./academics/results/automation');
  void import('./academics/timetable/automation');
  void import('./academics/attendance/automation');
  void import('./academics/calendar/automation');
  void import('./people/admissions/automation');
  void import('./finance/branches/automation');
  void import('./people/complaints/automation');
}

/** Runs `work` once the root's markup has changed (the loading screen gave way to a face) and that
 *  frame has been painted, or after a few seconds at the latest. */
function whenFaceShown(root: HTMLElement, work: () => void) {
  let done = false;
  const run = () => {
    if (done) return;
    done = true;
    watcher.disconnect();
    clearTimeout(latest);
    work();
  };
  const watcher = new MutationObserver(() => requestAnimationFrame(() => setTimeout(run, 0)));
  watcher.observe(root, { childList: true });
  const latest = setTimeout(run, 5_000);
}

/** How long the first render waits for the start-up before it adopts the painted loading screen. */
const FACE_WAIT_MS = 500;

const container = document.getElementById('root');
if (!container) throw new Error('The root document has no #root element');
// The stores start loading now. The root document already shows the loading screen, so React
// renders nothing until the start-up has settled and its face has arrived, and then renders that
// face at once: one render, not the loading screen's and then the face's. A slower start-up (a
// keyring that takes its time) gets the painted loading screen adopted as it stands, which is what
// RootView first renders, and the view picks the face when it can.
beginStartUp();
void faceReadyWithin(FACE_WAIT_MS).then((ready) => {
  // Only the loading screen is adopted as painted; the painted sign-in face gives way to the view.
  if (ready || signInFacePainted()) {
    // The face is rendered at once, not on the scheduler's next task: at start-up that hop costs
    // several milliseconds before the first frame of the face.
    const root = createRoot(container);
    flushSync(() => root.render(<RootView />));
  } else
    hydrateRoot(container, <RootView />, {
      onRecoverableError: (err) => console.warn('[root] The loading screen was painted again:', err),
    });
});
if (__ZENLORA_AUTOMATION__) whenFaceShown(container, loadScreenHooks);
