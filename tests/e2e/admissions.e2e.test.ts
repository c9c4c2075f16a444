// Admissions in the real program against the demo sandbox, signed in as the director: a cycle
// opened (a fee in words and a close before the open refused first), the open cycle's 240
// applicants read whole with names from the public form shown as text, an approval made offline
// while a colleague declines the same applicant online held as a clash, and an offer letter
// printed to one A4 page with the school's crest. One program start for all.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { call, control, DEMO, login, startSandbox, type RunningSandbox } from '../sandbox/harness';
import { NOWHERE, pointAt } from '../chaos/programs';
import { axe } from './axe';
import { inPage, SHOTS_DIR, startSession, waitUntil, type Session } from './harness';
import { goldPixels, pdfPages, printedPdf } from './pdf';
import { bodyText, click, DIALOG, dialogGone, ENTER, field, typeInto, waitText } from './screen';

const SCREEN = '[data-testid="admissions-screen"]';
const sql = (db: string, query: string) => execFileSync('sqlite3', [db, query], { encoding: 'utf8' }).trim();
const testText = (s: Session, id: string) =>
  s.driver.execute<string>(`return document.querySelector('[data-testid="${id}"]')?.textContent ?? ''`);

/** Sets a date or choice as a person picking it would (React sees the change). */
async function setValue(s: Session, label: string, value: string) {
  const el = await field(s, label);
  await s.driver.execute(
    `const el = arguments[0];
     const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
     Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, arguments[1]);
     el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));`,
    el,
    value,
  );
}

/** Types into the applicants' search box as a person would. */
const search = async (s: Session, text: string) =>
  s.driver.execute(
    `const el = document.querySelector('${SCREEN} input[type="search"]');
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, arguments[0]);
     el.dispatchEvent(new Event('input', { bubbles: true }));`,
    text,
  );

const sync = async (s: Session) => s.driver.click(await s.driver.find('button[title^="Sync with"]'));

