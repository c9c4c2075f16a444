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

  it("offers a teacher no write the teacher's role may not make", () => {
    authStore.setState({ user: { _id: 't', name: 'T', staffType: 'teacher', passwordUpdateRequired: false } });
    desktopStore.setState({ activeTabId: 'students' });
    const { getByTestId } = render(<TabBar />);
    expect(getByTestId('action-strip').textContent).toBe('Export CSV');
    act(() => desktopStore.getState().setActiveTab('dashboard'));
    expect(getByTestId('action-strip').textContent).toBe('Actions:Refresh Overview');
  });
});
