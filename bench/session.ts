// Start-up with and without a saved session, beside the host row's floor (bench/rows/40-session):
//  - cold start to the sign-in face (nobody signed in; the session restore reads the keyring and
//    finds nothing);
//  - cold start with a saved session to the workspace face (the tokens and staff record read back
//    from a real GNOME Keyring, the sandbox answering the first replay and refresh meanwhile);
//  - the floor: MiniBrowser opening a blank local page, as in the host row.
// Every start uses a profile left by an earlier run; times run from the request that starts the
// browser to the first frame of the face on the X server's screen.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { DEMO, startSandbox } from '../tests/sandbox/harness';
import { inPage, startSession } from '../tests/e2e/harness';
import { BLANK_PAGE, firstWhiteFrame, floorStart, median, ms, ratio } from './startup';

const STARTS = Number(process.env.BENCH_STARTS ?? 5);

async function faceStart(profile: string, face: string) {
  const s = await startSession({ profile });
  const painted = await firstWhiteFrame(s);
  await s.waitFor(`[data-testid="${face}"]`);
  return { s, time: painted - s.startedAt };
}

async function main() {
  const sandbox = await startSandbox(['--seed', 'demo']);
  const dir = mkdtempSync(join(tmpdir(), 'zenlora-bench-session-'));
  const blank = join(dir, 'blank.html');
  writeFileSync(blank, BLANK_PAGE);
  const signedOut = join(dir, 'signed-out');
  const signedIn = join(dir, 'signed-in');
  const floorProfile = join(dir, 'floor');
  try {
    // Profiles of an earlier run: one left signed out, one with the director's session saved.
    const a = await startSession({ profile: signedOut });
    await a.waitFor('[data-testid="sign-in-screen"]');
    await inPage(a, 'H.setApiBaseUrl(arguments[0]);', sandbox.base);
    await a.stop();
    const b = await startSession({ profile: signedIn });
    await b.waitFor('[data-testid="sign-in-screen"]');
    await inPage(
      b,
      'H.setApiBaseUrl(arguments[0]); return H.authStore.getState().login(arguments[1], arguments[2]);',
      sandbox.base,
      DEMO.director,
      DEMO.password,
    );
    await b.waitFor('[data-testid="workspace-layout"]');
    await b.stop();
    await (await floorStart(`file://${blank}`, floorProfile)).s.stop();

    const signInTimes: number[] = [];
    const workspaceTimes: number[] = [];
    const floorTimes: number[] = [];
    const floorShown: number[] = [];
    // Alternating, so that all three see the same machine.
    for (let i = 0; i < STARTS; i++) {
      const x = await faceStart(signedOut, 'sign-in-screen');
      signInTimes.push(x.time);
      await x.s.stop();
      const y = await faceStart(signedIn, 'workspace-layout');
      workspaceTimes.push(y.time);
      await y.s.stop();
      const f = await floorStart(`file://${blank}`, floorProfile);
      floorTimes.push(f.firstPaint);
      floorShown.push(f.onScreen);
      await f.s.stop();
    }
    const floor = median(floorTimes);
    const shown = median(floorShown);
    const row = (label: string, xs: number[], goal: number) =>
      console.log(
        `     ${label.padEnd(40)} ${ms(median(xs))}   ${ratio(median(xs), floor, goal)}; ${(median(xs) / shown).toFixed(2)}x the floor on the screen`,
      );
    console.log(`   cold start to a face, median of ${STARTS} (profiles of an earlier run, real keyring):`);
    row('sign-in face, nobody signed in', signInTimes, 1.2);
    row('workspace face, saved session', workspaceTimes, 1.3);
    console.log(`     floor: MiniBrowser blank local page      ${ms(floor)} (first paint); ${ms(shown)} on the screen`);
  } finally {
    rmSync(dir, { recursive: true, force: true });
    await sandbox.stop();
  }
}

main().catch((e) => {
  console.error(`   failed: ${e instanceof Error ? e.stack : e}`);
  process.exit(1);
});
