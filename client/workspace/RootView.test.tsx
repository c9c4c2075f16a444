import { act, cleanup, render, screen } from '@testing-library/react';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRoot, hydrateRoot } from 'react-dom/client';
import { renderToStaticMarkup } from 'react-dom/server';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { authStore, beginReadingSavedSession, USER_KEY, type StaffMember } from '../core/authStore';
import { secureStorage } from '../core/secureStorage';
import { updateStore } from '../core/update';
import { logos } from './brand';
import { LoadingScreen } from './LoadingScreen';
import { beginStartUp, CACHE_LOAD_LIMIT_MS, faceReadyWithin, RootView, workspacePart } from './RootView';

const m = vi.hoisted(() => ({
  calls: [] as string[],
  hydrate: vi.fn<() => Promise<void>>(),
  hydrateQueue: vi.fn<() => Promise<void>>(),
  processQueue: vi.fn<(client: unknown) => Promise<unknown>>(),
  syncDown: vi.fn<() => Promise<boolean>>(),
  stopMonitor: vi.fn<() => void>(),
  startConnectivityMonitor: vi.fn<() => () => void>(),
  apiClient: { name: 'apiClient' },
}));

vi.mock('../core/offlineCache', () => ({ offlineCache: { hydrate: m.hydrate } }));
vi.mock('../core/apiClient', () => ({
  apiClient: m.apiClient,
  connectSession: () => undefined,
  connectOfflineMode: () => undefined,
  serverMessage: () => undefined,
  onReachability: () => () => undefined,
}));
vi.mock('../core/mutationQueue', () => ({
  mutationQueue: { getState: () => ({ processQueue: m.processQueue, hydrate: m.hydrateQueue }) },
}));
// The workspace has tests of its own; here only which face is shown matters.
vi.mock('./chrome/WorkspaceLayout', () => ({ WorkspaceLayout: () => <div data-testid="workspace-layout" /> }));
vi.mock('./signin/PasswordUpdateScreen', () => ({
  PasswordUpdateScreen: () => <div data-testid="password-update-screen" />,
}));
vi.mock('../core/sync', () => ({
  syncDown: m.syncDown,
  startConnectivityMonitor: m.startConnectivityMonitor,
}));

const initialAuth = authStore.getState();
const initialUpdate = updateStore.getState();

function staff(passwordUpdateRequired?: boolean): StaffMember {
  return { _id: 's1', name: 'Ada Obi', staffType: 'director', passwordUpdateRequired } as StaffMember;
}

/** A promise whose settling the test controls. */
function deferred<T = void>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const flush = () =>
  act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
    // The faces fetched on demand.
    await vi.dynamicImportSettled();
    for (let i = 0; i < 10; i++) await Promise.resolve();
  });

const checkForUpdates = vi.fn<(silent?: boolean) => Promise<boolean>>();
const initAuth = vi.fn<(saved?: Promise<unknown>) => Promise<void>>();

/** The session that initAuth restores. */
function restores(session: Partial<ReturnType<typeof authStore.getState>>) {
  initAuth.mockImplementation(async () => {
    m.calls.push('initAuth');
    authStore.setState({ isAuthReady: true, ...session });
  });
}

beforeEach(() => {
  m.calls.length = 0;
  m.hydrate.mockImplementation(async () => {
    m.calls.push('hydrate');
  });
  m.hydrateQueue.mockResolvedValue(undefined);
  m.processQueue.mockImplementation(async () => {
    m.calls.push('processQueue');
    return { success: 0, failed: 0 };
  });
  m.syncDown.mockImplementation(async () => {
    m.calls.push('syncDown');
    return true;
  });
  m.startConnectivityMonitor.mockImplementation(() => m.stopMonitor);
  checkForUpdates.mockResolvedValue(false);
  restores({ isAuthenticated: false, user: null });
  authStore.setState({ ...initialAuth, initAuth }, true);
  updateStore.setState({ ...initialUpdate, checkForUpdates }, true);
});

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
  localStorage.clear();
});

