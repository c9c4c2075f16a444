// What the next person at the same computer meets: the director signs out and a teacher signs in on
// the same profile (nothing of the director's school figures or tabs, no write the teacher cannot
// make), the palette finds a student by surname first, and the offline demo opens on its own
// school with a server reachable and with none.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { call, control, DEMO, login, startSandbox, type RunningSandbox } from '../sandbox/harness';
import { inPage, sleep, startSession, waitUntil, type Session } from './harness';

const SIGN_IN = '[data-testid="sign-in-screen"]';
const WORKSPACE = '[data-testid="workspace-layout"]';
const STUDENTS = '[data-testid="students-screen"]';

const text = (s: Session, css: string) =>
  s.driver.execute<string | null>(
    'const e = document.querySelector(arguments[0]); return e ? e.textContent : null;',
    css,
  );
const texts = (s: Session, css: string) =>
  s.driver.execute<string[]>(
    'return Array.from(document.querySelectorAll(arguments[0]), (e) => e.textContent.trim());',
    css,
  );

/** Clicks the first button whose text or accessible name is `label`. */
async function press(s: Session, label: string) {
  const found = await waitUntil(`a "${label}" button`, () =>
    s.driver.execute<boolean>(
      `document.querySelectorAll('[data-e2e-target]').forEach((e) => e.removeAttribute('data-e2e-target'));
       const b = [...document.querySelectorAll('button, [role="menuitem"]')].find((e) =>
         e.textContent.trim() === arguments[0] || e.getAttribute('aria-label') === arguments[0]);
       if (b) b.setAttribute('data-e2e-target', '1'); return b ? true : null;`,
      label,
    ),
  );
  if (found) await s.driver.click(await s.driver.find('[data-e2e-target="1"]'));
}

async function signInWithForm(s: Session, email: string) {
  await s.waitFor(SIGN_IN);
  const field = await s.driver.find('input[name="email"]');
  await s.driver.clear(field);
  await s.driver.type(field, email);
  await s.driver.type(await s.driver.find('input[name="password"]'), `${DEMO.password}\uE007`);
  await s.waitFor(WORKSPACE);
}

async function signOut(s: Session) {
  const badge = await s.driver.find('button[aria-haspopup="menu"]');
  await s.driver.click(badge);
  await press(s, 'Sign Out');
  await s.waitFor(SIGN_IN);
}

const buttonsIn = (s: Session, css: string) =>
  s.driver.execute<string[]>(
    'const r = document.querySelector(arguments[0]); return r ? [...r.querySelectorAll("button")].map((b) => b.textContent.trim()).filter(Boolean) : [];',
    css,
  );

