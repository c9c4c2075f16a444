import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { desktopStore } from '../desktopStore';
import { ScreenRouter } from './ScreenRouter';

// A dashboard that throws while `broken` is set.
const state = vi.hoisted(() => ({ broken: true }));
vi.mock('../dashboard/DashboardScreen', () => ({
  DashboardScreen: () => {
    if (state.broken) throw new Error('a fault in the screen');
    return <p>Dashboard back</p>;
  },
}));

afterEach(cleanup);

describe('a screen that stopped on an error', () => {
  it('starts afresh when its sidebar entry is chosen again, as its message says', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    desktopStore.setState({ activeTabId: 'dashboard' });
    render(<ScreenRouter />);
    expect(screen.getByRole('alert').textContent).toContain('Open it again from the sidebar');

    state.broken = false;
    act(() => desktopStore.getState().openTab('dashboard'));
    expect(screen.getByText('Dashboard back')).toBeTruthy();
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('the sidebar', () => {
  it('marks the entries whose screen is not in this version yet, and only those', async () => {
    const { authStore } = await import('../../core/authStore');
    const { Sidebar } = await import('./Sidebar');
    authStore.setState({ user: { _id: 'd', name: 'D', staffType: 'director', passwordUpdateRequired: false } });
    render(<Sidebar />);
    const item = (id: string) => document.querySelector(`[data-sidebar-item="${id}"]`)!;
    // Screens land one by one: whichever have not are marked, every built one is not.
    const { isScreenBuilt } = await import('./ScreenRouter');
    const ids = [...document.querySelectorAll('[data-sidebar-item]')].map((e) => e.getAttribute('data-sidebar-item')!);
    for (const id of ids) {
      expect(item(id).getAttribute('data-coming'), id).toBe(isScreenBuilt(id) ? null : 'true');
      expect(item(id).textContent.includes('Soon'), id).toBe(!isScreenBuilt(id));
    }
    expect(ids.filter((id) => !isScreenBuilt(id)).length).toBeLessThan(ids.length);
    expect(item('branches').hasAttribute('data-coming')).toBe(false);
    expect(item('students').hasAttribute('data-coming')).toBe(false);
    expect(item('dashboard').textContent).not.toContain('Soon');
  });
});

// The students screen's code arrives when the test says.
const code = vi.hoisted(() => {
  let arrive: () => void = () => undefined;
  const arrived = new Promise<void>((resolve) => (arrive = resolve));
  return { arrived, arrive: () => arrive() };
});
vi.mock('../../people/students/StudentsScreen', async () => {
  await code.arrived;
  return { StudentsScreen: ({ tabId }: { tabId: string }) => <p>{`Students screen in ${tabId}`}</p> };
});

describe('a screen whose code is loaded on demand', () => {
  it('shows the loading panel while its code arrives, then the screen', async () => {
    desktopStore.setState({ activeTabId: 'students' });
    render(<ScreenRouter />);
    expect(screen.getByRole('status')).toBeTruthy();
    expect(screen.queryByText('Students screen in students')).toBeNull();

    await act(async () => code.arrive());
    expect(await screen.findByText('Students screen in students')).toBeTruthy();
    expect(screen.queryByRole('status')).toBeNull();
  });
});