describe('RootView start-up', () => {
  it('restores the session only after the cache is loaded, while the update check and monitor start at once', async () => {
    const cache = deferred();
    m.hydrate.mockReturnValue(cache.promise);
    const keyring = vi.spyOn(secureStorage, 'getItem');
    const { unmount } = render(<RootView />);
    await flush();

    expect(m.hydrate).toHaveBeenCalledTimes(1);
    expect(initAuth).not.toHaveBeenCalled();
    // The keyring is read meanwhile; the session is restored from that very read.
    expect(keyring).toHaveBeenCalledTimes(3);
    expect(checkForUpdates).toHaveBeenCalledTimes(1);
    expect(checkForUpdates).toHaveBeenCalledWith(true);
    expect(m.startConnectivityMonitor).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId('loading-screen')).toBeTruthy();

    m.calls.push('hydrated');
    cache.resolve();
    await flush();
    expect(m.calls).toEqual(['hydrated', 'initAuth']);
    expect(screen.getByTestId('sign-in-screen')).toBeTruthy();
    expect(keyring).toHaveBeenCalledTimes(3);
    await expect(initAuth.mock.calls[0][0]).resolves.toEqual([null, null, null]);

    expect(m.stopMonitor).not.toHaveBeenCalled();
    unmount();
    expect(m.stopMonitor).toHaveBeenCalledTimes(1);
  });

  it('begun before the first render, loads the stores once and hands the run to the view', async () => {
    const cache = deferred();
    m.hydrate.mockReturnValue(cache.promise);
    beginStartUp();
    beginStartUp();
    await flush();
    expect(m.hydrate).toHaveBeenCalledTimes(1);
    expect(m.hydrateQueue).toHaveBeenCalledTimes(1);
    render(<RootView />);
    await flush();
    expect(m.hydrate).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId('loading-screen')).toBeTruthy();
    cache.resolve();
    await flush();
    expect(initAuth).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId('sign-in-screen')).toBeTruthy();

    // A later view (a test's, a remount) runs a start-up of its own.
    cleanup();
    render(<RootView />);
    await flush();
    expect(m.hydrate).toHaveBeenCalledTimes(2);
  });

  it('restores the session from the keyring read that the root document began, not a second one', async () => {
    const keyring = vi.spyOn(secureStorage, 'getItem');
    beginReadingSavedSession();
    expect(keyring).toHaveBeenCalledTimes(3);
    render(<RootView />);
    await flush();
    expect(initAuth).toHaveBeenCalledTimes(1);
    expect(keyring).toHaveBeenCalledTimes(3);
    expect(screen.getByTestId('sign-in-screen')).toBeTruthy();
  });

  it('shows no face and restores no session before the write queue is loaded too', async () => {
    const queue = deferred();
    m.hydrateQueue.mockReturnValue(queue.promise);
    render(<RootView />);
    await flush();
    expect(m.hydrate).toHaveBeenCalledTimes(1);
    expect(m.hydrateQueue).toHaveBeenCalledTimes(1);
    expect(initAuth).not.toHaveBeenCalled();
    expect(screen.getByTestId('loading-screen')).toBeTruthy();

    queue.resolve();
    await flush();
    expect(initAuth).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId('sign-in-screen')).toBeTruthy();
  });

  it('still restores the session and leaves the loading screen when the cache fails to load', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    m.hydrate.mockRejectedValue(new Error('database blocked'));
    render(<RootView />);
    await flush();
    expect(initAuth).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId('sign-in-screen')).toBeTruthy();
  });

  it('never shows the loading screen again once it has given way, even if the session says not ready', async () => {
    restores({ isAuthenticated: true, user: staff(false) });
    render(<RootView />);
    await flush();
    await act(async () => authStore.setState({ isAuthReady: false }));
    expect(screen.queryByTestId('loading-screen')).toBeNull();
    expect(screen.getByTestId('workspace-layout')).toBeTruthy();
    await act(async () => authStore.setState({ isAuthenticated: false, user: null }));
    expect(screen.getByTestId('sign-in-screen')).toBeTruthy();
  });

  it('a restore that throws leaves the client signed out on the sign-in face', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    initAuth.mockRejectedValue(new Error('keyring exploded'));
    render(<RootView />);
    await flush();
    expect(screen.getByTestId('sign-in-screen')).toBeTruthy();
  });

  it('gives up on a local copy that never loads after a bounded wait, says so, and restores the session', async () => {
    vi.useFakeTimers();
    try {
      const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
      m.hydrate.mockReturnValue(new Promise(() => {}));
      render(<RootView />);
      await flush();
      await act(async () => vi.advanceTimersByTime(CACHE_LOAD_LIMIT_MS - 1));
      expect(screen.getByTestId('loading-screen')).toBeTruthy();
      expect(initAuth).not.toHaveBeenCalled();
      await act(async () => vi.advanceTimersByTime(1));
      await flush();
      expect(warn).toHaveBeenCalledWith(expect.stringMatching(/^\[offlineCache\] .*did not load within/));
      expect(initAuth).toHaveBeenCalledTimes(1);
      expect(screen.getByTestId('sign-in-screen')).toBeTruthy();
    } finally {
      vi.useRealTimers();
    }
  });

  it('stays on the loading screen while the session restore is unfinished', async () => {
    initAuth.mockReturnValue(new Promise(() => {}));
    render(<RootView />);
    await flush();
    expect(screen.getByTestId('loading-screen')).toBeTruthy();
  });
});

