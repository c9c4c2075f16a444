// The signed-in workspace beside its floors, in one run (bench/rows/40-workspace):
//  - idle memory with the director signed in and the dashboard showing the sandbox's figures,
//    summed RSS of the UI process and its WebKit children, beside MiniBrowser idling on a blank
//    local page (the host row's floor);
//  - switching between two open tabs until the new screen is painted (the store change, React's
//    commit and two animation frames), beside the same page repainting a one-class change: the
//    frame cost any switch pays.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { DEMO, startSandbox } from '../tests/sandbox/harness';
import { sleep, startSession, type Session } from '../tests/e2e/harness';
import { rssOf } from './proc';
import { median, mib, MINIBROWSER, ratio } from './startup';

const SWITCHES = 41;

async function inPage<T>(s: Session, body: string, ...args: unknown[]): Promise<T> {
  const r = await s.driver.evaluate<T>(`const H = window.__ZENLORA_AUTOMATION_HOOKS__;\n${body}`, ...args);
  if (!r.ok) throw new Error(r.error);
  return r.value;
}

const PAINTED = 'new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))';

async function main() {
  const sandbox = await startSandbox(['--seed', 'demo']);
  const dir = mkdtempSync(join(tmpdir(), 'zenlora-bench-ws-'));
  const blank = join(dir, 'blank.html');
  writeFileSync(blank, '<!doctype html><meta charset="utf-8"><title>blank</title><p>blank</p>');
  try {
    const s = await startSession();
    let rss = 0;
    let switchMs = 0;
    let frameMs = 0;
    try {
      await s.waitFor('[data-testid="sign-in-screen"]');
      await inPage(s, 'H.setApiBaseUrl(arguments[0]);', sandbox.base);
      await inPage(
        s,
        `return H.apiClient.post('/staff/login', { email: arguments[0], password: arguments[1] }).then((r) => {
           const { token, refreshToken, staffMember } = r.data.data;
           H.authStore.getState().setTokens(token, refreshToken);
           H.authStore.setState({ user: { ...staffMember, name: staffMember.firstName + ' ' + staffMember.surname }, isAuthenticated: true });
         });`,
        DEMO.director,
        DEMO.password,
      );
      await s.waitFor('[data-testid="class-distribution"]');
      await sleep(3000);
      rss = rssOf(s.pid()!);

      const times = await inPage<{ switches: number[]; frames: number[] }>(
        s,
        `const d = H.desktopStore.getState();
         d.openTab('students');
         d.setActiveTab('dashboard');
         const painted = () => ${PAINTED};
         const probe = document.createElement('div');
         document.body.appendChild(probe);
         return painted().then(async () => {
           const switches = [], frames = [];
           for (let i = 0; i < ${SWITCHES}; i++) {
             let t = performance.now();
             H.desktopStore.getState().setActiveTab(i % 2 ? 'dashboard' : 'students');
             await painted();
             switches.push(performance.now() - t);
             t = performance.now();
             probe.className = i % 2 ? 'a' : 'b';
             await painted();
             frames.push(performance.now() - t);
           }
           probe.remove();
           return { switches, frames };
         });`,
      );
      switchMs = median(times.switches);
      frameMs = median(times.frames);
    } finally {
      await s.stop();
    }

    const floor = await startSession({ binary: MINIBROWSER, args: ['--automation'] });
    let floorRss = 0;
    try {
      await floor.driver.navigate(`file://${blank}`);
      await sleep(3000);
      floorRss = rssOf(floor.pid()!);
    } finally {
      await floor.stop();
    }

    console.log('   idle memory, 3 s after the dashboard showed the sandbox figures (director signed in):');
    console.log(`     zenlora workspace  RSS ${mib(rss)}   ${ratio(rss, floorRss, 1.2)}`);
    console.log(`     floor: MiniBrowser on a blank local page  RSS ${mib(floorRss)}`);
    console.log(
      `   switching between two open tabs (dashboard <-> students) to the repainted screen, median of ${SWITCHES}:`,
    );
    console.log(`     zenlora tab switch   ${switchMs.toFixed(1)} ms   ${ratio(switchMs, frameMs, 1.2)}`);
    console.log(`     floor: a one-class repaint in the same page   ${frameMs.toFixed(1)} ms`);
  } finally {
    rmSync(dir, { recursive: true, force: true });
    await sandbox.stop();
  }
}

main().catch((e) => {
  console.error(`   failed: ${e instanceof Error ? e.stack : e}`);
  process.exit(1);
});
