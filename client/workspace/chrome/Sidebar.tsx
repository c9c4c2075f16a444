import { PanelLeftClose, PanelLeftOpen } from 'lucide-react';
import { memo } from 'react';
import { authStore } from '../../core/authStore';
import { logos } from '../brand';
import { desktopStore, type DesktopState } from '../desktopStore';
import { visibleSidebarItems, type SidebarItem } from './navigation';
import { isScreenBuilt } from './ScreenRouter';

export { visibleSidebarItems };

interface EntryProps {
  item: SidebarItem;
  active: boolean;
  expanded: boolean;
  openTab: DesktopState['openTab'];
}

// A tab switch changes two entries; the others, icons and all, are not drawn again.
const SidebarEntry = memo(function SidebarEntry({ item, active, expanded, openTab }: EntryProps) {
  const soon = !isScreenBuilt(item.id);
  const Icon = item.icon;
  return (
    <li>
      <button
        type="button"
        data-sidebar-item={item.id}
        aria-current={active ? 'page' : undefined}
        aria-label={expanded ? undefined : item.label}
        data-coming={soon || undefined}
        title={soon ? `${item.label}: coming in a later version` : expanded ? undefined : item.label}
        className={`flex w-full items-center gap-3 rounded-xl py-2 text-sm font-medium transition-colors focus-visible:outline-white ${
          expanded ? 'px-3' : 'justify-center px-0'
        } ${active ? 'bg-white text-primary shadow-sm' : 'text-white/80 hover:bg-white/10 hover:text-white'}`}
        onClick={() => openTab(item.id, { title: item.label })}
      >
        <Icon className="h-[18px] w-[18px] shrink-0" aria-hidden="true" />
        {expanded && <span className="min-w-0 flex-1 truncate text-left">{item.label}</span>}
        {expanded && soon && (
          <span
            aria-hidden="true"
            className={`rounded-full px-1.5 py-0.5 text-[10px] font-semibold ${active ? 'bg-primary/10 text-primary' : 'bg-white/15 text-white'}`}
          >
            Soon
          </span>
        )}
        {expanded && active && <span className="h-1.5 w-1.5 rounded-full bg-primary" aria-hidden="true" />}
      </button>
    </li>
  );
});

export function Sidebar() {
  const user = authStore((s) => s.user);
  const expanded = desktopStore((s) => s.isSidebarExpanded);
  const activeTabId = desktopStore((s) => s.activeTabId);
  const openTab = desktopStore((s) => s.openTab);
  const toggleSidebar = desktopStore((s) => s.toggleSidebar);
  const items = visibleSidebarItems(user);

  return (
    <aside
      data-testid="sidebar"
      data-expanded={expanded}
      className={`flex shrink-0 flex-col bg-primary text-white transition-[width] duration-200 ${expanded ? 'w-60' : 'w-[72px]'}`}
    >
      <div className={`flex h-16 shrink-0 items-center ${expanded ? 'px-5' : 'justify-center'}`}>
        {expanded ? (
          <img src={logos.dark} alt="Zenlora" className="h-8 w-auto" draggable={false} />
        ) : (
          <span
            aria-label="Zenlora"
            role="img"
            className="flex h-9 w-9 items-center justify-center rounded-xl bg-white/15 text-lg font-bold"
          >
            Z
          </span>
        )}
      </div>
      <nav aria-label="Main" className="min-h-0 flex-1 overflow-y-auto px-3 pb-3">
        <ul className="space-y-0.5">
          {items.map((item) => (
            <SidebarEntry
              key={item.id}
              item={item}
              active={item.id === activeTabId}
              expanded={expanded}
              openTab={openTab}
            />
          ))}
        </ul>
      </nav>
      <div
        className={`flex shrink-0 items-center border-t border-white/15 py-3 ${expanded ? 'justify-between px-5' : 'justify-center'}`}
      >
        {expanded && <span className="text-xs font-medium text-white/70">Zenlora Desktop</span>}
        <button
          type="button"
          title={expanded ? 'Collapse Sidebar' : 'Expand Sidebar'}
          aria-label={expanded ? 'Collapse Sidebar' : 'Expand Sidebar'}
          aria-expanded={expanded}
          className="rounded-lg p-1.5 text-white/80 hover:bg-white/10 hover:text-white focus-visible:outline-white"
          onClick={toggleSidebar}
        >
          {expanded ? (
            <PanelLeftClose className="h-4 w-4" aria-hidden="true" />
          ) : (
            <PanelLeftOpen className="h-4 w-4" aria-hidden="true" />
          )}
        </button>
      </div>
    </aside>
  );
}
