import { afterEach, describe, expect, it, vi } from 'vitest';
import { startConnectivityMonitor } from './index';

afterEach(() => {
  vi.useRealTimers();
});

describe('startConnectivityMonitor', () => {
  it('stops both timers and both network subscriptions it started', () => {
    vi.useFakeTimers();
    const added = vi.spyOn(window, 'addEventListener');
    const removed = vi.spyOn(window, 'removeEventListener');

    const stop = startConnectivityMonitor();
    expect(vi.getTimerCount()).toBe(2);
    const subscribed = added.mock.calls.filter(([type]) => type === 'online' || type === 'offline');
    expect(subscribed.map(([type]) => type).sort()).toEqual(['offline', 'online']);

    stop();
    expect(vi.getTimerCount()).toBe(0);
    for (const [type, handler] of subscribed) expect(removed).toHaveBeenCalledWith(type, handler);
  });
});
