// The native host beside its floors, all in one run (bench/rows/10-host):
//  - cold start of the program to its first contentful paint (the sign-in face, which the root
//    script paints for a profile nobody is signed in to; else the loading screen) and to the
//    sign-in face on the screen, beside MiniBrowser opening a blank local page;
//  - idle memory, summed RSS of the UI process and its WebKit child processes, beside MiniBrowser's;
//  - a 2 MB body through the native HTTP service (the real nativeFetch binding, which takes the
//    answer from the host's loopback server) beside the web view's own fetch of the same local
//    URL; the bridge-and-scheme path that a host without its loopback server falls back to is
//    timed in the same rounds, for comparison.
// Both browsers are started by WebKitWebDriver the same way, each with a profile (XDG data and
// caches) left by an earlier run, and again with an empty one; times run from the request that
// starts the browser. First paints are the web view's own Paint Timing entries (first contentful
// paint); the sign-in face is timed on the X server's screen itself: the first frame showing its
// white card. The screen is also watched for the first frame of the loading screen and of the
// floor's blank page (both in the page colour), so that on-screen times can be set side by side:
// the floor's page reaches the screen well after its first paint.
import { readFileSync, mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startSession, sleep, type Session } from '../tests/e2e/harness';
import { descendants } from './proc';
import {
  BLANK_PAGE,
  GPU_PRESENT,
  floorStart,
  laterNavigationLag,
  median,
  mib,
  ms,
  pageReady,
  ratio,
  screenTimes,
} from './startup';

const STARTS = Number(process.env.BENCH_STARTS ?? 5);
const BODY_RUNS = 15;
// Bodies per timed sample: the page's clock counts whole milliseconds, a body takes about ten.
const BODY_EACH = 3;
const BODY_BYTES = 2 * 1024 * 1024;

