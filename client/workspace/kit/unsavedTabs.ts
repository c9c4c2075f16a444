// Tabs whose screen holds edits not yet saved: the tab bar marks them beside their titles. A
// screen says so while it is shown; what it keeps beyond that (a draft) is its own.
import { create } from 'zustand';

interface UnsavedTabsState {
  tabs: ReadonlySet<string>;
}

export const unsavedTabs = create<UnsavedTabsState>()(() => ({ tabs: new Set<string>() }));

/** Marks the tab as holding unsaved edits, or clears the mark. */
export function markUnsaved(tabId: string, unsaved: boolean): void {
  const { tabs } = unsavedTabs.getState();
  if (tabs.has(tabId) === unsaved) return;
  const next = new Set(tabs);
  if (unsaved) next.add(tabId);
  else next.delete(tabId);
  unsavedTabs.setState({ tabs: next });
}

export const UNSAVED_MARK_LABEL = 'Unsaved changes';