describe('the next user, and the demo', () => {
  let sandbox: RunningSandbox;
  let s: Session | undefined;
  let student: { firstName: string; lastName: string; registrationNumber: string };

  beforeAll(async () => {
    sandbox = await startSandbox(['--seed', 'demo', '--faults']);
    const token = (await login(sandbox.base, DEMO.director)).token;
    const list = (await call(sandbox.base, 'GET', '/student?limit=50', { token })).body.students as Array<
      typeof student & { middleName?: string }
    >;
    student = list.find((p) => !p.middleName) ?? list[0];
    s = await startSession();
    await s.waitFor(SIGN_IN);
    await inPage(s, 'H.setApiBaseUrl(arguments[0]);', sandbox.base);
  });
  afterAll(async () => {
    await s?.stop();
    await sandbox?.stop();
  });

  it("the teacher after the director finds none of the director's figures, tabs or writes", async () => {
    await signInWithForm(s!, DEMO.director);
    await waitUntil(
      'the fee figure',
      async () => ((await text(s!, '[data-testid="summary-cards"]')) ?? '').includes('₦') || undefined,
    );
    await s!.driver.click(await s!.driver.find('[data-sidebar-item="schoolfees"]'));
    expect(await texts(s!, '[role="tab"]')).toContain('School Fees');
    await s!.screenshot('next-user-director');

    await signOut(s!);
    // The last address is offered again.
    expect(await s!.driver.execute('return document.querySelector(\'input[name="email"]\').value')).toBe(DEMO.director);
    await signInWithForm(s!, DEMO.teacher);
    // The teacher's own dashboard first (an on-demand screen: slow on a busy machine), then a moment
    // for the first sync-down, in which the director's figures or actions must not come back.
    await waitUntil(
      "the teacher's dashboard",
      async () => (await buttonsIn(s!, '[data-testid="action-strip"]')).includes('Refresh Overview') || undefined,
    );
    await sleep(1500);
    expect(await texts(s!, '[role="tab"]')).toEqual(['School Dashboard']);
    const cards = (await text(s!, '[data-testid="summary-cards"]')) ?? '';
    expect(cards).not.toMatch(/₦|Fees|Expenses/);
    expect(await text(s!, '[data-testid="header-school"]')).not.toBe('Zenlora Demonstration Academy');
    expect(await buttonsIn(s!, '[data-testid="action-strip"]')).toEqual(['Refresh Overview']);
    expect(await buttonsIn(s!, 'header')).not.toContain('+ Student');
    await s!.screenshot('next-user-teacher-dashboard');

    await s!.driver.click(await s!.driver.find('[data-sidebar-item="students"]'));
    await s!.waitFor(`${STUDENTS} tbody tr`);
    expect(await buttonsIn(s!, '[data-testid="action-strip"]')).toEqual(['Export CSV']);
    const screen = await buttonsIn(s!, STUDENTS);
    for (const write of ['Enroll New Student', 'Bulk Upload', 'Promote / Demote', 'Graduate'])
      expect(screen).not.toContain(write);
    await s!.screenshot('next-user-teacher-students');
  });

  it('the palette finds a student by surname first and opens the profile', async () => {
    await s!.driver.execute(
      `window.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', ctrlKey: true, bubbles: true }));`,
    );
    const input = await s!.driver.find('[data-testid="command-palette"] input');
    await s!.driver.clear(input);
    await s!.driver.type(input, `${student.lastName} ${student.firstName}`);
    const wanted = `${student.lastName}, ${student.firstName}`;
    await waitUntil(
      'the student in the palette',
      async () => (await texts(s!, '[role="option"] .font-semibold')).includes(wanted) || undefined,
    );
    await s!.screenshot('palette-finds-student');
    await s!.driver.execute(
      `const o = [...document.querySelectorAll('[role="option"]')].find((e) => e.textContent.includes(arguments[0])); if (o) o.click();`,
      wanted,
    );
    await waitUntil(
      'the profile',
      async () => ((await text(s!, '[role="dialog"]')) ?? '').includes(student.registrationNumber) || undefined,
    );
    expect(await text(s!, '[role="dialog"]')).toContain('Student Profile');
    await s!.screenshot('palette-student-profile');
    await s!.driver.execute(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));`);
  });

  it('the demo opens on its own school with a server reachable, and with none', async () => {
    await signOut(s!);
    for (const server of ['up', 'down'] as const) {
      if (server === 'down') expect((await control(sandbox, 'POST', '/down')).status).toBe(200);
      await press(s!, 'Explore Dashboard as School Director (Offline Demo)');
      await s!.waitFor(WORKSPACE);
      await s!.driver.click(await s!.driver.find('[data-sidebar-item="dashboard"]'));
      await waitUntil(
        'the demo figures',
        async () => ((await text(s!, '[data-testid="summary-cards"]')) ?? '').includes('24') || undefined,
      );
      await sleep(1500); // a refused token once ended the demo here
      expect(await s!.driver.execute(`return !!document.querySelector('${WORKSPACE}')`)).toBe(true);
      expect(await text(s!, '[data-testid="header-school"]')).toBe('Zenlora Demonstration Academy');
      await s!.screenshot(`demo-server-${server}`);
      await signOut(s!);
    }
    expect((await control(sandbox, 'POST', '/up')).status).toBe(200);
  });
});