describe('applications and admissions', () => {
  let sandbox: RunningSandbox;
  let s: Session;
  const dir = mkdtempSync(join(tmpdir(), 'zenlora-e2e-admissions-'));
  const db = join(dir, 'school.sqlite');
  const pdf = join(dir, 'print.pdf');
  let openCycle = '';

  beforeAll(async () => {
    sandbox = await startSandbox(['--seed', 'demo', '--faults'], db);
    s = await startSession({ env: { ZENLORA_TEST_PRINT_PDF: pdf } });
    await s.waitFor('[data-testid="sign-in-screen"]');
    await inPage(s, 'H.setApiBaseUrl(arguments[0]);', sandbox.base);
    await s.driver.type(await s.driver.find('input[name="email"]'), DEMO.director);
    await s.driver.type(await s.driver.find('input[name="password"]'), DEMO.password + ENTER);
    await s.waitFor('[data-testid="workspace-layout"]');
    openCycle = sql(
      db,
      "SELECT id FROM docs WHERE coll = 'admissionCycles' AND json_extract(body, '$.status') = 'open' ORDER BY seq LIMIT 1",
    );
  });
  afterAll(async () => {
    await s?.stop();
    await sandbox?.stop();
    rmSync(dir, { recursive: true, force: true });
  });

  it('opens a cycle, refusing a fee in words and a close before the open', async () => {
    await click(s, 'nav[aria-label="Main"] button', 'Admissions');
    await s.waitFor('[data-testid="cycles-table"]');
    await waitText(s, 'Admission Cycles (2)');
    await s.screenshot('admissions-1-cycles');
    await axe(s, 'admissions cycles');

    await click(s, `${SCREEN} button`, 'New Admission Cycle');
    await s.waitFor(DIALOG);
    await typeInto(s, 'Cycle Title *', '2026/2027 First-Term Admissions');
    await typeInto(s, 'Description *', 'September intake for JSS1 and SS1.');
    await typeInto(s, 'Application Fee (₦)', 'ten thousand');
    await setValue(s, 'Portal Open Date *', '2026-06-01');
    await setValue(s, 'Portal Close Date *', '2026-08-31');
    await click(s, `${DIALOG} button`, 'Open Portal Cycle');
    await waitText(s, 'Application fee must be a number.');
    await s.screenshot('admissions-2-new-cycle-refused');
    await typeInto(s, 'Application Fee (₦)', '7,500');
    await setValue(s, 'Portal Close Date *', '2026-05-01');
    await click(s, `${DIALOG} button`, 'Open Portal Cycle');
    await waitText(s, 'The closing date cannot be before the opening date.');
    await setValue(s, 'Portal Close Date *', '2026-08-31');
    await click(s, `${DIALOG} button`, 'Open Portal Cycle');
    await dialogGone(s);
    await waitText(s, 'Admission Cycles (3)');
    expect(
      sql(
        db,
        "SELECT json_extract(body, '$.applicationFee') || ' ' || json_extract(body, '$.endDate') FROM docs WHERE coll = 'admissionCycles' AND json_extract(body, '$.title') = '2026/2027 First-Term Admissions'",
      ),
    ).toBe('7500 2026-08-31T00:00:00.000Z');
  });

  it("reads the open cycle's 240 applicants whole, names from the public form shown as text", async () => {
    const counted = Number(
      sql(
        db,
        `SELECT count(*) FROM docs WHERE coll = 'applicants' AND json_extract(body, '$.applicationId') = '${openCycle}'`,
      ),
    );
    expect(counted).toBe(240);
    const title = sql(db, `SELECT json_extract(body, '$.title') FROM docs WHERE id = '${openCycle}'`);
    const row = await waitUntil('the open cycle', () =>
      s.driver.execute<string | null>(
        `const tr = [...document.querySelectorAll('[data-testid="cycles-table"] tr')].find((r) => r.textContent.includes(arguments[0]));
         return tr ? tr.querySelector('[data-testid="cycle-applications"]').textContent : null;`,
        title,
      ),
    );
    expect(row).toBe('240 / 300');
    await s.driver.click(
      await s.driver.execute(
        `return [...document.querySelectorAll('[data-testid="cycles-table"] tr')].find((r) => r.textContent.includes(arguments[0])).querySelector('button');`,
        title,
      ),
    );
    await s.waitFor('[data-testid="applicants-table"]');
    await waitText(s, 'Candidates & Applicants (240)');
    await waitText(s, 'Showing 1 to 10 of 240 entries');
    const text = await bodyText(s);
    expect(text).toContain('<b>Chidinma</b> Okafor');
    // Nothing of the markup became an element: no bold text, no image with a handler in the list.
    expect(
      await s.driver.execute<number>(
        `return document.querySelectorAll('[data-testid="applicants-table"] b, [data-testid="applicants-table"] img').length`,
      ),
    ).toBe(0);
    await search(s, 'Ọlámídé');
    await waitText(s, 'Ọlámídé Adéwálé');
    await s.screenshot('admissions-3-applicants');
    await axe(s, 'admissions applicants');
    await search(s, '');
  });

  it('an approval made offline while a colleague declines online is held as a clash, not applied', async () => {
    const [id, tracking] = sql(
      db,
      `SELECT id || '|' || json_extract(body, '$.trackingId') FROM docs WHERE coll = 'applicants' AND json_extract(body, '$.applicationId') = '${openCycle}' AND json_extract(body, '$.applicationStatus') = 'submitted' ORDER BY seq LIMIT 1`,
    ).split('|');
    await search(s, tracking);
    await click(s, '[data-testid="applicants-table"] button', 'View Dossier');
    await s.waitFor('[data-testid="applicant-dossier"]');
    await s.screenshot('admissions-4-dossier');
    await axe(s, 'dossier');

    // This program alone is cut off, so the colleague's decline lands while it still cannot send
    // its approval (with the server down for both, a replay could slip in before the decline).
    await pointAt(s, NOWHERE);
    await click(s, `${DIALOG} button`, 'Approve Admission');
    await waitText(s, 'Decision saved on this computer. It will be sent when you are back online.');
    expect(await testText(s, 'applicant-dossier')).toContain('Accepted');
    expect(await testText(s, 'applicant-dossier')).toContain('Waiting to sync');
    await s.screenshot('admissions-5-approved-offline');
    await click(s, `${DIALOG} button`, 'Close');
    await dialogGone(s);

    // The colleague, on another computer, declines the same applicant while this one is offline.
    const principal = await login(sandbox.base, 'principal@crestwood.sch.ng');
    const declined = await call(sandbox.base, 'PATCH', `/admission/${id}/status`, {
      token: principal.token,
      body: { applicationStatus: 'rejected', reviewNotes: 'Birth certificate missing.' },
    });
    expect(declined.status).toBe(200);
    await pointAt(s, sandbox.base);
    await sync(s);
    await waitUntil(
      'the replay',
      async () =>
        (await inPage<number>(
          s,
          'return H.mutationQueue.getState().mutations.filter((m) => m.status !== "FAILED" && !m.clash).length;',
        )) === 0 || undefined,
      30_000,
    );
    expect(sql(db, `SELECT json_extract(body, '$.applicationStatus') FROM docs WHERE id = '${id}'`)).toBe('rejected');
    // The approval reached the server only after the decline, and met it as a 412.
    const decisions = async () =>
      ((await control(sandbox, 'GET', '/ledger')).body.data as Array<{ path: string; account: string; status: number }>)
        .filter((e) => e.path.endsWith(`/admission/${id}/status`))
        .map((e) => [e.account === principal.staffMember._id ? 'colleague' : 'this program', e.status]);
    expect(await decisions()).toEqual([
      ['colleague', 200],
      ['this program', 412],
    ]);
    const held = await inPage<
      Array<{ path: string; clash?: { clashes: Array<{ field: string; yours: unknown; server: unknown }> } }>
    >(s, 'return H.mutationQueue.getState().mutations;');
    expect(held).toHaveLength(1);
    expect(held[0].path).toBe(`/admission/${id}/status`);
    expect(held[0].clash?.clashes).toEqual(
      expect.arrayContaining([
        expect.objectContaining({ field: 'applicationStatus', yours: 'approved', server: 'rejected' }),
      ]),
    );
    await s.driver.click(await s.driver.find('[data-testid="queue-summary"]'));
    await s.waitFor('[data-testid="clash-choice"]');
    const panel = await testText(s, 'clash-choice');
    expect(panel).toContain('Yours');
    expect(panel).toContain('Now on the server');
    await s.screenshot('admissions-6-clash');
    // Keeping the colleague's decline drops the approval; nothing of it reaches the server.
    await click(s, '[data-testid="clash-choice"] button', "Keep the server's");
    await waitUntil(
      'the entry to go',
      async () => (await inPage<number>(s, 'return H.mutationQueue.getState().mutations.length;')) === 0 || undefined,
    );
    await s.driver.click(await s.driver.find('[data-testid="queue-summary"]'));
    expect(sql(db, `SELECT json_extract(body, '$.applicationStatus') FROM docs WHERE id = '${id}'`)).toBe('rejected');
    expect(await decisions()).toHaveLength(2);
    await search(s, '');
  });

  it('asks for the reason of a decline', async () => {
    await click(s, `${SCREEN} button`, 'Submitted');
    await click(s, '[data-testid="applicants-table"] button', 'View Dossier');
    await click(s, `${DIALOG} button`, 'Decline');
    await s.waitFor(DIALOG);
    await typeInto(s, 'Reason for rejection *', 'The class is full for this term.');
    await s.screenshot('admissions-7-decline');
    await axe(s, 'decline dialog');
    await click(s, `${DIALOG} button`, 'Cancel');
    await click(s, `${DIALOG} button`, 'Close');
    await dialogGone(s);
  });

  it('prints an offer letter on one A4 page with the school’s crest', async () => {
    await click(s, `${SCREEN} button`, 'Accepted');
    await click(s, '[data-testid="applicants-table"] button', 'Letter');
    await s.waitFor('[data-testid="offer-letter"]');
    const letter = await testText(s, 'offer-letter');
    expect(letter).toContain('Crestwood Heritage Academy');
    expect(letter).toContain('Provisional Admission Confirmed');
    await s.screenshot('admissions-8-letter');
    await axe(s, 'offer letter');
    await click(s, `${DIALOG} button`, 'Print Offer Slip');
    const file = await printedPdf(pdf, join(dir, 'letter.pdf'));
    const info = pdfPages(file);
    expect(info.pages).toBe(1);
    // A4 portrait: 210 × 297 mm.
    expect(Math.round(info.width)).toBe(595);
    expect(Math.round(info.height)).toBe(842);
    const ref = /Ref: (\S+)\/OFFER/.exec(letter)![1];
    expect(execFileSync('pdftotext', [file, '-'], { encoding: 'utf8' })).toContain(`${ref}/OFFER`);
    execFileSync('pdftoppm', ['-r', '100', file, join(dir, 'letter')]);
    const pages = readdirSync(dir).filter((f) => f.startsWith('letter') && f.endsWith('.ppm'));
    expect(pages).toHaveLength(1);
    expect(goldPixels(readFileSync(join(dir, pages[0])))).toBeGreaterThan(30);
    mkdirSync(SHOTS_DIR, { recursive: true });
    execFileSync('pdftoppm', ['-png', '-r', '60', '-singlefile', file, join(SHOTS_DIR, 'admissions-9-letter-print')]);
    await click(s, `${DIALOG} button`, 'Close');
    await dialogGone(s);
  });
});
