// The students directory with the server gone: an edit, a status change, an admission and a
// promotion each say that they are saved on this computer and show their effect in the list,
// marked as waiting; once the replay is through the open directory shows the server's data with
// no offline banner, and the offline admission's sign-in details are offered in the footer. Then
// a 200-row import whose sign-in details survive a stray click on the backdrop and tab switches.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { call, control, DEMO, login, startSandbox, type RunningSandbox } from '../sandbox/harness';
import { inPage, startSession, waitUntil, type Session } from './harness';
import {
  bodyText,
  choose,
  click,
  DIALOG,
  dialogCount,
  dialogGone,
  ENTER,
  optionStartingWith,
  typeInto,
  waitNoText,
  waitText,
  chooseFile,
} from './screen';
import { classList, enroll, XLSX_TYPE, SCREEN, serverStudents } from './students';

const SEARCH = `${SCREEN} input[type="search"]`;
const OFFLINE_BANNER =
  'Showing cached student records. Any new student registrations will automatically sync when connected.';

/** Shows only the rows matching `text` (the search box emptied first, as a user would). */
async function search(s: Session, text: string) {
  const box = await s.driver.find(SEARCH);
  await s.driver.type(box, '\uE009a\uE000\uE003');
  if (text) await s.driver.type(box, text);
}

/** The text of each row of the directory's table, as shown. */
const rows = (s: Session) =>
  s.driver.execute<string[]>(
    `return [...document.querySelectorAll('[data-testid="students-table"] tbody tr')].map((r) => r.innerText.replace(/\\s+/g, ' '));`,
  );

/** A sign-in details dialog is open (its column headers are shown in capitals, so not by innerText). */
const DETAILS_SHOWN = `[...document.querySelectorAll('[role="dialog"]')].some((d) => d.textContent.includes('Temporary password'))`;

const queueLength = (s: Session) => inPage<number>(s, 'return H.mutationQueue.getState().mutations.length;');

