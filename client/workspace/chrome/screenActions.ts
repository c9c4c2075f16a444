// The chrome's way of asking a screen for one of its jobs: its tab opens (or comes forward) and
// the screen takes the request once it is there.
import { desktopStore } from '../desktopStore';
import { requestScreenAction } from '../kit';

export function askScreen(tabId: string, action: string, args?: Record<string, unknown>): void {
  desktopStore.getState().openTab(tabId);
  requestScreenAction(args ? { tabId, action, args } : { tabId, action });
}