describe('RootView faces', () => {
  // cacheLoads false: hydrate never settles, so cacheReady stays false.
  const cases: Array<{
    name: string;
    cacheLoads: boolean;
    auth: Partial<ReturnType<typeof authStore.getState>>;
    face: string;
  }> = [
    { name: 'session not ready', cacheLoads: true, auth: { isAuthReady: false }, face: 'loading-screen' },
    {
      name: 'cache not ready, even with a ready session',
      cacheLoads: false,
      auth: { isAuthReady: true, isAuthenticated: true, user: staff(false) },
      face: 'loading-screen',
    },
    {
      name: 'signed out',
      cacheLoads: true,
      auth: { isAuthReady: true, isAuthenticated: false },
      face: 'sign-in-screen',
    },
    {
      name: 'signed in with a temporary password',
      cacheLoads: true,
      auth: { isAuthReady: true, isAuthenticated: true, user: staff(true) },
      face: 'password-update-screen',
    },
    {
      name: 'signed in',
      cacheLoads: true,
      auth: { isAuthReady: true, isAuthenticated: true, user: staff(false) },
      face: 'workspace-layout',
    },
    {
      name: 'signed in, flag absent',
      cacheLoads: true,
      auth: { isAuthReady: true, isAuthenticated: true, user: staff(undefined) },
      face: 'workspace-layout',
    },
  ];
  const faces = ['loading-screen', 'sign-in-screen', 'password-update-screen', 'workspace-layout'];

  it.each(cases)(
    '$name shows $face, with the update dialog on every face but loading',
    async ({ cacheLoads, auth, face }) => {
      if (!cacheLoads) m.hydrate.mockReturnValue(new Promise(() => {}));
      // A session that is not ready is a restore still under way.
      if (auth.isAuthReady === false) initAuth.mockReturnValue(new Promise(() => {}));
      else initAuth.mockResolvedValue(undefined);
      authStore.setState(auth);
      updateStore.setState({ isModalOpen: true, status: 'error', errorMessage: 'boom' });
      render(<RootView />);
      await flush();

      for (const other of faces) expect(screen.queryByTestId(other) !== null, other).toBe(other === face);
      expect(screen.queryByTestId('update-dialog') !== null).toBe(face !== 'loading-screen');
    },
  );

  it('follows the session in both directions once ready', async () => {
    restores({ isAuthenticated: true, user: staff(false) });
    render(<RootView />);
    await flush();
    expect(screen.getByTestId('workspace-layout')).toBeTruthy();

    await act(async () => authStore.setState({ isAuthenticated: false, user: null }));
    expect(screen.getByTestId('sign-in-screen')).toBeTruthy();

    // The update dialog remains reachable after signing out.
    await act(async () => updateStore.setState({ isModalOpen: true }));
    expect(screen.getByTestId('update-dialog')).toBeTruthy();

    await act(async () => authStore.setState({ isAuthenticated: true, user: staff(true) }));
    expect(screen.getByTestId('password-update-screen')).toBeTruthy();
    expect(screen.queryByTestId('loading-screen')).toBeNull();
  });
});

