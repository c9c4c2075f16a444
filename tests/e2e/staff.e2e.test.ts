// The staff directory in the real program: a member added online shows their sign-in details at
// once (and they sign in); one added with the server gone waits in place and its details are
// offered once the replay is through; an import lists the row with a bad role before anything is
// sent and keeps a phone's leading 0; an edit, a status switch and a password reset reach the
// server; and a principal is offered nothing on the director's account. One program start.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import * as XLSX from '@e965/xlsx';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { call, control, DEMO, login, startSandbox, type RunningSandbox } from '../sandbox/harness';
import { axe } from './axe';
import { inPage, startSession, waitUntil, type Session } from './harness';
import { chooseFile, click, DIALOG, dialogGone, ENTER, typeInto, waitNoText, waitText } from './screen';

const SCREEN = '[data-testid="staff-screen"]';
const XLSX_TYPE = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';
const DETAILS_SHOWN = `[...document.querySelectorAll('[role="dialog"]')].some((d) => d.textContent.includes('Temporary password'))`;
const PRINCIPAL = 'principal@crestwood.sch.ng';

/** The cells of the open sign-in details dialog: headers, then each row's four cells. */
async function detailCells(s: Session): Promise<string[]> {
  await waitUntil('the sign-in details', () =>
    s.driver.execute<boolean>(`return ${DETAILS_SHOWN}`).then((v) => v || undefined),
  );
  return s.driver.execute<string[]>(
    `const d = [...document.querySelectorAll('[role="dialog"]')].find((e) => e.textContent.includes('Temporary password'));
     return [...d.querySelectorAll('th, td')].map((c) => c.textContent);`,
  );
}

async function closeDetails(s: Session) {
  await click(s, `${DIALOG} button`, 'Done');
  await waitUntil('the details to close', () =>
    s.driver.execute<boolean>(`return !(${DETAILS_SHOWN})`).then((v) => v || undefined),
  );
}

/** The buttons of the card of `name`, by their accessible names. */
const cardButtons = (s: Session, name: string) =>
  s.driver.execute<string[] | null>(
    `const card = [...document.querySelectorAll('[data-testid="staff-card"]')].find((c) => c.getAttribute('aria-label') === arguments[0]);
     return card ? [...card.querySelectorAll('button')].map((b) => b.getAttribute('aria-label')) : null;`,
    name,
  );

/** Clicks the button `label` on the card of `name`. */
async function onCard(s: Session, name: string, label: string) {
  await waitUntil(`the card of ${name}`, async () =>
    (await cardButtons(s, name))?.includes(label) ? true : undefined,
  );
  await click(s, `[data-testid="staff-card"][aria-label="${name}"] button`, label);
}

async function search(s: Session, text: string) {
  const box = await s.driver.find(`${SCREEN} input[type="search"]`);
  await s.driver.type(box, '\uE009a\uE000\uE003');
  if (text) await s.driver.type(box, text);
}

async function signIn(s: Session, email: string) {
  await s.waitFor('[data-testid="sign-in-screen"]');
  const field = await s.driver.find('input[name="email"]');
  await s.driver.clear(field);
  await s.driver.type(field, email);
  await s.driver.type(await s.driver.find('input[name="password"]'), DEMO.password + ENTER);
  await s.waitFor('[data-testid="workspace-layout"]');
  await click(s, 'nav[aria-label="Main"] button', 'Staff Directory');
  await s.waitFor(SCREEN);
}

function staffSheet(): string {
  const sheet = XLSX.utils.aoa_to_sheet([
    ['Full Name', 'Staff ID', 'Phone', 'Email', 'Gender', 'Role'],
    ['Adaeze Nwosu', 'E2E/IMP/1', 8031234567, '', 'Female', 'Head Master'],
    ['Tunde Bakare', 'E2E/IMP/2', '07011112222', '', 'Male', 'Bursar'],
  ]);
  // The phone typed as 08031234567 in a cell formatted to show its leading 0.
  sheet.C2.z = '00000000000';
  const book = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(book, sheet, 'Staff');
  return Buffer.from(XLSX.write(book, { type: 'array', bookType: 'xlsx' }) as ArrayBuffer).toString('base64');
}

