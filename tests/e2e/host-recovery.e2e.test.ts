// The window survives hostile messages and the death of its web process: a reload brings the
// user back with the saved state, and repeated deaths end on a plain error page.
import { readFileSync, readdirSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { Framebuffer } from './framebuffer';
import { startSession, waitUntil, type Session } from './harness';

/** The web processes among the program's descendants. */
function webProcesses(root: number): number[] {
  const found: number[] = [];
  const walk = (pid: number) => {
    for (const task of readdirSync(`/proc/${pid}/task`)) {
      let kids: string[] = [];
      try {
        kids = readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').trim().split(/\s+/).filter(Boolean);
      } catch {
        continue;
      }
      for (const k of kids.map(Number)) {
        try {
          if (readFileSync(`/proc/${k}/cmdline`, 'utf8').includes('WebKitWebProcess')) found.push(k);
        } catch {
          /* gone */
        }
        walk(k);
      }
    }
  };
  walk(root);
  return found;
}

describe('native host under hostile messages and web-process deaths', () => {
  let s: Session;
  beforeAll(async () => {
    s = await startSession();
    await s.waitFor('[data-testid="sign-in-screen"]');
  });
  afterAll(async () => {
    await s?.stop();
  });

  it('refuses wide and deep messages without stalling the window', async () => {
    const r = await s.driver.evaluate<string[]>(`
      const settle = (p) => p.then(() => 'accepted', (e) => 'refused ' + e.message);
      return Promise.all([
        settle(window.__ZENLORA_BRIDGE__.invoke('resource_close', { rid: 424242, a: new Array(1e7) })),
        settle(window.__ZENLORA_BRIDGE__.invoke('resource_close', { rid: 424242, a: JSON.parse('['.repeat(40) + ']'.repeat(40)) })),
        settle(window.__ZENLORA_BRIDGE__.invoke('resource_close', { rid: 424242, a: new Array(1e5) })),
      ]);`);
    expect(r).toEqual({
      ok: true,
      value: [
        expect.stringMatching(/^refused .*larger than/),
        expect.stringMatching(/^refused .*nest too deeply/),
        'accepted',
      ],
    });
    // The window answers at once afterwards.
    expect(
      await s.driver.evaluate(`return window.__ZENLORA_BRIDGE__.invoke('resource_close', { rid: 424242 })`),
    ).toEqual({
      ok: true,
      value: null,
    });
  });

  // The driver ends its session when the page's process dies, so from here on the test watches
  // the screen and the program's log, as a person would.
  it('reloads the root document after the web process dies, and shows a plain page when it keeps dying', async () => {
    const program = s.pid()!;
    const fb = new Framebuffer(s.framebuffer);
    const screen = () => fb.hasWhite(0, 0, 1280, 840);
    try {
      await waitUntil('the sign-in card on screen', () => screen() || undefined, 15_000);
      for (let death = 1; death <= 3; death++) {
        const before = webProcesses(program);
        expect(before.length).toBeGreaterThan(0);
        for (const pid of before) process.kill(pid, 'SIGKILL');
        // The dead page's card goes; the reloaded document shows the loading screen, then the card.
        await waitUntil(`the dead page to go (death ${death})`, () => !screen() || undefined, 15_000);
        if (death < 3) {
          await waitUntil(`the reload after death ${death}`, () => screen() || undefined, 30_000);
          expect(s.log().split('reloading the document').length - 1).toBe(death);
        }
      }
      await waitUntil('the error page', () => s.log().includes('again; showing the error page') || undefined, 30_000);
      // The plain page: page background, no card, and no further reload.
      await waitUntil(
        'the error page painted',
        () => (fb.hasColour(0, 0, 1280, 840, [0xf3, 0xf4, 0xff]) && !screen()) || undefined,
        30_000,
      );
      await new Promise((r) => setTimeout(r, 1500));
      expect(s.log().split('reloading the document').length - 1).toBe(2);
      expect(webProcesses(program).length).toBeGreaterThan(0);
    } finally {
      fb.close();
    }
  });
});