describe('RootView first replay and refresh', () => {
  it.each([
    { outcome: 'succeeds', replay: async () => ({ success: 1, failed: 0 }) },
    { outcome: 'rejects', replay: async () => Promise.reject(new Error('server unreachable')) },
  ])('replays the queue through apiClient, then refreshes when the replay $outcome', async ({ replay }) => {
    const gate = deferred();
    m.processQueue.mockImplementation(async () => {
      m.calls.push('processQueue');
      await gate.promise;
      return replay();
    });
    restores({ isAuthenticated: true, user: staff(false) });
    render(<RootView />);
    await flush();

    expect(m.processQueue).toHaveBeenCalledTimes(1);
    expect(m.processQueue).toHaveBeenCalledWith(m.apiClient);
    expect(m.syncDown).not.toHaveBeenCalled();

    gate.resolve();
    await flush();
    expect(m.calls).toEqual(['hydrate', 'initAuth', 'processQueue', 'syncDown']);
    expect(screen.getByTestId('workspace-layout')).toBeTruthy();
  });

  it('waits for the forced password change, then replays once', async () => {
    restores({ isAuthenticated: true, user: staff(true) });
    render(<RootView />);
    await flush();
    expect(screen.getByTestId('password-update-screen')).toBeTruthy();
    expect(m.processQueue).not.toHaveBeenCalled();
    expect(m.syncDown).not.toHaveBeenCalled();

    await act(async () => authStore.setState({ user: staff(false) }));
    await flush();
    expect(m.calls).toEqual(['hydrate', 'initAuth', 'processQueue', 'syncDown']);
  });

  it('does nothing while signed out and replays after each later sign-in', async () => {
    render(<RootView />);
    await flush();
    expect(m.processQueue).not.toHaveBeenCalled();

    for (let round = 1; round <= 2; round++) {
      await act(async () => authStore.setState({ isAuthenticated: true, user: staff(false) }));
      await flush();
      expect(m.processQueue).toHaveBeenCalledTimes(round);
      expect(m.syncDown).toHaveBeenCalledTimes(round);
      await act(async () => authStore.setState({ isAuthenticated: false, user: null }));
      await flush();
    }
  });
});

describe('RootView first paint', () => {
  // The loading screen as the root document paints it, before any script has run.
  const painted = () => {
    const html = readFileSync(join(dirname(fileURLToPath(import.meta.url)), '../assets/index.html'), 'utf8');
    const root = /<div id="root">(.*)<\/div>\s*<\/body>/s.exec(html);
    if (!root) throw new Error('the root document has no #root element on one line');
    return root[1].trim();
  };
  // The build names the logo by its hashed file; here both sides name it the same way.
  const sameLogo = (markup: string) => markup.replace(/<img src="[^"]*"/, '<img src="LOGO"').replace(/\/>/g, '>');

  it('is the markup that LoadingScreen renders', () => {
    const rendered = renderToStaticMarkup(<LoadingScreen />).replace(/^<link rel="preload"[^>]*>/, '');
    expect(sameLogo(painted())).toBe(sameLogo(rendered));
    expect(painted()).toContain('src="./logo-loading.svg"');
  });

  // Roots of the adoption tests, taken down after each even when it fails.
  const adopted: Array<() => void> = [];
  afterEach(() => {
    for (const takeDown of adopted.splice(0)) takeDown();
  });

  async function adopt() {
    const container = document.createElement('div');
    container.innerHTML = painted().replace('./logo-loading.svg', logos.loading);
    document.body.appendChild(container);
    const element = container.firstElementChild;
    const repainted = vi.fn();
    const root = await act(async () => hydrateRoot(container, <RootView />, { onRecoverableError: repainted }));
    adopted.push(() => {
      act(() => root.unmount());
      container.remove();
    });
    return { container, element, repainted };
  }

  it('adopts the painted loading screen and keeps it until the workspace has arrived', async () => {
    localStorage.setItem(USER_KEY, JSON.stringify(staff(false)));
    const workspace = deferred<Awaited<ReturnType<typeof workspacePart.load>>>();
    const load = vi.spyOn(workspacePart, 'load').mockReturnValue(workspace.promise);
    vi.spyOn(workspacePart, 'loaded').mockReturnValue(undefined);
    const cache = deferred();
    m.hydrate.mockReturnValue(cache.promise);
    restores({ isAuthenticated: true, user: staff(false) });
    const { container, element, repainted } = await adopt();
    await flush();

    // A profile that was signed in fetches the workspace beside the restore, not after it.
    expect(load).toHaveBeenCalled();
    expect(initAuth).not.toHaveBeenCalled();
    cache.resolve();
    await act(async () => updateStore.setState({ isModalOpen: true, status: 'error', errorMessage: 'boom' }));
    await flush();
    expect(initAuth).toHaveBeenCalledTimes(1);
    expect(container.firstElementChild).toBe(element);
    expect(container.querySelector('[data-testid="loading-screen"]')).toBe(element);
    // Still the loading screen, so still no update dialog.
    expect(document.querySelector('[data-testid="update-dialog"]')).toBeNull();

    workspace.resolve(() => <div data-testid="workspace-layout" />);
    await flush();
    expect(container.querySelector('[data-testid="workspace-layout"]')).not.toBeNull();
    expect(container.querySelector('[data-testid="loading-screen"]')).toBeNull();
    expect(document.querySelector('[data-testid="update-dialog"]')).not.toBeNull();
    expect(repainted).not.toHaveBeenCalled();
  });

  it('fetches the workspace only once the sign-in face has been painted, for a profile signed out', async () => {
    const load = vi.spyOn(workspacePart, 'load').mockReturnValue(new Promise(() => {}));
    vi.spyOn(workspacePart, 'loaded').mockReturnValue(undefined);
    // The frames are ours to give, so a busy machine cannot paint one before the face is checked.
    const frames: FrameRequestCallback[] = [];
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation((frame) => frames.push(frame));
    const { container, repainted } = await adopt();
    await flush();
    expect(container.querySelector('[data-testid="sign-in-screen"]')).not.toBeNull();
    expect(frames.length).toBeGreaterThan(0);
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(load).not.toHaveBeenCalled();
    // The face's frame is painted; the fetch follows in the next task.
    act(() => frames.splice(0).forEach((frame) => frame(performance.now())));
    expect(load).not.toHaveBeenCalled();
    await vi.waitFor(() => expect(load).toHaveBeenCalledTimes(1));
    expect(repainted).not.toHaveBeenCalled();
  });
});

