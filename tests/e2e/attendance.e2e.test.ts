// The register in the real program against the demo sandbox. The teacher signs in online once;
// the server stops and the program starts again with no signal; the teacher takes the register of
// every class of theirs for a day never opened (each drawn up from the kept student list, every
// student there). A colleague had already marked two students of one class late that day, online.
// When the server returns every register reaches it exactly once, the colleague's two marks held
// as a clash and kept; and the summary shows the term's figures as the server counts them.
import { rmSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { call, control, DEMO, login, startSandbox, type RunningSandbox } from '../sandbox/harness';
import { axe } from './axe';
import { inPage, sleep, startSession, waitUntil, type Session } from './harness';
import { click, ENTER, waitText } from './screen';

const SCREEN = '[data-testid="attendance-screen"]';
const SUMMARY = '[data-testid="queue-summary"]';
const DAY = '2025-10-13';
const TERM = { from: '2025-09-08', to: '2025-12-12' };

/** Sets one of the screen's date fields as the desktop's date control would. */
const setDate = (s: Session, label: string, day: string) =>
  s.driver.evaluate(
    `const label = [...document.querySelectorAll('${SCREEN} label')].find((l) => l.firstElementChild && l.firstElementChild.textContent.trim() === arguments[0]);
     const input = label.querySelector('input');
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, arguments[1]);
     input.dispatchEvent(new Event('input', { bubbles: true }));`,
    label,
    day,
  );
/** Chooses the class by its label in the screen's own Class choice. */
const chooseClass = (s: Session, label: string) =>
  s.driver.evaluate(
    `const select = document.querySelector('${SCREEN} select');
     const option = [...select.options].find((o) => o.textContent.trim() === arguments[0]);
     Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, option.value);
     select.dispatchEvent(new Event('change', { bubbles: true }));`,
    label,
  );
const rows = (s: Session) =>
  s.driver.execute<number>(
    'return document.querySelectorAll(\'[data-testid="attendance-register"] [role="row"][data-student]\').length',
  );

interface Line {
  studentId: string;
  name: string;
  status?: string;
}

describe('the registers of a teacher’s classes, taken offline after a restart', () => {
  let sandbox: RunningSandbox;
  let s: Session | undefined;
  let profile = '';
  let token = '';
  const classes: Array<{ _id: string; label: string; roster: number }> = [];
  const register = async (classId: string) =>
    (await call(sandbox.base, 'GET', `/attendance/register?classId=${classId}&date=${DAY}`, { token })).body.data as {
      taken: boolean;
      students: Line[];
    };

  beforeAll(async () => {
    sandbox = await startSandbox(['--seed', 'demo', '--faults']);
    token = (await login(sandbox.base, DEMO.teacher)).token;
    const mine = (await call(sandbox.base, 'GET', '/attendance/my-classes', { token })).body.data as Array<{
      _id: string;
      code: string;
      subclass: string;
    }>;
    for (const c of mine)
      classes.push({ _id: c._id, label: `${c.code} ${c.subclass}`, roster: (await register(c._id)).students.length });
  });
  afterAll(async () => {
    await s?.stop();
    if (profile) rmSync(profile, { recursive: true, force: true });
    await sandbox?.stop();
  });

  it('opens every class offline with every student, and each register reaches the server once', async () => {
    expect(classes.length).toBeGreaterThan(1);
    s = await startSession({ keepProfile: true });
    profile = s.profile;
    await s.waitFor('[data-testid="sign-in-screen"]');
    await inPage(s, 'H.setApiBaseUrl(arguments[0]);', sandbox.base);
    await s.driver.type(await s.driver.find('input[name="email"]'), DEMO.teacher);
    await s.driver.type(await s.driver.find('input[name="password"]'), DEMO.password + ENTER);
    await s.waitFor('[data-testid="workspace-layout"]');
    // The sync's copies of the class list and the students, kept on disk before the program ends.
    await waitUntil(
      'the kept copies',
      () =>
        inPage<boolean>(
          s!,
          `return !!(H.offlineCache.newestForEndpoint('/student') && H.offlineCache.newestForEndpoint('/attendance/my-classes'));`,
        ).then((ok) => ok || undefined),
      30_000,
    );
    await sleep(3_000);

    // A colleague, online, marks two students of the first class late that day.
    const first = classes[0];
    const colleagueLines = (await register(first._id)).students.slice(0, 2);
    const principal = (await login(sandbox.base, 'principal@crestwood.sch.ng')).token;
    const put = await call(sandbox.base, 'PUT', '/attendance/register', {
      token: principal,
      body: {
        classId: first._id,
        date: DAY,
        records: colleagueLines.map((l) => ({ studentId: l.studentId, status: 'late' })),
      },
    });
    expect(put.status).toBe(200);

    // No signal, and the program starts again.
    expect((await control(sandbox, 'POST', '/down')).status).toBe(200);
    await control(sandbox, 'DELETE', '/ledger');
    await s.stop();
    s = await startSession({ profile });
    await s.waitFor('[data-testid="workspace-layout"]', 30_000);
    await inPage(s, 'H.setApiBaseUrl(arguments[0]);', sandbox.base);
    await click(s, 'nav[aria-label="Main"] button', 'Attendance');
    await s.waitFor(SCREEN);
    await s.waitFor(`${SCREEN} select`).catch(async (e: unknown) => {
      await s!.screenshot('attendance-00-no-class-choice');
      throw e;
    });

    // The day first, so only that day's registers are ever drawn up.
    await setDate(s, 'Date', DAY);
    for (const [n, c] of classes.entries()) {
      await chooseClass(s, c.label);
      await waitText(s, 'Showing data saved earlier');
      await waitUntil(`every student of ${c.label}`, async () => ((await rows(s!)) === c.roster ? true : undefined));
      await waitText(s, 'Register not taken yet for this day.');
      if (n === 0) {
        await s.screenshot('attendance-01-drawn-offline-after-restart');
        await axe(s, 'the register drawn up offline');
      }
      await click(s, `${SCREEN} button`, 'Mark all present');
      await click(s, `${SCREEN} button`, 'Save register');
      await waitText(s, 'Saved on this computer. It will sync when you are back online.');
      await waitText(s, 'Waiting to sync');
      // The register saved is the one shown: this class's, that day's.
      expect(
        await inPage(s, 'const m = H.mutationQueue.getState().mutations; return m[m.length - 1].payload;'),
      ).toMatchObject({ classId: c._id, date: DAY });
      expect(await inPage(s, 'return H.mutationQueue.getState().mutations.length;')).toBe(n + 1);
    }
    await s.screenshot('attendance-02-every-class-queued');

    expect((await control(sandbox, 'POST', '/up')).status).toBe(200);
    await inPage(s, `window.dispatchEvent(new Event('online')); return true;`);
    // The colleague's two marks against the teacher's: held for the teacher's choice.
    await waitUntil(
      'the clash to be held',
      async () =>
        (await s!.driver.execute<string>(`return document.querySelector('${SUMMARY}').textContent`)) ===
          '1 change needs attention' || undefined,
      60_000,
    ).catch(async (e: unknown) => {
      console.log(
        await inPage(
          s!,
          `return JSON.stringify({ q: H.mutationQueue.getState().mutations.map((m) => [m.status, m.errorMessage, !!m.clash]), footer: document.querySelector('${SUMMARY}').textContent, offline: H.schoolStore.getState().isOfflineMode });`,
        ),
      );
      console.log(JSON.stringify(((await control(sandbox, 'GET', '/ledger')).body.data as unknown[]).slice(-20)));
      await s!.screenshot('attendance-00-not-synced');
      throw e;
    });
    expect((await register(first._id)).students.filter((l) => l.status === 'late').map((l) => l.studentId)).toEqual(
      colleagueLines.map((l) => l.studentId),
    );
    if (
      (await s.driver.execute<number>(`return document.querySelectorAll('[data-testid="clash-choice"]').length`)) === 0
    )
      await s.driver.click(await s.driver.find(SUMMARY));
    const clash = await waitUntil('the clash panel', async () => {
      const r = await s!.driver.execute<string[][]>(
        `return [...document.querySelectorAll('[data-testid="clash-choice"] tr')].map((r) => [...r.children].map((c) => c.textContent.trim()));`,
      );
      return r.length > 2 ? r : undefined;
    });
    // Named for the students, the colleague's mark beside the teacher's, in the register's words.
    expect(clash.slice(1).map((r) => r.slice(-2))).toEqual([
      ['Present', 'Late'],
      ['Present', 'Late'],
    ]);
    expect(
      clash
        .slice(1)
        .map((r) => r[0].split(' · ')[0])
        .sort(),
    ).toEqual(colleagueLines.map((l) => l.name).sort());
    await s.screenshot('attendance-03-clash-with-colleague');
    await s.driver.click(
      await waitUntil('the button', () =>
        s!.driver.execute<import('./webdriver').ElementRef | null>(
          `return [...document.querySelectorAll('[data-testid="clash-choice"] button')].find((b) => b.textContent.trim() === "Keep the server's") || null;`,
        ),
      ),
    );
    await waitUntil(
      'every change to sync',
      async () =>
        (await s!.driver.execute<string>(`return document.querySelector('${SUMMARY}').textContent`)) ===
          'All changes synced' || undefined,
      30_000,
    );

    // Each register once on the server: every student marked, the colleague's two kept.
    const ledger = (
      (await control(sandbox, 'GET', '/ledger')).body.data as Array<{
        method: string;
        path: string;
        status: number;
        idempotencyKey: string;
      }>
    ).filter((e) => e.method === 'PUT' && e.path.includes('/attendance/register') && e.status === 200);
    expect(ledger).toHaveLength(classes.length);
    expect(new Set(ledger.map((e) => e.idempotencyKey.replace(/\.\d+$/, ''))).size).toBe(classes.length);
    for (const c of classes) {
      const saved = await register(c._id);
      expect(saved.students).toHaveLength(c.roster);
      const kept = c === first ? new Set(colleagueLines.map((l) => l.studentId)) : new Set<string>();
      expect(saved.students.map((l) => l.status)).toEqual(
        saved.students.map((l) => (kept.has(l.studentId) ? 'late' : 'present')),
      );
    }
    await chooseClass(s, first.label);
    await waitText(s, 'Register already taken for this day.');
    await s.screenshot('attendance-04-synced');
  });

  it("shows the term's figures as the server counts them", async () => {
    const first = classes[0];
    await click(s!, `${SCREEN} button`, 'Summary');
    await setDate(s!, 'From', TERM.from);
    await setDate(s!, 'To', TERM.to);
    const figures = (
      await call(sandbox.base, 'GET', `/attendance/summary?classId=${first._id}&from=${TERM.from}&to=${TERM.to}`, {
        token,
      })
    ).body.data.students as Array<{
      name: string;
      present: number;
      late: number;
      absent: number;
      excused: number;
      attendanceRate: number | null;
    }>;
    const expected = figures.map((l) => [
      l.name,
      String(l.present),
      String(l.late),
      String(l.absent),
      String(l.excused),
      l.attendanceRate === null ? '—' : `${l.attendanceRate}%`,
    ]);
    // The month of demo registers and the day just taken.
    expect(figures.every((l) => l.present + l.late + l.absent + l.excused === 21)).toBe(true);
    const shown = await waitUntil('the summary', async () => {
      const r = await s!.driver.execute<string[][]>(
        `return [...document.querySelectorAll('[data-testid="attendance-summary"] tbody tr')].map((r) =>
           [r.children[0].firstElementChild.textContent.trim(), ...[...r.children].slice(1).map((c) => c.textContent.trim())]);`,
      );
      return r.length === expected.length && r[0][1] === expected[0][1] ? r : undefined;
    });
    expect(shown).toEqual(expected);
    await s!.screenshot('attendance-05-summary-of-the-term');
  });
});
