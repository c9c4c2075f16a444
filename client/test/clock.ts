// A clock fixed for a test that depends on the day: the date starts at `at` and moves on from there
// as real time passes, so nothing waits forever on a frozen clock, while timers stay real for the
// testing library's waits. A test that reads "today" itself would fail when run across midnight or
// in another time zone; with the clock fixed it names the day it means.
import { vi } from 'vitest';

export function fixClock(at: string): void {
  vi.useFakeTimers({ toFake: ['Date'], shouldAdvanceTime: true });
  vi.setSystemTime(new Date(at));
}

export function realClock(): void {
  vi.useRealTimers();
}
