// The register in the real program against the demo sandbox: the teacher opens JSS1 A's register
// online, then with the server gone takes the register of a day never opened (drawn up from the
// kept student list, every student there), saves it on this computer, and when the server returns
// it reaches the server exactly once.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { call, control, DEMO, login, startSandbox, type RunningSandbox } from '../sandbox/harness';
import { inPage, startSession, waitUntil, type Session } from './harness';
import { click, ENTER, waitText } from './screen';

const SCREEN = '[data-testid="attendance-screen"]';

/** Sets the register's date field as the desktop's date control would. */
const setDate = (s: Session, day: string) =>
  s.driver.evaluate(
    `const label = [...document.querySelectorAll('label')].find((l) => l.firstElementChild && l.firstElementChild.textContent.trim() === 'Date');
     const input = label.querySelector('input');
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, arguments[0]);
     input.dispatchEvent(new Event('input', { bubbles: true }));`,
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
  s.driver.execute<number>('return document.querySelectorAll(\'[data-testid="attendance-register"] tbody tr\').length');

describe('the register offline', () => {
  let sandbox: RunningSandbox;
  let s: Session;
  let classId = '';
  let roster = 0;

  beforeAll(async () => {
    sandbox = await startSandbox(['--seed', 'demo', '--faults']);
    const teacher = (await login(sandbox.base, DEMO.teacher)).token;
    const mine = (await call(sandbox.base, 'GET', '/attendance/my-classes', { token: teacher })).body.data as any[];
    classId = mine.find((c) => c.code === 'JSS1' && c.subclass === 'A')._id;
    const reg = await call(sandbox.base, 'GET', `/attendance/register?classId=${classId}&date=2025-10-06`, {
      token: teacher,
    });
    roster = reg.body.data.students.length;
    s = await startSession();
    await s.waitFor('[data-testid="sign-in-screen"]');
    await inPage(s, 'H.setApiBaseUrl(arguments[0]);', sandbox.base);
    await s.driver.type(await s.driver.find('input[name="email"]'), DEMO.teacher);
    await s.driver.type(await s.driver.find('input[name="password"]'), DEMO.password + ENTER);
    await s.waitFor('[data-testid="workspace-layout"]');
  });
  afterAll(async () => {
    await s?.stop();
    await sandbox?.stop();
  });

  it('takes a register with no signal and it reaches the server exactly once', async () => {
    await click(s, 'nav[aria-label="Main"] button', 'Attendance');
    await s.waitFor(SCREEN);
    await waitText(s, 'Select a class');
    await chooseClass(s, 'JSS1 A');
    await waitText(s, 'Register not taken yet for this day.');
    await s.screenshot('attendance-01-register-online');

    await control(sandbox, 'POST', '/down');
    await control(sandbox, 'DELETE', '/ledger');
    await setDate(s, '2025-10-06');
    await waitText(s, 'Showing data saved earlier');
    expect(await rows(s)).toBe(roster);
    await click(s, `${SCREEN} button`, 'Mark all present');
    await click(s, `${SCREEN} button`, 'Save register');
    await waitText(s, 'Saved on this computer. It will sync when you are back online.');
    await waitText(s, 'Waiting to sync');
    await s.screenshot('attendance-02-register-offline-queued');

    await control(sandbox, 'POST', '/up');
    const puts = await waitUntil(
      'the register to reach the server',
      async () => {
        const ledger = (await control(sandbox, 'GET', '/ledger')).body.data as any[];
        const p = ledger.filter((e) => e.method === 'PUT' && e.path.includes('/attendance/register'));
        return p.some((e) => e.status === 200) ? p : undefined;
      },
      60_000,
    );
    expect(puts.filter((e: any) => e.status === 200)).toHaveLength(1);
    const teacher = (await login(sandbox.base, DEMO.teacher)).token;
    const saved = (
      await call(sandbox.base, 'GET', `/attendance/register?classId=${classId}&date=2025-10-06`, { token: teacher })
    ).body.data;
    expect(saved.taken).toBe(true);
    expect(saved.students.every((l: any) => l.status === 'present')).toBe(true);
    await waitText(s, 'Register already taken for this day.');
    await s.screenshot('attendance-03-register-synced');
  });
});
