import { act, cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { authStore } from '../../core/authStore';
import { desktopStore } from '../desktopStore';
import { TabBar } from './TabBar';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('the tab strip', () => {
  it('scrolls the active tab into view whenever it changes', () => {
    const seen: string[] = [];
    Element.prototype.scrollIntoView = function (this: Element) {
      seen.push(this.getAttribute('data-tab-id') ?? '');
    };
    desktopStore.setState({ activeTabId: 'dashboard' });
    render(<TabBar />);
    act(() => desktopStore.getState().openTab('students'));
    act(() => desktopStore.getState().setActiveTab('dashboard'));
    expect(seen.slice(-2)).toEqual(['students', 'dashboard']);
  });

  it('scrolls only to a tab the strip does not show whole, as the web view reports it', () => {
    const seen: string[] = [];
    Element.prototype.scrollIntoView = function (this: Element) {
      seen.push(this.getAttribute('data-tab-id') ?? '');
    };
    // The web view's reports, given by the test: which tabs are wholly in view.
    const watchers: Array<(entries: Partial<IntersectionObserverEntry>[]) => void> = [];
    const report = (shown: Record<string, boolean>) =>
      act(() => {
        for (const tell of watchers)
          tell(
            Object.entries(shown).map(([id, whole]) => ({
              target: document.querySelector(`[data-tab-id="${id}"]`)!,
              isIntersecting: whole,
              intersectionRatio: whole ? 1 : 0.4,
            })),
          );
      });
    vi.stubGlobal(
      'IntersectionObserver',
      class {
        constructor(tell: (entries: Partial<IntersectionObserverEntry>[]) => void) {
          watchers.push(tell);
        }
        observe() {}
        disconnect() {}
      },
    );
    desktopStore.setState({ activeTabId: 'dashboard' });
    render(<TabBar />);
    act(() => desktopStore.getState().openTab('students'));
    expect(seen.slice(-1)).toEqual(['students']);
    report({ dashboard: true, students: false });
    const before = seen.length;
    act(() => desktopStore.getState().setActiveTab('dashboard'));
    act(() => desktopStore.getState().setActiveTab('students'));
    // The dashboard's tab was in view: only the students tab, cut off, is scrolled to.
    expect(seen.slice(before)).toEqual(['students']);
    vi.unstubAllGlobals();
  });

  it("offers a teacher no write the teacher's role may not make", () => {
    authStore.setState({ user: { _id: 't', name: 'T', staffType: 'teacher', passwordUpdateRequired: false } });
    desktopStore.setState({ activeTabId: 'students' });
    const { getByTestId } = render(<TabBar />);
    expect(getByTestId('action-strip').textContent).toBe('Export CSV');
    act(() => desktopStore.getState().setActiveTab('dashboard'));
    expect(getByTestId('action-strip').textContent).toBe('Actions:Refresh Overview');
  });
});