describe('RootView made once the start-up has settled', () => {
  const roots: Array<() => void> = [];
  afterEach(() => {
    for (const takeDown of roots.splice(0)) takeDown();
  });

  /** Renders a view into a fresh root and lists the test ids of every element it ever added. */
  async function mount() {
    const container = document.createElement('div');
    document.body.appendChild(container);
    const added: string[] = [];
    const watcher = new MutationObserver((records) => {
      for (const r of records)
        r.addedNodes.forEach((n) => {
          if (n instanceof HTMLElement && n.dataset.testid) added.push(n.dataset.testid);
        });
    });
    watcher.observe(container, { childList: true });
    const root = createRoot(container);
    await act(async () => root.render(<RootView />));
    await flush();
    roots.push(() => {
      watcher.disconnect();
      act(() => root.unmount());
      container.remove();
    });
    return { container, added };
  }

  it.each([
    ['nobody signed in', { isAuthenticated: false, user: null }, 'sign-in-screen'],
    ['a restored session', { isAuthenticated: true, user: staff(false) }, 'workspace-layout'],
    ['a password to change', { isAuthenticated: true, user: staff(true) }, 'password-update-screen'],
  ])(
    '%s: the first render is the face itself, never the loading screen, and the run is not begun again',
    async (_, session, face) => {
      restores(session);
      beginStartUp();
      await expect(faceReadyWithin(5_000)).resolves.toBe(true);
      const { container, added } = await mount();
      expect(added[0]).toBe(face);
      expect(added).not.toContain('loading-screen');
      expect(container.querySelector(`[data-testid="${face}"]`)).not.toBeNull();
      expect(m.hydrate).toHaveBeenCalledTimes(1);
      expect(initAuth).toHaveBeenCalledTimes(1);
      // The rest of the start-up still runs: the update check, the monitor, the first replay.
      expect(checkForUpdates).toHaveBeenCalledWith(true);
      expect(m.startConnectivityMonitor).toHaveBeenCalledTimes(1);
      expect(m.processQueue).toHaveBeenCalledTimes(session.isAuthenticated && face === 'workspace-layout' ? 1 : 0);
    },
  );

  it('waits for the workspace to arrive, and gives up at its limit on a start-up that has not settled', async () => {
    expect(await faceReadyWithin(5_000)).toBe(false);

    const workspace = deferred<Awaited<ReturnType<typeof workspacePart.load>>>();
    vi.spyOn(workspacePart, 'load').mockReturnValue(workspace.promise);
    restores({ isAuthenticated: true, user: staff(false) });
    const cache = deferred();
    m.hydrate.mockReturnValue(cache.promise);
    beginStartUp();
    await expect(faceReadyWithin(30)).resolves.toBe(false);

    let ready: boolean | undefined;
    void faceReadyWithin(5_000).then((r) => (ready = r));
    cache.resolve();
    await flush();
    expect(initAuth).toHaveBeenCalledTimes(1);
    expect(ready).toBeUndefined();
    workspace.resolve(() => <div data-testid="workspace-layout" />);
    await flush();
    expect(ready).toBe(true);
  });
});