describe('students directory offline: queued writes shown in place', () => {
  let sandbox: RunningSandbox;
  let s: Session;
  let profile = '';
  const stamp = Date.now() % 1_000_000;
  const edited = `Edited${stamp}`;
  const admitted = { first: 'Ngozi', last: 'Queued', reg: `E2E/${stamp}/Q` };
  let promoted = 0;

  beforeAll(async () => {
    sandbox = await startSandbox(['--seed', 'demo', '--faults']);
    profile = mkdtempSync(join(tmpdir(), 'zenlora-e2e-students-offline-'));
    s = await startSession({ profile });
    await s.waitFor('[data-testid="sign-in-screen"]');
    await inPage(s, 'H.setApiBaseUrl(arguments[0]);', sandbox.base);
    await s.driver.type(await s.driver.find('input[name="email"]'), DEMO.director);
    await s.driver.type(await s.driver.find('input[name="password"]'), DEMO.password + ENTER);
    await s.waitFor('[data-testid="workspace-layout"]');
    await click(s, 'nav[aria-label="Main"] button', 'Students');
    await s.waitFor(SCREEN);
    await waitText(s, '600 Total');
  });
  afterAll(async () => {
    await s?.stop();
    if (profile) rmSync(profile, { recursive: true, force: true });
    await sandbox?.stop();
  });

  it('an edit, a status change, an admission and a promotion made offline each say so and show in place', async () => {
    expect((await control(sandbox, 'POST', '/down')).status).toBe(200);
    // The questions of the deactivation and the promotion are answered yes (the desktop's own box
    // is met in the workspace test).
    await s.driver.execute('window.confirm = () => true;');

    // An edit: the row shows its new name at once.
    await search(s, 'CHA/2025/0001');
    await waitText(s, 'Showing 1 to 1 of 1 entries');
    await click(s, `${SCREEN} tbody button`, 'Edit Student');
    await typeInto(s, 'First Name *', edited);
    await click(s, `${DIALOG} button`, 'Save Changes');
    await waitText(s, 'Saved on this computer. The changes are sent when you are back online.');
    await dialogGone(s);
    await waitUntil('the edited row', async () => {
      const [row] = await rows(s);
      return (row?.includes(`Danjuma, ${edited}`) && row.includes('Waiting to sync')) || undefined;
    });
    await waitText(s, OFFLINE_BANNER);
    await s.screenshot('students-offline-1-edit');

    // A status change: the row shows its new status.
    await search(s, 'CHA/2025/0002');
    await waitText(s, 'Showing 1 to 1 of 1 entries');
    await click(s, `${SCREEN} tbody button`, 'Deactivate Student');
    await waitText(s, 'Saved on this computer. The new status is sent when you are back online.');
    await waitUntil('the deactivated row', async () => {
      const [row] = await rows(s);
      return (/\binactive\b/i.test(row ?? '') && row.includes('Waiting to sync')) || undefined;
    });
    await s.screenshot('students-offline-2-status');

    // An admission: the new pupil heads the directory, counted.
    await search(s, '');
    await enroll(s, admitted);
    await click(s, `${DIALOG} button`, 'Enroll Student');
    await waitText(
      s,
      'Saved on this computer. The student is enrolled when you are back online; the sign-in details are then offered under "Changes made offline" in the status bar.',
    );
    await waitText(s, '601 Total');
    const [first] = await rows(s);
    expect(first).toContain(`${admitted.last}, ${admitted.first}`);
    expect(first).toContain('Waiting to sync');
    await s.screenshot('students-offline-3-admission');

    // A promotion: the class's pupils show their new class.
    await click(s, `${SCREEN} button`, 'Promote / Demote');
    await choose(s, 'Current Class *', (await optionStartingWith(s, 'Current Class *', 'PRY6 B'))!);
    await choose(s, 'Target Class *', 'JSS1 A');
    const button = await waitUntil('the promote button', () =>
      s.driver.execute<string | null>(
        `return [...document.querySelectorAll('[role="dialog"] button')].map((b) => b.textContent.trim()).find((t) => /^Promote \\(\\d+\\) Students$/.test(t)) || null;`,
      ),
    );
    promoted = Number(/\d+/.exec(button)![0]);
    expect(promoted).toBeGreaterThan(0);
    await s.screenshot('students-offline-4-promote-dialog');
    await click(s, `${DIALOG} button`, button);
    await waitText(
      s,
      'Promotion saved on this computer. The students move to the target class when you are back online.',
    );
    await dialogGone(s);
    await search(s, 'PRY6 B');
    const byClass = await s.driver.execute<string>(
      `const select = [...document.querySelectorAll('${SCREEN} select')][0];
       const option = [...select.options].find((o) => o.textContent.trim() === 'JSS1 A');
       select.value = option.value;
       select.dispatchEvent(new Event('change', { bubbles: true }));
       return option.value;`,
    );
    expect(byClass).not.toBe('');
    await search(s, '');
    await waitUntil('the promoted rows', async () => {
      const marked = (await rows(s)).filter((r) => r.includes('JSS1 A') && r.includes('Waiting to sync'));
      return marked.length === Math.min(promoted, 10) || undefined;
    });
    await waitText(s, OFFLINE_BANNER);
    await waitText(s, 'Waiting to sync: 4 changes');
    await s.screenshot('students-offline-5-promoted');
    expect(await queueLength(s)).toBe(4);
  });

  it("once the replay is through, the open directory shows the server's data with no offline banner", async () => {
    expect((await control(sandbox, 'POST', '/up')).status).toBe(200);
    await s.driver.click(await s.driver.find('button[title^="Sync with"]'));
    await waitUntil('the replay', async () => (await queueLength(s)) === 0 || undefined, 30_000);
    // No refresh pressed: the screen read its lists again by itself.
    await waitNoText(s, OFFLINE_BANNER);
    await waitNoText(s, 'Waiting to sync');
    await waitText(s, 'All changes synced');
    const shown = await rows(s);
    expect(shown.filter((r) => r.includes('JSS1 A')).length).toBe(Math.min(promoted, 10));
    await s.screenshot('students-offline-6-synced');

    // The class filter back to all: the server's directory, with the offline admission in it.
    await s.driver.execute(
      `const select = [...document.querySelectorAll('${SCREEN} select')][0];
       select.value = 'ALL';
       select.dispatchEvent(new Event('change', { bubbles: true }));`,
    );
    await waitText(s, '601 Total');
    await search(s, 'CHA/2025/0001');
    await waitUntil('the edit from the server', async () => {
      const [row] = await rows(s);
      return (row?.includes(`Danjuma, ${edited}`) && !row.includes('Waiting')) || undefined;
    });
    const all = await serverStudents(sandbox);
    expect(all.filter((st) => st.registrationNumber === admitted.reg)).toHaveLength(1);
    expect(all.find((st) => st.registrationNumber === 'CHA/2025/0001')?.firstName).toBe(edited);
    const { token } = await login(sandbox.base, DEMO.director);
    const okoro = (await call(sandbox.base, 'GET', '/student?limit=2000', { token })).body.students.find(
      (st: { registrationNumber: string }) => st.registrationNumber === 'CHA/2025/0002',
    ) as { status: string };
    expect(okoro.status).toBe('inactive');
  });

  it("offers the offline admission's sign-in details in the footer's panel after the replay", async () => {
    await waitText(s, 'New sign-in details');
    await s.screenshot('students-offline-7-footer-offer');
    await s.driver.click(await s.driver.find('[data-testid="queue-summary"]'));
    await s.waitFor('[data-testid="queue-panel"]');
    await waitText(s, `${admitted.first} ${admitted.last}`);
    await s.screenshot('students-offline-8-footer-panel');
    await click(s, '[data-testid="queue-panel"] button', 'Show sign-in details');
    await waitUntil('the sign-in details', () =>
      s.driver.execute<boolean>(`return ${DETAILS_SHOWN}`).then((v) => v || undefined),
    );
    const cells = await s.driver.execute<string[]>(
      `const d = [...document.querySelectorAll('[role="dialog"]')].find((e) => e.textContent.includes('Temporary password'));
       return [...d.querySelectorAll('th, td')].map((c) => c.textContent);`,
    );
    expect(cells.slice(0, 4)).toEqual(['Name', 'Reg. number', 'Temporary password', 'Emailed']);
    expect(cells.slice(4, 6)).toEqual([`${admitted.first} ${admitted.last}`, admitted.reg]);
    expect(cells[6]).toMatch(/^\S{8,}$/);
    await s.screenshot('students-offline-9-replayed-details');
    await click(s, `${DIALOG} button`, 'Done');
    await waitUntil('the details to close', () =>
      s.driver.execute<boolean>(`return !(${DETAILS_SHOWN})`).then((v) => v || undefined),
    );
    await waitUntil(
      'the offer to go',
      async () =>
        (await s.driver.execute<boolean>(`return !document.querySelector('[data-testid="replayed-sign-in"]')`)) ||
        undefined,
    );
  });

  it("a 200-row import's sign-in details survive a stray click on the backdrop and tab switches", async () => {
    // Close the footer's panel, and make the import's answer slow enough to leave the screen meanwhile.
    await s.driver.click(await s.driver.find('[data-testid="queue-summary"]'));
    expect(
      (await control(sandbox, 'POST', '/delay', { count: 1, ms: 3000, prefix: '/student/bulk-create', method: 'POST' }))
        .status,
    ).toBe(200);
    await search(s, '');
    await click(s, 'button', 'Bulk Upload', SCREEN);
    await s.waitFor('[data-testid="bulk-upload-file"]');
    await chooseFile(s, '[data-testid="bulk-upload-file"]', 'class-list.xlsx', classList(200), XLSX_TYPE);
    await waitText(s, 'Import 200 Students');
    await click(s, `${DIALOG} button`, 'Import 200 Students');

    // While it runs, the dialog cannot be closed by a press on its backdrop.
    const pressBackdrop = () =>
      s.driver.execute(
        `const panel = document.querySelector('[role="dialog"]');
         panel.parentElement.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));`,
      );
    await pressBackdrop();
    expect(await bodyText(s)).toContain('Bulk Student Admissions');
    await s.screenshot('students-offline-10-import-running');
    // The user goes to the dashboard before the answer is in.
    await inPage(s, `H.desktopStore.getState().setActiveTab('dashboard');`);
    await waitUntil(
      'the dashboard',
      async () => (await s.driver.execute<boolean>(`return !document.querySelector('${SCREEN}')`)) || undefined,
    );

    await waitUntil(
      'the sign-in details',
      () => s.driver.execute<boolean>(`return ${DETAILS_SHOWN}`).then((v) => v || undefined),
      30_000,
    );
    const count = () =>
      s.driver.execute<number>(`return document.querySelectorAll('[role="dialog"] tbody tr').length;`);
    expect(await count()).toBe(200);
    await s.screenshot('students-offline-11-details-over-dashboard');

    // A stray press on the backdrop asks first; the user keeps them.
    await s.driver.execute(
      `window.__asked = [];
       window.confirm = (text) => { window.__asked.push(text); return false; };`,
    );
    await pressBackdrop();
    await inPage(s, `H.desktopStore.getState().setActiveTab('students');`);
    await s.waitFor(SCREEN);
    expect(await s.driver.execute<string[]>('return window.__asked;')).toEqual([
      'Close without keeping these sign-in details? The temporary passwords are shown only once.',
    ]);
    expect(await count()).toBe(200);
    expect(await dialogCount(s)).toBe(1);
    await s.screenshot('students-offline-12-details-kept');

    await click(s, `${DIALOG} button`, 'Done');
    await dialogGone(s);
    await waitText(s, '801 Total');
    expect((await serverStudents(sandbox)).filter((st) => st.firstName.startsWith('Import'))).toHaveLength(200);
  });
});
