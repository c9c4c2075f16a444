// What the workspace hands every screen it shows: the tab it is shown for, with that tab's
// params, and the way to open another tab. Screens reach the workspace through these alone.

export type TabParams = Record<string, unknown>;

export interface ScreenProps {
  /** The active tab's id (a screen may serve several: `session`, `term` and `section`). */
  tabId: string;
  params?: TabParams;
  /** Opens the tab, or activates it when it is open already. */
  openTab: (id: string, options?: { title?: string; params?: TabParams }) => void;
}
