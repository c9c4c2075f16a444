import { Search } from 'lucide-react';
import { useId, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { authStore } from '../../core/authStore';
import { desktopStore, mayOpenTab } from '../desktopStore';
import { CloseButton, useFocusTrap } from '../kit';
import { matchCommands, paletteCommandsFor, type PaletteCommand } from './navigation';
import { studentCommands } from './paletteRecords';
import { askScreen } from './screenActions';
import { manualSync } from './sync';

// The open palette: fetched after the workspace's first frame (see CommandPalette).
function run(command: PaletteCommand) {
  const { openTab, setCommandPaletteOpen } = desktopStore.getState();
  if (command.action.kind === 'open') {
    openTab(command.action.tab, { title: command.action.title });
    setCommandPaletteOpen(false);
    return;
  }
  if (command.action.kind === 'ask') {
    setCommandPaletteOpen(false);
    askScreen(command.action.tab, command.action.action, command.action.args);
    return;
  }
  setCommandPaletteOpen(false);
  void manualSync().catch((err: unknown) => console.error('Manual sync error:', err));
}

export function PalettePanel() {
  // The search text outlives the panel (it is kept in the workspace store until sign-out).
  const search = desktopStore((s) => s.paletteSearch);
  const setSearch = desktopStore((s) => s.setPaletteSearch);
  const [selected, setSelected] = useState(0);
  const panel = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLInputElement>(null);
  const listId = useId();
  const close = () => desktopStore.getState().setCommandPaletteOpen(false);
  useFocusTrap(panel, true, close);
  const user = authStore((s) => s.user);
  const commands = useMemo(() => paletteCommandsFor(user), [user]);
  // Pages and actions first, then the students the search finds (for a role that opens students).
  const records = useMemo(() => (mayOpenTab(user, 'students') ? studentCommands(search) : []), [user, search]);
  const matches = [...matchCommands(commands, search), ...records];
  const current = Math.min(selected, Math.max(0, matches.length - 1));

  // Focused as it is put in the page, so a key typed the moment the palette shows goes into it.
  useLayoutEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);

  const onKey = (event: KeyboardEvent) => {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      const step = event.key === 'ArrowDown' ? 1 : -1;
      if (matches.length) setSelected((current + step + matches.length) % matches.length);
    } else if (event.key === 'Enter' && matches[current]) {
      event.preventDefault();
      run(matches[current]);
    }
  };

  return (
    <div
      data-testid="command-palette"
      className="fixed inset-0 z-50 flex items-start justify-center bg-ink-dark/40 px-4 pt-[12vh] backdrop-blur-sm"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) close();
      }}
    >
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-label="Command palette"
        className="w-full max-w-xl overflow-hidden rounded-2xl bg-white shadow-2xl"
      >
        <div className="flex items-center gap-3 border-b border-line px-4 py-3">
          <Search className="h-5 w-5 text-ink-muted" aria-hidden="true" />
          <input
            ref={input}
            type="text"
            role="combobox"
            aria-label="Search commands and pages"
            aria-expanded="true"
            aria-controls={listId}
            aria-activedescendant={matches[current] ? `${listId}-${matches[current].id}` : undefined}
            placeholder="Type a command or search page..."
            className="min-w-0 flex-1 bg-transparent text-sm text-ink-dark outline-none placeholder:text-ink-muted"
            value={search}
            onChange={(e) => {
              setSearch(e.target.value);
              setSelected(0);
            }}
            onKeyDown={onKey}
          />
          <CloseButton onClick={close} />
        </div>
        <ul id={listId} role="listbox" aria-label="Commands" className="max-h-[50vh] overflow-y-auto p-2">
          {matches.length === 0 ? (
            <li className="px-3 py-6 text-center text-sm text-ink-muted">No matching pages or commands found.</li>
          ) : (
            matches.map((command, i) => {
              const Icon = command.icon;
              const on = i === current;
              return (
                <li
                  key={command.id}
                  id={`${listId}-${command.id}`}
                  role="option"
                  aria-selected={on}
                  data-command-id={command.id}
                  className={`flex cursor-pointer items-center gap-3 rounded-xl px-3 py-2 ${on ? 'bg-primary/5' : 'hover:bg-page'}`}
                  onMouseEnter={() => setSelected(i)}
                  onClick={() => run(command)}
                >
                  <span className="flex h-8 w-8 items-center justify-center rounded-lg bg-page text-secondary">
                    <Icon className="h-4 w-4" aria-hidden="true" />
                  </span>
                  <span className="min-w-0 flex-1">
                    <span className="block truncate text-sm font-semibold text-ink-dark">{command.title}</span>
                    <span className="block truncate text-[11px] text-ink-muted">
                      {command.detail ? `${command.category} · ${command.detail}` : command.category}
                    </span>
                  </span>
                  <span className="text-[11px] font-medium text-ink-muted">Jump ↵</span>
                </li>
              );
            })
          )}
        </ul>
        <div className="flex justify-between border-t border-line bg-page/60 px-4 py-2 text-[11px] text-ink-muted">
          <span>Navigate with mouse or keyboard</span>
          <span>ESC to close</span>
        </div>
      </div>
    </div>
  );
}
