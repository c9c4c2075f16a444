// The desktop around the program in end-to-end tests: its native dialogs found on the private X
// server and answered with keys, as a user would.
import { execFileSync } from 'node:child_process';
import { expect } from 'vitest';
import { waitUntil, type Session } from './harness';

/** xdotool on the program's display. */
export const xdo = (s: Session, ...args: string[]) =>
  execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: s.display }, encoding: 'utf8' }).trim();

/** Visible top-level windows whose title matches, as X ids. */
export const windows = (s: Session, title: string) => {
  try {
    return xdo(s, 'search', '--onlyvisible', '--name', title).split('\n').filter(Boolean);
  } catch {
    return [];
  }
};

/** Waits for a window other than the main one titled like `title`; checks it belongs to the main window. */
export async function dialogOver(s: Session, title: string, main: string) {
  const id = await waitUntil(`a "${title}" dialog`, () => windows(s, title).find((w) => w !== main), 15_000);
  const transient = execFileSync('xprop', ['-id', id, 'WM_TRANSIENT_FOR'], {
    env: { ...process.env, DISPLAY: s.display },
    encoding: 'utf8',
  });
  expect(Number.parseInt(transient.split('#')[1], 16)).toBe(Number(main));
  return id;
}

export const press = (s: Session, windowId: string, ...keys: string[]) => {
  xdo(s, 'windowfocus', '--sync', windowId);
  xdo(s, 'key', '--clearmodifiers', ...keys);
};