describe('staff directory', () => {
  let sandbox: RunningSandbox;
  let s: Session;
  let profile = '';
  const stamp = Date.now() % 1_000_000;
  const online = {
    first: 'Chiamaka',
    last: `Online${stamp}`,
    id: `E2E/${stamp}/ON`,
    email: `online${stamp}@crestwood.sch.ng`,
  };
  const offline = { first: 'Emeka', last: `Offline${stamp}`, id: `E2E/${stamp}/OFF` };

  const serverStaff = async () => {
    const { token } = await login(sandbox.base, DEMO.director);
    return (await call(sandbox.base, 'GET', '/staff?limit=500', { token })).body.staffMembers as Array<
      Record<string, string>
    >;
  };

  async function fillAdd(who: { first: string; last: string; id: string; email?: string }) {
    await click(s, `${SCREEN} button`, 'Add Staff Member');
    await typeInto(s, 'First Name *', who.first);
    await typeInto(s, 'Surname *', who.last);
    await typeInto(s, 'Staff ID *', who.id);
    await typeInto(s, 'Phone Number *', '08020000000');
    if (who.email) await typeInto(s, 'Email Address', who.email);
  }

  beforeAll(async () => {
    sandbox = await startSandbox(['--seed', 'demo', '--faults']);
    profile = mkdtempSync(join(tmpdir(), 'zenlora-e2e-staff-'));
    s = await startSession({ profile });
    await s.waitFor('[data-testid="sign-in-screen"]');
    await inPage(s, 'H.setApiBaseUrl(arguments[0]);', sandbox.base);
    await signIn(s, DEMO.director);
    await waitText(s, '42 Personnel');
    // The desktop's own question boxes are met in the workspace test; here they are answered yes.
    await s.driver.execute('window.confirm = () => true;');
  });
  afterAll(async () => {
    await s?.stop();
    if (profile) rmSync(profile, { recursive: true, force: true });
    await sandbox?.stop();
  });

  it('shows the directory as cards', async () => {
    await waitText(s, 'Showing 1 to 9 of 42 entries');
    await s.screenshot('staff-1-directory');
    await axe(s, 'staff directory');
  });

  it('a member added online gets sign-in details at once, and they sign in', async () => {
    await fillAdd(online);
    await s.screenshot('staff-2-add-dialog');
    await axe(s, 'add staff dialog', 'document.querySelector(\'[role="dialog"]\')');
    await click(s, `${DIALOG} button`, 'Save Staff Member');
    const cells = await detailCells(s);
    expect(cells.slice(0, 4)).toEqual(['Name', 'Email / staff ID', 'Temporary password', 'Emailed']);
    expect(cells.slice(4, 6)).toEqual([`${online.first} ${online.last}`, online.email]);
    await s.screenshot('staff-3-online-details');
    expect((await login(sandbox.base, online.email, cells[6])).staffMember.passwordUpdateRequired).toBe(true);
    await closeDetails(s);
    await waitText(s, '43 Personnel');
  });

  it('a member added offline waits in place; after the replay the footer offers the details', async () => {
    expect((await control(sandbox, 'POST', '/down')).status).toBe(200);
    await fillAdd(offline);
    await click(s, `${DIALOG} button`, 'Save Staff Member');
    await waitText(s, 'Saved on this computer. The account is created when you are back online;');
    await dialogGone(s);
    const first = await s.driver.execute<string>(
      `return document.querySelector('[data-testid="staff-card"]').innerText.replace(/\\s+/g, ' ')`,
    );
    expect(first).toContain(`${offline.first} ${offline.last}`);
    expect(first).toContain('Waiting to sync');
    expect(await cardButtons(s, `${offline.first} ${offline.last}`)).toEqual([
      'View Full Profile',
      'Edit Staff Member',
      'Reset Password',
      'Toggle Active Status',
    ]);
    await s.screenshot('staff-4-offline-waiting');

    expect((await control(sandbox, 'POST', '/up')).status).toBe(200);
    await s.driver.click(await s.driver.find('button[title^="Sync with"]'));
    await waitUntil(
      'the replay',
      async () => (await inPage<number>(s, 'return H.mutationQueue.getState().mutations.length;')) === 0 || undefined,
      30_000,
    );
    await waitNoText(s, 'Waiting to sync');
    await waitText(s, '44 Personnel');
    await waitText(s, 'New sign-in details');
    await s.driver.click(await s.driver.find('[data-testid="queue-summary"]'));
    await s.waitFor('[data-testid="queue-panel"]');
    await click(s, '[data-testid="queue-panel"] button', 'Show sign-in details');
    const cells = await detailCells(s);
    expect(cells.slice(4, 6)).toEqual([`${offline.first} ${offline.last}`, offline.id]);
    expect(cells[6]).toMatch(/^\S{8,}$/);
    await s.screenshot('staff-5-replayed-details');
    await closeDetails(s);
    await s.driver.click(await s.driver.find('[data-testid="queue-summary"]'));
    expect((await serverStaff()).filter((m) => m.staffId === offline.id)).toHaveLength(1);
  });

  it('an import lists the row with an unknown role before sending, and keeps the leading 0', async () => {
    await click(s, `${SCREEN} button`, 'Bulk Upload');
    await s.waitFor('[data-testid="staff-import-file"]');
    await chooseFile(s, '[data-testid="staff-import-file"]', 'staff.xlsx', staffSheet(), XLSX_TYPE);
    await waitText(s, 'Row 3 (Tunde Bakare): "Bursar" is not a role of the school.');
    await waitText(s, 'Import 1 Staff');
    expect(await inPage<number>(s, 'return H.mutationQueue.getState().mutations.length;')).toBe(0);
    await s.screenshot('staff-6-import-preview');
    await axe(s, 'staff import dialog', 'document.querySelector(\'[role="dialog"]\')');
    await click(s, `${DIALOG} button`, 'Import 1 Staff');
    const cells = await detailCells(s);
    expect(cells.slice(4, 6)).toEqual(['Adaeze Nwosu', 'E2E/IMP/1']);
    await closeDetails(s);
    await waitText(s, '1 staff imported.');
    const imported = (await serverStaff()).find((m) => m.staffId === 'E2E/IMP/1');
    expect(imported).toMatchObject({ phoneNumber: '08031234567', staffType: 'head-master', gender: 'Female' });
    expect((await serverStaff()).some((m) => m.staffId === 'E2E/IMP/2')).toBe(false);
  });

  it('a profile, an edit, a status switch and a password reset reach the server', async () => {
    const name = `${online.first} ${online.last}`;
    await search(s, online.last);
    await onCard(s, name, 'View Full Profile');
    await waitText(s, 'Assigned Subjects:');
    await s.screenshot('staff-7-profile');
    await click(s, `${DIALOG} button`, 'Edit Member');
    await typeInto(s, 'Phone Number *', '08099990000');
    await s.screenshot('staff-8-edit-dialog');
    await click(s, `${DIALOG} button`, 'Save Changes');
    await dialogGone(s);
    await waitUntil('the edit on the server', async () =>
      (await serverStaff()).find((m) => m.staffId === online.id)?.phoneNumber === '08099990000' ? true : undefined,
    );

    await onCard(s, name, 'Toggle Active Status');
    await waitUntil('the switch on the server', async () =>
      (await serverStaff()).find((m) => m.staffId === online.id)?.status === 'inactive' ? true : undefined,
    );
    // The badge is capitalised by its style, which innerText follows.
    await waitText(s, 'Inactive');

    await onCard(s, name, 'Reset Password');
    const cells = await detailCells(s);
    expect(cells.slice(4, 6)).toEqual([name, online.email]);
    await s.screenshot('staff-9-reset-details');
    await closeDetails(s);
  });

  it("a principal is offered nothing on the director's account", async () => {
    const badge = await s.driver.find('button[aria-haspopup="menu"]');
    await s.driver.click(badge);
    await click(s, 'button, [role="menuitem"]', 'Sign Out');
    await signIn(s, PRINCIPAL);
    await waitText(s, 'Personnel');
    await search(s, 'director@');
    const directorName = await waitUntil('the director', () =>
      s.driver.execute<string | null>(
        `const c = document.querySelector('[data-testid="staff-card"]'); return c ? c.getAttribute('aria-label') : null;`,
      ),
    );
    expect(await cardButtons(s, directorName)).toEqual(['View Full Profile']);
    await onCard(s, directorName, 'View Full Profile');
    await waitText(s, 'Account Status:');
    const buttons = await s.driver.execute<string[]>(
      `return [...document.querySelector('[role="dialog"]').querySelectorAll('button')].map((b) => b.textContent.trim()).filter(Boolean);`,
    );
    expect(buttons).not.toContain('Reset Password');
    expect(buttons).not.toContain('Edit Member');
    await s.screenshot('staff-10-principal-director-profile');
    await click(s, `${DIALOG} button`, 'Close');
    // The principal still manages the other staff.
    await search(s, online.last);
    expect(await cardButtons(s, `${online.first} ${online.last}`)).toContain('Edit Staff Member');
  });
});
