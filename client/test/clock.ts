// A clock fixed for a test that depends on the day: the date starts at `at` and moves on from there
// as real time passes, so nothing waits forever on a frozen clock, while timers stay real for the
// testing library's waits. A test that reads "today" itself would fail when run across midnight or
// in another time zone; with the clock fixed it names the day it means.
import { onTestFinished, vi } from 'vitest';

export function fixClock(at: string): void {
  vi.useFakeTimers({ toFake: ['Date'], shouldAdvanceTime: true });
  vi.setSystemTime(new Date(at));
}

export function realClock(): void {
  vi.useRealTimers();
}

/** Runs the rest of the test with the desktop's clock in `zone` (e.g. 'Africa/Lagos'), then restores it. */
export function inTimeZone(zone: string): void {
  const before = process.env.TZ;
  process.env.TZ = zone;
  onTestFinished(() => {
    if (before === undefined) delete process.env.TZ;
    else process.env.TZ = before;
  });
}
