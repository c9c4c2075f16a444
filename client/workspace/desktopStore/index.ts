// The workspace: open tabs, the active one, the sidebar's width and the palette. The first three
// are saved so the workspace reopens as it was left, also across sign-outs.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { authStore } from '../../core/authStore';
import { persistOptions } from '../../core/persist';
import { clearScreenRequests } from '../kit/screenRequests';
import { mayOpenTab } from './tabAccess';
import { defaultTabTitle } from './tabRegistry';

export { mayOpenTab, tabRoles } from './tabAccess';

export { defaultTabTitle, tabRegistry } from './tabRegistry';

export const DESKTOP_STORE_KEY = 'zenlora-desktop-store';
export const DASHBOARD_TAB = 'dashboard';

export type TabParams = Record<string, unknown>;

export interface WorkspaceTab {
  /** Also the router's key: one tab per id. */
  id: string;
  title: string;
  params?: TabParams;
  /** False for the dashboard only. */
  closable: boolean;
}

export interface OpenTabOptions {
  title?: string;
  params?: TabParams;
}

export interface DesktopState {
  activeTabId: string;
  openTabs: WorkspaceTab[];
  isSidebarExpanded: boolean;
  isCommandPaletteOpen: boolean;
  /** The palette's search text: it outlives the panel, not the session. */
  paletteSearch: string;
  /** Counts openTab calls for the tab already active (a sidebar entry chosen again): a screen
   *  that stopped on an error starts afresh on it. */
  reopened: number;

  /**
   * Activates the tab when open; else appends and activates it. Opening an open tab with other
   * params (another score sheet) gives it those params, and the title given with them, so the
   * screen shows what was asked for; opened without params it keeps its own.
   */
  openTab: (id: string, options?: OpenTabOptions) => void;
  /** Never the dashboard, never the last tab; a closed active tab hands over to its left neighbour. */
  closeTab: (id: string) => void;
  setActiveTab: (id: string) => void;
  toggleSidebar: () => void;
  toggleCommandPalette: () => void;
  setCommandPaletteOpen: (open: boolean) => void;
  setPaletteSearch: (text: string) => void;
  /** Closes every tab whose id `allowed` refuses (never the dashboard); a closed active tab hands
   *  over to the dashboard. */
  keepTabs: (allowed: (id: string) => boolean) => void;
}

type Saved = Pick<DesktopState, 'activeTabId' | 'openTabs' | 'isSidebarExpanded'>;

const dashboardTab = (): WorkspaceTab => ({
  id: DASHBOARD_TAB,
  title: defaultTabTitle(DASHBOARD_TAB),
  closable: false,
});

export const initialDesktopState = (): Saved &
  Pick<DesktopState, 'isCommandPaletteOpen' | 'paletteSearch' | 'reopened'> => ({
  activeTabId: DASHBOARD_TAB,
  openTabs: [dashboardTab()],
  isSidebarExpanded: true,
  isCommandPaletteOpen: false,
  paletteSearch: '',
  reopened: 0,
});

/** Params are plain values (ids, dates): equal when their JSON is. */
const sameParams = (a: TabParams | undefined, b: TabParams | undefined) => JSON.stringify(a) === JSON.stringify(b);

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/**
 * A saved workspace as the store may hold it: well-formed tabs only, one per id, the dashboard
 * present and not closable, the active tab one of them. Anything else in the item is dropped.
 */
export function restoreSaved(persisted: unknown): Partial<Saved> {
  if (!isRecord(persisted)) return {};
  const out: Partial<Saved> = {};
  if (Array.isArray(persisted.openTabs)) {
    const seen = new Set<string>();
    const tabs: WorkspaceTab[] = [];
    for (const item of persisted.openTabs) {
      if (!isRecord(item) || typeof item.id !== 'string' || item.id === '' || seen.has(item.id)) continue;
      seen.add(item.id);
      const tab: WorkspaceTab = {
        id: item.id,
        title: typeof item.title === 'string' && item.title !== '' ? item.title : defaultTabTitle(item.id),
        closable: item.id !== DASHBOARD_TAB,
      };
      if (isRecord(item.params)) tab.params = item.params;
      tabs.push(tab);
    }
    if (!seen.has(DASHBOARD_TAB)) tabs.unshift(dashboardTab());
    out.openTabs = tabs;
  }
  const tabs = out.openTabs ?? [dashboardTab()];
  if (typeof persisted.activeTabId === 'string') {
    out.activeTabId = tabs.some((t) => t.id === persisted.activeTabId) ? persisted.activeTabId : DASHBOARD_TAB;
  }
  if (typeof persisted.isSidebarExpanded === 'boolean') out.isSidebarExpanded = persisted.isSidebarExpanded;
  return out;
}

