// The students directory in the real program against the demo sandbox: the whole school listed,
// admissions online (with sign-in details) and offline (queued, replayed once), a 200-row class
// list imported, the roster exported, and a portal password reset. One program start for all.
import * as XLSX from '@e965/xlsx';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { control, DEMO, startSandbox, type RunningSandbox } from '../sandbox/harness';
import { axe } from './axe';
import { dialogOver, press, windows } from './desktop';
import { inPage, sleep, startSession, waitUntil, type Session } from './harness';
import { bodyText, choose, click, DIALOG, dialogGone, ENTER, optionStartingWith, waitText, chooseFile } from './screen';

import { classList, enroll, XLSX_TYPE, ledgerCreates, SCREEN, serverStudents } from './students';

const SIGN_IN = '[data-testid="sign-in-screen"]';

describe('students directory', () => {
  let sandbox: RunningSandbox;
  let s: Session;
  let profile = '';
  let downloads = '';
  const stamp = Date.now() % 1_000_000;
  const online = { first: 'Adaeze', last: 'Online', reg: `E2E/${stamp}/ON` };
  const offline = { first: 'Chioma', last: 'Offline', reg: `E2E/${stamp}/OFF` };

  beforeAll(async () => {
    sandbox = await startSandbox(['--seed', 'demo', '--faults']);
    profile = mkdtempSync(join(tmpdir(), 'zenlora-e2e-students-'));
    downloads = join(profile, 'Downloads');
    mkdirSync(join(profile, 'config'), { recursive: true });
    mkdirSync(downloads, { recursive: true });
    writeFileSync(join(profile, 'config', 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
    s = await startSession({ profile });
    await s.waitFor(SIGN_IN);
    await inPage(s, 'H.setApiBaseUrl(arguments[0]);', sandbox.base);
    const email = await s.driver.find('input[name="email"]');
    await s.driver.type(email, DEMO.director);
    await s.driver.type(await s.driver.find('input[name="password"]'), DEMO.password + ENTER);
    await s.waitFor('[data-testid="workspace-layout"]');
  });
  afterAll(async () => {
    await s?.stop();
    if (profile) rmSync(profile, { recursive: true, force: true });
    await sandbox?.stop();
  });

  it('lists the whole school of 600, more than one page of the list request', async () => {
    await click(s, 'nav[aria-label="Main"] button', 'Students');
    await s.waitFor(SCREEN);
    await waitText(s, '600 Total');
    await waitText(s, 'Showing 1 to 10 of 600 entries');
    await s.screenshot('students-1-directory');
    await axe(s, 'students directory');

    await s.driver.click(await s.driver.find('[data-testid="students-table"] tbody tr td'));
    await waitText(s, 'Student Profile');
    // The class reads as everywhere else: code and arm ("JSS2 A").
    expect(await bodyText(s)).toMatch(/Class Arm:\s*[A-Z]+\d* [A-Za-z]+\n/);
    await s.screenshot('students-2-profile');
    await click(s, `${DIALOG} button`, 'Close');
    await dialogGone(s);
  });

  it('fits the 1024x640 window: every row keeps its actions in view, with no sideways scrolling', async () => {
    await s.driver.setWindowRect({ width: 1024, height: 640 });
    await waitUntil('the narrow layout', async () => {
      const fit = await s.driver.execute<{ table: number; box: number; right: number; width: number } | null>(
        `const table = document.querySelector('[data-testid="students-table"]');
         const last = [...table.querySelectorAll('tbody tr td:last-child button')].pop();
         return last ? { table: table.scrollWidth, box: table.parentElement.clientWidth,
                         right: last.getBoundingClientRect().right, width: window.innerWidth } : null;`,
      );
      return (fit && fit.table <= fit.box && fit.right <= fit.width) || undefined;
    });
    await s.screenshot('students-13-1024x640');
    await s.driver.setWindowRect({ width: 1280, height: 840 });
  });

  it('admits a student online and shows the sign-in details once', async () => {
    await enroll(s, online);
    await s.screenshot('students-3-enroll');
    await axe(s, 'enrol dialog', 'document.querySelector(\'[role="dialog"]\')');
    await click(s, `${DIALOG} button`, 'Enroll Student');
    await waitText(s, 'New sign-in details');
    const table = await s.driver.execute<string[]>(
      `return [...document.querySelectorAll('[role="dialog"] th, [role="dialog"] td')].map((c) => c.textContent)`,
    );
    expect(table.slice(0, 4)).toEqual(['Name', 'Reg. number', 'Temporary password', 'Emailed']);
    expect(table.slice(4, 6)).toEqual([`${online.first} ${online.last}`, online.reg]);
    expect(table[6]).toMatch(/^\S{8,}$/);
    await s.screenshot('students-4-sign-in-details');
    await click(s, `${DIALOG} button`, 'Done');
    await dialogGone(s);
    await waitText(s, '601 Total');
  });

  it('admits another with the server stopped: queued, counted in the footer, and replayed once when it returns', async () => {
    expect((await control(sandbox, 'POST', '/down')).status).toBe(200);
    await enroll(s, offline);
    await click(s, `${DIALOG} button`, 'Enroll Student');
    // No e-mail address to send them to: the notice promises the footer's panel instead.
    await waitText(
      s,
      'Saved on this computer. The student is enrolled when you are back online; the sign-in details are then offered under "Changes made offline" in the status bar.',
    );
    await waitText(s, 'Waiting to sync: 1 change');
    await waitText(
      s,
      'Showing cached student records. Any new student registrations will automatically sync when connected.',
    );
    expect(await bodyText(s)).not.toContain('New sign-in details');
    await s.screenshot('students-5-offline-queued');
    const queued = await inPage<Array<{ localId: string; path: string }>>(
      s,
      'return H.mutationQueue.getState().mutations;',
    );
    expect(queued.map((m) => m.path)).toEqual(['/student/create']);

    expect((await control(sandbox, 'POST', '/up')).status).toBe(200);
    await s.driver.click(await s.driver.find('button[title^="Sync with"]'));
    await waitUntil(
      'the replay',
      async () => (await inPage<number>(s, 'return H.mutationQueue.getState().mutations.length;')) === 0 || undefined,
      30_000,
    );
    await waitText(s, 'All changes synced');
    await click(s, 'button', 'Refresh Directory', SCREEN);
    await waitText(s, '602 Total');

    const search = await s.driver.find(`${SCREEN} input[type="search"]`);
    await s.driver.type(search, `${offline.first} ${offline.last}`);
    await waitText(s, 'Showing 1 to 1 of 1 entries');
    // Select all and delete, as a user would (the driver's clear sends no input event).
    await s.driver.type(search, '\uE009a\uE000\uE003');
    await waitText(s, 'Showing 1 to 10 of 602 entries');
    // Escape empties a search box too, and the whole list comes back.
    await s.driver.type(search, offline.reg);
    await waitText(s, 'Showing 1 to 1 of 1 entries');
    await s.driver.type(search, '\uE00C');
    await waitText(s, 'Showing 1 to 10 of 602 entries');
    expect(await inPage<string>(s, `return document.querySelector('${SCREEN} input[type="search"]').value;`)).toBe('');

    const applied = (await ledgerCreates(sandbox)).filter((e) => e.idempotencyKey === queued[0].localId);
    expect(applied).toEqual([expect.objectContaining({ method: 'POST', status: 200 })]);
    expect((await serverStudents(sandbox)).filter((st) => st.registrationNumber === offline.reg)).toHaveLength(1);
  });

  it('imports a 200-row class list: classes resolved, every row admitted with its details', async () => {
    await click(s, 'button', 'Bulk Upload', SCREEN);
    await s.waitFor('[data-testid="bulk-upload-file"]');
    await chooseFile(s, '[data-testid="bulk-upload-file"]', 'class-list.xlsx', classList(200), XLSX_TYPE);
    await waitText(s, 'Import 200 Students');
    expect(await bodyText(s)).toContain('JSS1 A');
    await s.screenshot('students-6-bulk-preview');
    await click(s, `${DIALOG} button`, 'Import 200 Students');
    await waitText(s, '200 students admitted.');
    await waitText(s, 'New sign-in details');
    const logins = await s.driver.execute<string[]>(
      `return [...document.querySelectorAll('[role="dialog"] tbody tr')].map((r) => r.children[1].textContent);`,
    );
    expect(logins).toHaveLength(200);
    expect(logins).toContain('20269001');
    await click(s, `${DIALOG} button`, 'Done');
    await dialogGone(s);
    await waitText(s, '802 Total');
    const all = await serverStudents(sandbox);
    expect(all).toHaveLength(802);
    expect(all.filter((st) => st.firstName.startsWith('Import'))).toHaveLength(200);
  });

  it('exports the filtered roster as Zenlora_Students_Roster.xlsx with the Students sheet', async () => {
    const main = windows(s, '^Zenlora - School Management System$')[0];
    await click(s, 'button', 'Export XLSX', SCREEN);
    // The desktop's save dialog opens in the download folder with the file's name: save it there.
    const save = await dialogOver(s, '^Save File$', main);
    await s.screenshot('students-12-export-save-dialog');
    press(s, save, 'Return');
    const saved = join(downloads, 'Zenlora_Students_Roster.xlsx');
    await waitUntil('the saved roster', () => (existsSync(saved) && statSync(saved).size > 0) || undefined);
    // Written in one go by the host; give a moment in case the size is seen mid-write.
    await sleep(200);
    const book = XLSX.read(readFileSync(saved), { type: 'buffer' });
    expect(book.SheetNames).toEqual(['Students']);
    const rows = XLSX.utils.sheet_to_json<Record<string, string>>(book.Sheets.Students);
    expect(rows).toHaveLength(802);
    expect(Object.keys(rows[0])).toEqual([
      'Registration Number',
      'Full Name',
      'Gender',
      'Class',
      'Arm',
      'Section',
      'Status',
      'Guardian Name',
      'Guardian Phone',
    ]);
    expect(rows.find((r) => r['Registration Number'] === online.reg)).toEqual({
      'Registration Number': online.reg,
      'Full Name': `${online.first} ${online.last}`,
      Gender: 'female',
      Class: 'JSS2',
      Arm: 'B',
      Section: 'Junior Secondary School',
      Status: 'active',
      'Guardian Name': `Mrs. ${online.last}`,
      'Guardian Phone': '08031234567',
    });
    expect(rows.find((r) => r['Registration Number'] === '20269001')).toMatchObject({ Class: 'JSS1', Arm: 'A' });
  });

  it('resets a portal password online and shows the dialogs of edit, promotion and graduation', async () => {
    await s.driver.execute('window.confirm = () => true;');
    await click(s, `${SCREEN} tbody button`, 'Reset Portal Password');
    await waitText(s, 'New sign-in details');
    await s.screenshot('students-7-reset-password');
    await click(s, `${DIALOG} button`, 'Done');
    await dialogGone(s);

    for (const [open, shot] of [
      ['Edit Student', 'students-8-edit'],
      ['Promote / Demote', 'students-9-promote'],
      ['Graduate', 'students-10-graduate'],
      ['Bulk Upload', 'students-11-bulk-empty'],
    ] as const) {
      await click(s, open === 'Edit Student' ? `${SCREEN} tbody button` : `${SCREEN} button`, open);
      await s.waitFor(DIALOG);
      if (open === 'Promote / Demote')
        await choose(s, 'Current Class *', (await optionStartingWith(s, 'Current Class *', 'JSS1 A')) ?? 'JSS1 A');
      if (open === 'Graduate') await choose(s, 'Class', 'JSS1 A');
      await s.screenshot(shot);
      await s.driver.click(await s.driver.find(`${DIALOG} button[aria-label="Close"]`));
      await dialogGone(s);
    }
  });
});
