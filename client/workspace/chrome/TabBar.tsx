import { X } from 'lucide-react';
import { useEffect, useRef, type KeyboardEvent } from 'react';
import { authStore } from '../../core/authStore';
import { syncDown } from '../../core/sync';
import { desktopStore, mayOpenTab } from '../desktopStore';
import { printScreen, UNSAVED_MARK_LABEL, unsavedTabs, useMayDo } from '../kit';
import { askScreen } from './screenActions';

const action =
  'rounded-lg border border-line bg-white px-3 py-1 text-xs font-semibold text-ink transition-colors hover:border-secondary/40 hover:bg-page';

/** The row under the tabs, chosen by the active tab. Each button does its real job, and only
 *  the jobs the signed-in role may do are offered. */
function ActionStrip({ tabId }: { tabId: string }) {
  const openTab = desktopStore((s) => s.openTab);
  const user = authStore((s) => s.user);
  const may = useMayDo();
  const refresh = () => void syncDown();
  let buttons;
  if (tabId === 'dashboard') {
    buttons = (
      <>
        <span className="text-xs font-semibold text-ink-muted">Actions:</span>
        <button type="button" className={action} onClick={refresh}>
          Refresh Overview
        </button>
        {may('students.create') && (
          <button type="button" className={action} onClick={() => askScreen('students', 'enroll')}>
            Enroll Student
          </button>
        )}
        {mayOpenTab(user, 'schoolfees') && (
          <button type="button" className={action} onClick={() => openTab('schoolfees')}>
            Collect Fees
          </button>
        )}
        {mayOpenTab(user, 'classes') && (
          <button type="button" className={action} onClick={() => openTab('classes')}>
            Manage Classes
          </button>
        )}
      </>
    );
  } else if (tabId === 'students') {
    buttons = (
      <>
        {may('students.create') && (
          <button type="button" className={action} onClick={() => askScreen('students', 'enroll')}>
            Add Single Student
          </button>
        )}
        {may('students.bulkCreate') && (
          <button type="button" className={action} onClick={() => askScreen('students', 'import')}>
            Import Excel
          </button>
        )}
        <button type="button" className={action} onClick={() => askScreen('students', 'export-csv')}>
          Export CSV
        </button>
      </>
    );
  } else if (tabId === 'schoolfees' || tabId === 'payments') {
    // Payments are recorded by the fees screen itself; the program records none from here.
    buttons = (
      <button type="button" className={action} onClick={printScreen}>
        Print Transactions
      </button>
    );
  } else {
    buttons = (
      <button type="button" className={action} onClick={refresh}>
        Refresh Page
      </button>
    );
  }
  return (
    <div data-testid="action-strip" className="flex h-10 items-center gap-2 border-b border-line bg-page/60 px-4">
      {buttons}
    </div>
  );
}

/** Open tabs in order; arrow keys move between them, Delete closes a closable one. */
export function TabBar() {
  const tabs = desktopStore((s) => s.openTabs);
  const activeTabId = desktopStore((s) => s.activeTabId);
  const unsaved = unsavedTabs((s) => s.tabs);
  const setActiveTab = desktopStore((s) => s.setActiveTab);
  const closeTab = desktopStore((s) => s.closeTab);
  const list = useRef<HTMLDivElement>(null);

  // Which tabs the strip shows whole, as the web view finds after each layout. Asking where the
  // active tab is at every switch would lay the new screen out there and then, a second time, for
  // its frame; a tab already in view needs no asking.
  const inView = useRef(new Set<string>());
  useEffect(() => {
    const strip = list.current;
    if (!strip || typeof IntersectionObserver === 'undefined') return;
    const shown = inView.current;
    const watch = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          const id = (entry.target as HTMLElement).dataset.tabId ?? '';
          if (entry.isIntersecting && entry.intersectionRatio >= 0.99) shown.add(id);
          else shown.delete(id);
        }
      },
      { root: strip, threshold: 1 },
    );
    for (const tab of strip.querySelectorAll<HTMLElement>('[data-tab-id]')) watch.observe(tab);
    return () => {
      watch.disconnect();
      shown.clear();
    };
  }, [tabs]);

  // The active tab is always in view, however it became active (sidebar, palette, a screen).
  useEffect(() => {
    if (inView.current.has(activeTabId)) return;
    const tab = list.current?.querySelector<HTMLElement>(`[data-tab-id="${CSS.escape(activeTabId)}"]`);
    tab?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
  }, [activeTabId, tabs.length]);

  const focusTab = (id: string) =>
    list.current?.querySelector<HTMLElement>(`[data-tab-id="${CSS.escape(id)}"]`)?.focus();
  const onKey = (event: KeyboardEvent, index: number) => {
    const move = (to: number) => {
      const tab = tabs[(to + tabs.length) % tabs.length];
      setActiveTab(tab.id);
      focusTab(tab.id);
      event.preventDefault();
    };
    if (event.key === 'ArrowRight') move(index + 1);
    else if (event.key === 'ArrowLeft') move(index - 1);
    else if (event.key === 'Home') move(0);
    else if (event.key === 'End') move(tabs.length - 1);
    else if (event.key === 'Delete' && tabs[index].closable) {
      closeTab(tabs[index].id);
      event.preventDefault();
      requestAnimationFrame(() => focusTab(desktopStore.getState().activeTabId));
    }
  };

  return (
    <div className="shrink-0 bg-white">
      <div
        ref={list}
        role="tablist"
        aria-label="Open tabs"
        className="tab-strip flex h-10 items-end gap-1 overflow-x-auto overflow-y-hidden border-b border-line px-3"
      >
        {tabs.map((tab, i) => {
          const active = tab.id === activeTabId;
          return (
            <div
              key={tab.id}
              role="presentation"
              className={`group flex h-8 max-w-[220px] shrink-0 items-center rounded-t-lg border border-b-0 text-xs font-semibold ${
                active ? 'border-line bg-page text-primary' : 'border-transparent text-ink hover:bg-page/70'
              }`}
            >
              <button
                type="button"
                role="tab"
                data-tab-id={tab.id}
                aria-selected={active}
                tabIndex={active ? 0 : -1}
                title={tab.title}
                aria-keyshortcuts={tab.closable ? 'Delete' : undefined}
                className="h-full min-w-0 truncate px-3"
                onClick={() => setActiveTab(tab.id)}
                onKeyDown={(e) => onKey(e, i)}
              >
                {tab.title}
                {unsaved.has(tab.id) && (
                  <span className="ml-1.5 text-amber-600" title={UNSAVED_MARK_LABEL} aria-label={UNSAVED_MARK_LABEL}>
                    ●
                  </span>
                )}
              </button>
              {tab.closable && (
                // For the mouse; from the keyboard the Delete key on the tab closes it.
                <button
                  type="button"
                  tabIndex={-1}
                  aria-hidden="true"
                  aria-label={`Close ${tab.title}`}
                  title={`Close ${tab.title}`}
                  className="mr-1.5 rounded p-0.5 text-ink-muted hover:bg-line hover:text-ink"
                  onClick={() => closeTab(tab.id)}
                >
                  <X className="h-3.5 w-3.5" aria-hidden="true" />
                </button>
              )}
            </div>
          );
        })}
      </div>
      <ActionStrip tabId={activeTabId} />
    </div>
  );
}
