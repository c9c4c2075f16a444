import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { authStore } from '../../core/authStore';
import { desktopStore, initialDesktopState } from '../desktopStore';
import { CommandPalette } from './CommandPalette';

// The palette's panel is fetched after the first frame; here its arrival is held until released.
const held = vi.hoisted(() => {
  let release!: () => void;
  const arrived = new Promise<void>((resolve) => (release = resolve));
  return { arrived, release };
});
vi.mock('./PalettePanel', async (importOriginal) => {
  await held.arrived;
  return importOriginal();
});

const press = (init: KeyboardEventInit) => act(() => void fireEvent.keyDown(window, init));

describe('the palette pressed for before its code arrived', () => {
  beforeEach(() => {
    desktopStore.setState(initialDesktopState());
    authStore.setState({
      user: { _id: 'u', name: 'Ada Obi', staffType: 'director', passwordUpdateRequired: false },
      isAuthenticated: true,
    });
  });
  afterEach(cleanup);

  it('opens on the first Ctrl+K once the code is in (Escape meanwhile cancels it), with its input focused', async () => {
    render(<CommandPalette />);
    press({ key: 'k', ctrlKey: true });
    press({ key: 'Escape' });
    press({ key: 'k', ctrlKey: true });
    expect(screen.queryByTestId('command-palette')).toBeNull();
    expect(desktopStore.getState().isCommandPaletteOpen).toBe(true);

    await act(async () => held.release());
    const input = await screen.findByRole('combobox', { name: 'Search commands and pages' });
    expect(document.activeElement).toBe(input);
    expect(screen.getByText('Sync All School Data Now')).toBeTruthy();

    press({ key: 'Escape' });
    expect(screen.queryByTestId('command-palette')).toBeNull();
  });
});