function memory(pid: number) {
  let rss = 0;
  let pss = 0;
  const names: string[] = [];
  for (const p of descendants(pid)) {
    try {
      rss += Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${p}/status`, 'utf8'))?.[1] ?? 0);
      pss += Number(/Pss:\s+(\d+)/.exec(readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
      names.push(readFileSync(`/proc/${p}/comm`, 'utf8').trim());
    } catch {
      /* gone */
    }
  }
  return { rss, pss, names };
}

async function zenloraStart(profile?: string) {
  const s = await startSession({ profile });
  const t0 = s.startedAt;
  // The page colour is the first frame on the window (its background, then the loading screen if one shows); the
  // sign-in face the first white surface (its card).
  const screen = await screenTimes(s);
  const signIn = screen.white;
  await pageReady(s, 'zenlora://app/');
  await s.waitFor('[data-testid="sign-in-screen"]');
  const [fcp, origin] = await s.driver.execute<[number | null, number]>(
    `const e = performance.getEntriesByType('paint').find((p) => p.name === 'first-contentful-paint'); return [e ? performance.timeOrigin + e.startTime : null, performance.timeOrigin]`,
  );
  if (fcp === null) throw new Error('could not time the start (no paint)');
  return {
    s,
    firstPaint: fcp - t0,
    signIn: signIn - t0,
    loadingOnScreen: screen.page - t0,
    sawLoading: screen.page < signIn - 16,
    navigation: origin - t0,
  };
}

async function main() {
  const dir = mkdtempSync(join(tmpdir(), 'zenlora-bench-'));
  const blank = join(dir, 'blank.html');
  writeFileSync(blank, BLANK_PAGE);
  const body = Buffer.alloc(BODY_BYTES);
  for (let i = 0; i < body.length; i++) body[i] = (i * 2654435761) >>> 24;
  const server = createServer((req, res) => {
    res.writeHead(200, {
      'Content-Type': 'application/octet-stream',
      'Content-Length': body.length,
      'Access-Control-Allow-Origin': '*',
      'Cache-Control': 'no-store',
    });
    res.end(body);
  });
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', () => r()));
  const port = (server.address() as { port: number }).port;
  const url = `http://127.0.0.1:${port}/body.bin`;

  try {
    // Cold starts of the process, alternating program and floor so both see the same machine.
    // The program starts both with an empty profile (its first run on a machine) and with the
    // profile of an earlier run (every later start).
    const profile = mkdtempSync(join(tmpdir(), 'zenlora-bench-profile-'));
    const first = await zenloraStart(profile);
    await first.s.stop();
    // The floor gets the same treatment: its caches (shaders among them) warm from an earlier run.
    const floorProfile = mkdtempSync(join(tmpdir(), 'zenlora-bench-floor-'));
    await (await floorStart(`file://${blank}`, floorProfile)).s.stop();
    const fFresh: number[] = [];
    const z: {
      firstPaint: number;
      signIn: number;
      loadingOnScreen: number;
      sawLoading: boolean;
      navigation: number;
    }[] = [];
    const zFresh: { firstPaint: number; signIn: number }[] = [];
    const f: number[] = [];
    const fNav: number[] = [];
    const fScreen: number[] = [];
    const fAsked: number[] = [];
    const fLater: number[] = [];
    let zMem = { rss: 0, pss: 0, names: [] as string[] };
    let fMem = { rss: 0, pss: 0, names: [] as string[] };
    let bodyFigures = { native: 0, fetch: 0, scheme: 0 };
    for (let i = 0; i < STARTS; i++) {
      const fresh = await zenloraStart();
      zFresh.push(fresh);
      await fresh.s.stop();
      const a = await zenloraStart(profile);
      z.push(a);
      if (i === STARTS - 1) {
        await sleep(3000);
        zMem = memory(a.s.pid()!);
        bodyFigures = await bodies(a.s, url);
      }
      await a.s.stop();
      const bFresh = await floorStart(`file://${blank}`);
      fFresh.push(bFresh.firstPaint);
      // Asked of the fresh floor only, so the profiled one's idle memory holds one page as before.
      fLater.push(await laterNavigationLag(bFresh.s, `file://${blank}?again`));
      await bFresh.s.stop();
      const b = await floorStart(`file://${blank}`, floorProfile);
      f.push(b.firstPaint);
      fNav.push(b.navigation);
      fScreen.push(b.onScreen);
      fAsked.push(b.asked);
      if (i === STARTS - 1) {
        await sleep(3000);
        fMem = memory(b.s.pid()!);
      }
      await b.s.stop();
    }
    rmSync(profile, { recursive: true, force: true });
    rmSync(floorProfile, { recursive: true, force: true });
    const floorFresh = median(fFresh);
    const zPaint = median(z.map((x) => x.firstPaint));
    const zSignIn = median(z.map((x) => x.signIn));
    const zFreshPaint = median(zFresh.map((x) => x.firstPaint));
    const zFreshSignIn = median(zFresh.map((x) => x.signIn));
    const floor = median(f);
    console.log(
      `   cold start, median of ${STARTS} (from the request that starts the browser; both drawing ${GPU_PRESENT ? 'with' : 'without'} GL compositing):`,
    );
    console.log(`     zenlora first paint                    ${ms(zPaint)}   ${ratio(zPaint, floor, 1.2)}`);
    console.log(`     zenlora sign-in face painted           ${ms(zSignIn)}   ${ratio(zSignIn, floor, 1.2)}`);
    console.log(`     floor: MiniBrowser blank local page    ${ms(floor)}`);
    console.log(
      `     with empty profiles (first run on a machine): first paint ${ms(zFreshPaint)} (${(zFreshPaint / floorFresh).toFixed(2)}x), sign-in face ${ms(zFreshSignIn)} (${(zFreshSignIn / floorFresh).toFixed(2)}x), floor ${ms(floorFresh)}`,
    );
    console.log(
      `     navigation started (the page's timeOrigin): zenlora ${ms(median(z.map((x) => x.navigation)))}, MiniBrowser ${ms(median(fNav))}`,
    );
    const zLoadingShown = median(z.map((x) => x.loadingOnScreen));
    const floorShown = median(fScreen);
    console.log(
      `       MiniBrowser's page was asked for at ${ms(median(fAsked))}; asked to timeOrigin ${ms(median(fNav) - median(fAsked))} on its first page (its web process starting), ${ms(median(fLater))} on a later one (the driver alone)`,
    );
    console.log(
      `     on the X server's screen: page colour ${ms(zLoadingShown)} (${(zLoadingShown / floorShown).toFixed(2)}x), sign-in face ${ms(zSignIn)} (${(zSignIn / floorShown).toFixed(2)}x), MiniBrowser's blank page ${ms(floorShown)}`,
    );
    console.log(
      `     (the loading screen was on the screen before the face in ${z.filter((x) => x.sawLoading).length}/${STARTS} starts)`,
    );
    console.log(`   idle memory, 3 s after start, summed over the UI process and its WebKit children:`);
    console.log(`     zenlora      RSS ${mib(zMem.rss)}  (PSS ${mib(zMem.pss)})  [${zMem.names.join(', ')}]`);
    console.log(`     MiniBrowser  RSS ${mib(fMem.rss)}  (PSS ${mib(fMem.pss)})  [${fMem.names.join(', ')}]`);
    console.log(`     ratio RSS ${ratio(zMem.rss, fMem.rss, 1.2)}; PSS ${(zMem.pss / fMem.pss).toFixed(2)}x`);
    console.log(`   2 MiB body from a local server, median of ${BODY_RUNS} samples of ${BODY_EACH} bodies each:`);
    console.log(
      `     native HTTP service (nativeFetch)      ${ms(bodyFigures.native)}   ${ratio(bodyFigures.native, bodyFigures.fetch, 1.2)}`,
    );
    console.log(`     floor: the web view's own fetch        ${ms(bodyFigures.fetch)}`);
    console.log(
      `     (the fallback over the bridge and the private scheme: ${ms(bodyFigures.scheme)}, ${(bodyFigures.scheme / bodyFigures.fetch).toFixed(2)}x)`,
    );
  } finally {
    server.close();
    rmSync(dir, { recursive: true, force: true });
  }
}

async function bodies(s: Session, url: string) {
  const chunk = await s.chunk('http');
  const native: number[] = [];
  const own: number[] = [];
  const scheme: number[] = [];
  // One round per call, alternating, each checking that all read the whole body; a sample is the
  // mean of BODY_EACH bodies in a row. Round 0 warms each path's connection up and is not counted.
  for (let i = 0; i <= BODY_RUNS; i++) {
    const n = await s.driver.evaluate<[number, number, number]>(
      `const [url, chunk, EACH] = arguments;
       return import(chunk).then(async (m) => {
         const t = performance.now();
         let b;
         for (let k = 0; k < EACH; k++) b = await (await m.nativeFetch({ method: 'GET', url, headers: [] })).bytes();
         return [(performance.now() - t) / EACH, b.length, b[b.length - 1]];
       });`,
      url,
      chunk,
      BODY_EACH,
    );
    const f = await s.driver.evaluate<[number, number, number]>(
      `const [url, EACH] = arguments;
       return (async () => {
         const t = performance.now();
         let b;
         for (let k = 0; k < EACH; k++) b = new Uint8Array(await (await fetch(url, { cache: 'no-store' })).arrayBuffer());
         return [(performance.now() - t) / EACH, b.length, b[b.length - 1]];
       })();`,
      url,
      BODY_EACH,
    );
    // What nativeFetch does on a host without the loopback server.
    const b = await s.driver.evaluate<[number, number, number]>(
      `const [url, chunk, EACH] = arguments;
       return import(chunk).then(async (m) => {
         const bridge = window.__ZENLORA_BRIDGE__;
         const t = performance.now();
         let b;
         for (let k = 0; k < EACH; k++) {
           const rid = await bridge.invoke('http_create', { method: 'GET', url, headers: [] });
           const answer = await bridge.invoke('http_send', { rid });
           b = new Uint8Array(await (await fetch(answer.body, m.BODY_READ)).arrayBuffer());
         }
         return [(performance.now() - t) / EACH, b.length, b[b.length - 1]];
       });`,
      url,
      chunk,
      BODY_EACH,
    );
    if (!n.ok) throw new Error(`nativeFetch: ${n.error}`);
    if (!f.ok) throw new Error(`fetch: ${f.error}`);
    if (!b.ok) throw new Error(`bridge and scheme: ${b.error}`);
    for (const x of [n.value, f.value, b.value])
      if (x[1] !== BODY_BYTES || x[2] !== f.value[2]) throw new Error('the bodies differ');
    if (i === 0) continue;
    native.push(n.value[0]);
    own.push(f.value[0]);
    scheme.push(b.value[0]);
  }
  return { native: median(native), fetch: median(own), scheme: median(scheme) };
}

main().catch((e) => {
  console.error(`   failed: ${e instanceof Error ? e.stack : e}`);
  process.exit(1);
});
