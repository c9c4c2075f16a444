// A dark desktop gets the dark set: the sign-in face, the dashboard, the students directory and the
// documents shown before they print, in the real program under a GTK setting that prefers dark, each
// passing axe (contrast included), while anything put in the print root keeps the light values.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DEMO, startSandbox, type RunningSandbox } from '../sandbox/harness';
import { axe } from './axe';
import { inPage, startSession, waitUntil, type Session } from './harness';
import { click, DIALOG } from './screen';

const SIGN_IN = '[data-testid="sign-in-screen"]';
const WORKSPACE = '[data-testid="workspace-layout"]';
const STUDENTS = '[data-testid="students-screen"]';

/** Background and text colour of a probe carrying `classes`, put under `parent` (a CSS selector). */
const probe = (s: Session, parent: string, classes: string) =>
  s.driver.execute<[string, string]>(
    `const parent = document.querySelector(arguments[0]);
     const el = document.createElement('div'); el.className = arguments[1]; parent.appendChild(el);
     const cs = getComputedStyle(el); const out = [cs.backgroundColor, cs.color]; el.remove(); return out;`,
    parent,
    classes,
  );

describe('the dark set', () => {
  let sandbox: RunningSandbox;
  let s: Session | undefined;
  let profile = '';

  beforeAll(async () => {
    sandbox = await startSandbox(['--seed', 'demo']);
    profile = mkdtempSync(join(tmpdir(), 'zenlora-e2e-dark-'));
    mkdirSync(join(profile, 'config', 'gtk-3.0'), { recursive: true });
    writeFileSync(
      join(profile, 'config', 'gtk-3.0', 'settings.ini'),
      '[Settings]\ngtk-application-prefer-dark-theme=1\n',
    );
  });
  afterAll(async () => {
    await s?.stop();
    rmSync(profile, { recursive: true, force: true });
    await sandbox?.stop();
  });

  it('darkens the sign-in face, the dashboard and the directory, each passing axe', async () => {
    s = await startSession({ profile });
    await s.waitFor(SIGN_IN);
    expect(await s.driver.execute(`return matchMedia('(prefers-color-scheme: dark)').matches`)).toBe(true);
    await inPage(s, 'H.setApiBaseUrl(arguments[0]);', sandbox.base);
    const [page] = await probe(s, '#root', 'bg-page');
    expect(page).toBe('rgb(14, 16, 34)');
    await s.screenshot('dark-sign-in');
    await axe(s, 'dark sign-in face');

    for (const [css, value] of [
      ['input[name="email"]', DEMO.director],
      ['input[name="password"]', `${DEMO.password}\uE007`],
    ]) {
      const input = await s.driver.find(css);
      await s.driver.clear(input);
      await s.driver.type(input, value);
    }
    await s.waitFor(WORKSPACE);
    await waitUntil('the dashboard figures', () =>
      inPage<boolean>(s!, 'return H.schoolStore.getState().dashboardOverview.summary.totalStudents > 0 || undefined;'),
    );
    await s.screenshot('dark-dashboard');
    await axe(s, 'dark dashboard');

    await inPage(s, `H.desktopStore.getState().openTab('students');`);
    await s.waitFor(`${STUDENTS} tbody tr`);
    await s.screenshot('dark-students');
    await axe(s, 'dark students directory');
  });

  it('keeps documents shown before they print readable: the offer letter and the fee receipt pass axe', async () => {
    await inPage(s!, `H.desktopStore.getState().openTab('admission');`);
    await click(s!, 'button', 'View Applicants');
    await s!.waitFor('[data-testid="applicants-table"]');
    await click(s!, 'button', 'Accepted');
    await click(s!, 'button', 'Letter');
    await s!.waitFor('[data-testid="offer-letter"]');
    await s!.screenshot('dark-offer-letter');
    await axe(s!, 'dark offer letter');
    await click(s!, `${DIALOG} button`, 'Close', DIALOG);

    await inPage(s!, `H.desktopStore.getState().openTab('schoolfees');`);
    await click(s!, '[data-testid="transactions-table"] button', 'Receipt');
    await waitUntil(
      'the receipt',
      async () =>
        (
          await s!.driver.execute<string>(
            `return document.querySelector('[data-testid="fee-receipt"]')?.textContent ?? ''`,
          )
        ).includes('School Fees Receipt') || undefined,
    );
    await s!.screenshot('dark-fee-receipt');
    await axe(s!, 'dark fee receipt');
    await click(s!, `${DIALOG} button`, 'Close', DIALOG);
  });

  it('keeps the print root light', async () => {
    const classes = 'bg-white text-ink border-line';
    const onScreen = await probe(s!, '#root', classes);
    await s!.driver.execute(
      `if (!document.getElementById('print-root')) { const r = document.createElement('div'); r.id = 'print-root'; r.dataset.probe = '1'; document.body.appendChild(r); }`,
    );
    const printed = await probe(s!, '#print-root', classes);
    await s!.driver.execute(`document.querySelector('#print-root[data-probe]')?.remove();`);
    expect(onScreen).toEqual(['rgb(24, 26, 51)', 'rgb(213, 216, 242)']);
    expect(printed).toEqual(['rgb(255, 255, 255)', 'rgb(48, 57, 114)']);
  });
});