export function createDesktopStore(getStorage?: () => Storage) {
  const saved = persistOptions<DesktopState, Saved>(
    DESKTOP_STORE_KEY,
    (s) => ({ activeTabId: s.activeTabId, openTabs: s.openTabs, isSidebarExpanded: s.isSidebarExpanded }),
    getStorage,
  );
  return create<DesktopState>()(
    persist(
      (set, get) => ({
        ...initialDesktopState(),

        openTab: (id, options = {}) => {
          const { openTabs } = get();
          const open = openTabs.find((t) => t.id === id);
          if (open) {
            const moved = options.params !== undefined && !sameParams(open.params, options.params);
            const tabs = moved
              ? openTabs.map((t) =>
                  t.id === id ? { ...t, title: options.title || t.title, params: options.params } : t,
                )
              : openTabs;
            set((s) => ({
              ...(moved ? { openTabs: tabs } : {}),
              ...(s.activeTabId === id ? { reopened: s.reopened + 1 } : { activeTabId: id }),
            }));
            return;
          }
          const tab: WorkspaceTab = { id, title: options.title || defaultTabTitle(id), closable: id !== DASHBOARD_TAB };
          if (options.params !== undefined) tab.params = options.params;
          set({ openTabs: [...openTabs, tab], activeTabId: id });
        },

        closeTab: (id) => {
          const { openTabs, activeTabId } = get();
          if (id === DASHBOARD_TAB || openTabs.length <= 1) return;
          const at = openTabs.findIndex((t) => t.id === id);
          if (at === -1) return;
          const rest = openTabs.filter((t) => t.id !== id);
          set({ openTabs: rest, activeTabId: id === activeTabId ? rest[Math.max(0, at - 1)].id : activeTabId });
        },

        setActiveTab: (id) => set({ activeTabId: id }),
        toggleSidebar: () => set((s) => ({ isSidebarExpanded: !s.isSidebarExpanded })),
        toggleCommandPalette: () => set((s) => ({ isCommandPaletteOpen: !s.isCommandPaletteOpen })),
        setCommandPaletteOpen: (open) => set({ isCommandPaletteOpen: open }),
        setPaletteSearch: (paletteSearch) => set({ paletteSearch }),

        keepTabs: (allowed) => {
          const { openTabs, activeTabId } = get();
          const kept = openTabs.filter((t) => t.id === DASHBOARD_TAB || allowed(t.id));
          if (kept.length === openTabs.length) return;
          set({ openTabs: kept, activeTabId: kept.some((t) => t.id === activeTabId) ? activeTabId : DASHBOARD_TAB });
        },
      }),
      {
        ...saved,
        // The palette always starts closed; a damaged item cannot break the tab invariants.
        merge: (persisted, current) => ({
          ...current,
          ...restoreSaved(persisted),
          isCommandPaletteOpen: false,
          paletteSearch: '',
        }),
      },
    ),
  );
}

export const desktopStore = createDesktopStore();

/**
 * The workspace follows the session: whoever signs in finds only the tabs their role may open, and
 * a sign-out leaves no palette open and no search text behind for the next user.
 */
export function followSession(store = desktopStore): () => void {
  // This module may arrive after the sign-in (with the workspace): the user of that moment counts too.
  const now = authStore.getState().user;
  if (now) store.getState().keepTabs((id) => mayOpenTab(now, id));
  return authStore.subscribe((s, prev) => {
    if (s.user && s.user !== prev.user) store.getState().keepTabs((id) => mayOpenTab(s.user, id));
    if (!s.user && prev.user) {
      store.setState({ isCommandPaletteOpen: false, paletteSearch: '' });
      // A job asked of a screen and not yet taken is not the next user's.
      clearScreenRequests();
    }
  });
}
followSession();
