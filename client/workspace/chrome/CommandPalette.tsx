import { useEffect } from 'react';
import { desktopStore } from '../desktopStore';
import { afterNextPaint, onDemand, prefetch, useOnDemand } from '../onDemand';

// The first workspace frame does not need the open palette: its panel is fetched once that frame is
// painted, and a Ctrl+K pressed before it arrives opens the palette as soon as it does.
const panelPart = onDemand(() => import('./PalettePanel').then((m) => () => <m.PalettePanel />));

/** Ctrl+K / Cmd+K toggles the palette anywhere in the workspace; Escape closes it. */
export function usePaletteShortcut() {
  useEffect(() => {
    const onKey = (event: globalThis.KeyboardEvent) => {
      if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'k') {
        event.preventDefault();
        desktopStore.getState().toggleCommandPalette();
      } else if (event.key === 'Escape' && desktopStore.getState().isCommandPaletteOpen) {
        desktopStore.getState().setCommandPaletteOpen(false);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}

export function CommandPalette() {
  const open = desktopStore((s) => s.isCommandPaletteOpen);
  usePaletteShortcut();
  useEffect(() => afterNextPaint(() => prefetch(panelPart)), []);
  const panel = useOnDemand(panelPart, open);
  return open && panel ? panel() : null;
}
