// Money and stock in the real program against the demo sandbox, signed in as the bursar: the fee
// totals equal the sum of every payment in the sandbox's database, references verified (good,
// failed, unknown), a receipt printed with the school's crest in the PDF's pixels, a fee schedule
// created offline and replayed once, an expense rejected offline while a colleague approves it,
// the whole ledger printed, and the inventory's restock and issue. One program start for all.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { call, control, DEMO, login, startSandbox, type RunningSandbox } from '../sandbox/harness';
import { NOWHERE, pointAt } from '../chaos/programs';
import { axe } from './axe';
import { inPage, SHOTS_DIR, startSession, waitUntil, type Session } from './harness';
import { goldPixels, printedPdf } from './pdf';
import type { ElementRef } from './webdriver';

const BURSAR = 'bursar@crestwood.sch.ng';
const DIALOG = '[role="dialog"]';
const ENTER = '\uE007';

async function byText(s: Session, css: string, text: string, scope = 'body'): Promise<ElementRef> {
  return waitUntil(`${css} "${text}"`, () =>
    s.driver.execute<ElementRef | null>(
      `const [scope, css, text] = arguments;
       const root = document.querySelector(scope);
       return root ? [...root.querySelectorAll(css)].find((e) =>
         (e.textContent || '').trim() === text || e.getAttribute('aria-label') === text) || null : null;`,
      scope,
      css,
      text,
    ),
  );
}
const click = async (s: Session, css: string, text: string, scope?: string) =>
  s.driver.click(await byText(s, css, text, scope));

async function field(s: Session, label: string): Promise<ElementRef> {
  return waitUntil(`the field ${label}`, () =>
    s.driver.execute<ElementRef | null>(
      `const label = [...document.querySelectorAll('[role="dialog"] label')].find((l) => l.firstElementChild && l.firstElementChild.textContent.trim() === arguments[0]);
       return label ? label.querySelector('input, select, textarea') : null;`,
      label,
    ),
  );
}
async function typeInto(s: Session, label: string, text: string) {
  const el = await field(s, label);
  await s.driver.clear(el);
  await s.driver.type(el, text);
}
/** Sets a choice or a date field by value, as a person picking it would (React sees the change). */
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
/** Sets a field's text as typing would (WebDriver's clear alone does not tell React). */
const setSearch = (s: Session, el: ElementRef, value: string) =>
  s.driver.execute(
    `Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(arguments[0], arguments[1]);
     arguments[0].dispatchEvent(new Event('input', { bubbles: true }));`,
    el,
    value,
  );
const digits = (t: string) => t.replace(/\D/g, '');
const bodyText = (s: Session) => s.driver.execute<string>('return document.body.innerText');
const waitText = (s: Session, text: string, timeoutMs = 20_000) =>
  waitUntil(`the text "${text}"`, async () => (await bodyText(s)).includes(text) || undefined, timeoutMs);
const dialogGone = (s: Session) =>
  waitUntil(
    'the dialog to close',
    async () =>
      (await s.driver.execute<number>(`return document.querySelectorAll('${DIALOG}').length`)) === 0 || undefined,
  );
const testText = (s: Session, id: string) =>
  s.driver.execute<string>(`return document.querySelector('[data-testid="${id}"]')?.textContent ?? ''`);

const sql = (db: string, query: string) => execFileSync('sqlite3', [db, query], { encoding: 'utf8' }).trim();
const naira = (n: number) =>
  new Intl.NumberFormat('en-NG', { style: 'currency', currency: 'NGN', maximumFractionDigits: 0 }).format(n);

describe('fees, expenses and inventory', () => {
  let sandbox: RunningSandbox;
  let s: Session;
  const dir = mkdtempSync(join(tmpdir(), 'zenlora-e2e-finance-'));
  const db = join(dir, 'school.sqlite');
  const pdf = join(dir, 'print.pdf');
  let director = '';

  beforeAll(async () => {
    sandbox = await startSandbox(['--seed', 'demo', '--faults'], db);
    director = (await login(sandbox.base, DEMO.director)).token;
    s = await startSession({ env: { ZENLORA_TEST_PRINT_PDF: pdf } });
    await s.waitFor('[data-testid="sign-in-screen"]');
    await inPage(s, 'H.setApiBaseUrl(arguments[0]);', sandbox.base);
    await s.driver.type(await s.driver.find('input[name="email"]'), BURSAR);
    await s.driver.type(await s.driver.find('input[name="password"]'), DEMO.password + ENTER);
    await s.waitFor('[data-testid="workspace-layout"]');
  });
  afterAll(async () => {
    await s?.stop();
    await sandbox?.stop();
    rmSync(dir, { recursive: true, force: true });
  });

  it('shows the totals of every payment in the database, across more than one page', async () => {
    await click(s, 'nav[aria-label="Main"] button', 'School Fees');
    await s.waitFor('[data-testid="fees-screen"]');
    const count = Number(sql(db, "SELECT count(*) FROM docs WHERE coll = 'transactions'"));
    const revenue = Number(
      sql(
        db,
        "SELECT sum(json_extract(body, '$.amount')) FROM docs WHERE coll = 'transactions' AND json_extract(body, '$.status') = 'successful'",
      ),
    );
    expect(count).toBe(300);
    await waitText(s, `${count} Payments`);
    expect(await testText(s, 'fees-total-revenue')).toBe(naira(revenue));
    await waitText(s, `Showing 1 to 10 of ${count} entries`);
    await s.screenshot('finance-1-fees-transactions');
    await axe(s, 'fees screen');
  });

  it('verifies a good, a failed and an unknown reference', async () => {
    const verify = async (reference: string, heading: string, shot: string) => {
      await click(s, 'button', 'Verify Payment', '[data-testid="fees-screen"]');
      await typeInto(s, 'Paystack Transaction Reference *', reference);
      await click(s, `${DIALOG} button`, 'Verify Reference Status');
      await waitUntil('the result', async () =>
        (await testText(s, 'verify-result')).includes(heading) ? true : undefined,
      );
      const result = await testText(s, 'verify-result');
      await s.screenshot(shot);
      await click(s, `${DIALOG} button`, 'Close');
      await dialogGone(s);
      return result;
    };
    expect(await verify('PSK_DEMO_GOOD', 'Payment Verified Successfully', 'finance-2-verify-good')).toContain(
      'Payment verified successfully.',
    );
    expect(await verify('PSK_DEMO_FAILED', 'Verification Failed', 'finance-3-verify-failed')).toMatch(/abandoned/);
    expect(await verify('T123456789', 'Verification Failed', 'finance-4-verify-unknown')).toContain(
      'No payment with reference T123456789 was found.',
    );
    // The answer without `success` is no verification either.
    expect(await verify('PSK_DEMO_LEGACY', 'Verification Failed', 'finance-5-verify-no-status')).not.toContain(
      'Payment Verified Successfully',
    );
  });

  it('opens a receipt and prints it with the school’s crest drawn', async () => {
    const search = await s.driver.find('[data-testid="fees-screen"] input[type="search"]');
    await s.driver.type(search, 'PSK_DEMO_GOOD');
    await click(s, '[data-testid="transactions-table"] button', 'Receipt');
    await waitUntil('the server’s receipt', async () => {
      const receipt = await testText(s, 'fee-receipt');
      return receipt.includes('School Fees Receipt') && receipt.includes('Payment method') ? true : undefined;
    });
    await s.screenshot('finance-6-receipt');
    await click(s, `${DIALOG} button`, 'Print');
    const file = await printedPdf(pdf, join(dir, 'receipt.pdf'));
    execFileSync('pdftoppm', ['-r', '100', file, join(dir, 'receipt')]);
    const pages = readdirSync(dir).filter((f) => f.startsWith('receipt') && f.endsWith('.ppm'));
    expect(pages).toHaveLength(1);
    expect(goldPixels(readFileSync(join(dir, pages[0])))).toBeGreaterThan(30);
    expect(execFileSync('pdftotext', [file, '-'], { encoding: 'utf8' })).toContain('PSK_DEMO_GOOD');
    mkdirSync(SHOTS_DIR, { recursive: true });
    execFileSync('pdftoppm', ['-png', '-r', '60', '-singlefile', file, join(SHOTS_DIR, 'finance-7-receipt-print')]);
    await click(s, `${DIALOG} button`, 'Close');
    await dialogGone(s);
    await setSearch(s, search, '');
  });

  it('prints the whole filtered payment list from the tab bar', async () => {
    await click(s, 'button', 'Print Transactions');
    const file = await printedPdf(pdf, join(dir, 'transactions.pdf'));
    const text = execFileSync('pdftotext', [file, '-'], { encoding: 'utf8' });
    // Every reference of the 300, not the ten on screen.
    const refs = sql(db, "SELECT json_extract(body, '$.reference') FROM docs WHERE coll = 'transactions'").split('\n');
    for (const ref of refs) expect(text).toContain(ref);
  });

  it('creates a fee schedule offline and sees it replayed once', async () => {
    await click(s, 'button', 'Fee Billing Schedules (16)');
    await s.screenshot('finance-8-fees-schedules');
    expect((await control(sandbox, 'POST', '/down')).status).toBe(200);
    await click(s, 'button', 'Create Fee Schedule');
    await s.waitFor(DIALOG);
    await setValue(
      s,
      'Section Division *',
      sql(db, "SELECT id FROM docs WHERE coll = 'sections' ORDER BY seq LIMIT 1"),
    );
    const session = sql(
      db,
      "SELECT id FROM docs WHERE coll = 'sessions' AND json_extract(body, '$.session') = '2024/2025'",
    );
    await setValue(s, 'Session *', session);
    const term = sql(
      db,
      "SELECT id FROM docs WHERE coll = 'terms' AND json_extract(body, '$.session') = '2024/2025' AND json_extract(body, '$.term') = '1st'",
    );
    await setValue(s, 'Term *', term);
    await typeInto(s, 'Fee Amount (₦) *', '85000.50');
    await setValue(s, 'Opening Date *', '2024-09-09');
    await setValue(s, 'Due Date *', '2024-10-04');
    await click(s, `${DIALOG} button`, 'Save Schedule');
    await waitText(s, 'Fee amount must be in whole naira, without kobo.');
    await s.screenshot('finance-9-schedule-refused');
    await typeInto(s, 'Fee Amount (₦) *', '85000');
    await click(s, `${DIALOG} button`, 'Save Schedule');
    await waitText(s, 'Fee schedule saved on this computer. It will be created when you are back online.');
    await dialogGone(s);
    // The queued schedule shows in the list, marked as waiting.
    await waitUntil('the waiting schedule', async () =>
      (await testText(s, 'schedules-table')).includes('Waiting to sync') ? true : undefined,
    );
    await s.screenshot('finance-10-schedule-queued');

    expect((await control(sandbox, 'POST', '/up')).status).toBe(200);
    await s.driver.click(await s.driver.find('button[title^="Sync with"]'));
    await waitUntil(
      'the replay',
      async () => (await inPage<number>(s, 'return H.mutationQueue.getState().mutations.length;')) === 0 || undefined,
      30_000,
    );
    const creates = (
      (await control(sandbox, 'GET', '/ledger')).body.data as Array<{ path: string; status: number }>
    ).filter((e) => e.path.endsWith('/schoolfees/create'));
    expect(creates.map((e) => e.status)).toEqual([200]);
    expect(Number(sql(db, "SELECT count(*) FROM docs WHERE coll = 'schoolFees'"))).toBe(17);
  });

  it('an expense rejected offline while a colleague approves it is not applied over the approval', async () => {
    await click(s, 'nav[aria-label="Main"] button', 'Expenses');
    await s.waitFor('[data-testid="expenses-screen"]');
    const total = Number(sql(db, "SELECT sum(json_extract(body, '$.amountSpent')) FROM docs WHERE coll = 'expenses'"));
    await waitUntil('the ledger', async () => ((await testText(s, 'expenses-total')) !== '₦0' ? true : undefined));
    expect(digits(await testText(s, 'expenses-total'))).toBe(String(total));
    await s.screenshot('finance-11-expenses');
    await axe(s, 'expenses screen');

    await click(s, '[data-testid="expenses-screen"] button', 'Pending');
    await click(s, '[data-testid="expenses-table"] button', 'Details');
    await waitText(s, 'Approve Outflow');
    const reason = await s.driver.execute<string>(
      `return [...document.querySelectorAll('[role="dialog"] dd')][0].textContent`,
    );
    const id = sql(
      db,
      `SELECT id FROM docs WHERE coll = 'expenses' AND json_extract(body, '$.status') = 'pending' AND json_extract(body, '$.reason') = '${reason.replace(/'/g, "''")}' ORDER BY seq LIMIT 1`,
    );
    await s.screenshot('finance-12-expense-details');
    // This program alone is cut off, so the colleague's approval lands while it still cannot send
    // its rejection (with the server down for both, a replay could slip in before the approval).
    await pointAt(s, NOWHERE);
    await typeInto(s, 'Note (required to reject, optional to approve)', 'Not budgeted for this term.');
    await click(s, `${DIALOG} button`, 'Reject');
    await waitText(s, 'Decision saved on this computer. It will be sent when you are back online.');
    await dialogGone(s);

    // The colleague, on the other program, approves it while this one is offline.
    const approved = await call(sandbox.base, 'PATCH', `/expenses/approve/${id}`, { token: director, body: {} });
    expect(approved.status).toBe(200);
    await pointAt(s, sandbox.base);
    await s.driver.click(await s.driver.find('button[title^="Sync with"]'));
    await waitUntil(
      'the replay',
      async () =>
        (await inPage<number>(
          s,
          'return H.mutationQueue.getState().mutations.filter((m) => m.status !== "FAILED" && !m.clash).length;',
        )) === 0 || undefined,
      30_000,
    );
    expect(sql(db, `SELECT json_extract(body, '$.status') FROM docs WHERE coll = 'expenses' AND id = '${id}'`)).toBe(
      'approved',
    );
    // The rejection reached the server only after the approval, and met it as a 412.
    const decisions = async () =>
      ((await control(sandbox, 'GET', '/ledger')).body.data as Array<{ method: string; path: string; status: number }>)
        .filter((e) => e.method !== 'GET' && e.path.endsWith(`/${id}`))
        .map((e) => [e.path.replace(/^.*\/expenses\/(\w+)\/.*$/, '$1'), e.status]);
    expect(await decisions()).toEqual([
      ['approve', 200],
      ['reject', 412],
    ]);
    const held = await inPage<
      Array<{ path: string; clash?: { clashes: Array<{ field: string; yours: unknown; server: unknown }> } }>
    >(s, 'return H.mutationQueue.getState().mutations;');
    expect(held).toHaveLength(1);
    expect(held[0].path).toBe(`/expenses/reject/${id}`);
    expect(held[0].clash?.clashes).toEqual([
      expect.objectContaining({ field: 'status', yours: 'rejected', server: 'approved' }),
    ]);
    await s.driver.click(await s.driver.find('[data-testid="queue-summary"]'));
    await s.waitFor('[data-testid="clash-choice"]');
    const panel = await testText(s, 'clash-choice');
    expect(panel).toContain('Yours');
    expect(panel).toContain('Now on the server');
    await s.screenshot('finance-13-expense-clash');
    // Keeping the colleague's approval drops the rejection; nothing of it reaches the server.
    await click(s, '[data-testid="clash-choice"] button', "Keep the server's");
    await waitUntil(
      'the entry to go',
      async () => (await inPage<number>(s, 'return H.mutationQueue.getState().mutations.length;')) === 0 || undefined,
    );
    await s.driver.click(await s.driver.find('[data-testid="queue-summary"]'));
    expect(sql(db, `SELECT json_extract(body, '$.status') FROM docs WHERE coll = 'expenses' AND id = '${id}'`)).toBe(
      'approved',
    );
    expect(await decisions()).toHaveLength(2);
  });

  it('prints every row of the ledger', async () => {
    await click(s, '[data-testid="expenses-screen"] button', 'All');
    await click(s, 'button', 'Print Ledger');
    const file = await printedPdf(pdf, join(dir, 'ledger.pdf'));
    const text = execFileSync('pdftotext', [file, '-'], { encoding: 'utf8' });
    const rows = Number(sql(db, "SELECT count(*) FROM docs WHERE coll = 'expenses'"));
    expect(text.match(/Req by:/g)?.length).toBe(rows);
    expect(Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [file], { encoding: 'utf8' }))![1])).toBeGreaterThan(1);
    execFileSync('pdftoppm', [
      '-png',
      '-r',
      '50',
      '-f',
      '1',
      '-l',
      '1',
      '-singlefile',
      file,
      join(SHOTS_DIR, 'finance-14-ledger-print'),
    ]);
  });

  it('restocks and issues in the inventory, refusing more than is in stock', async () => {
    await click(s, 'nav[aria-label="Main"] button', 'Inventory');
    await s.waitFor('[data-testid="inventory-table"]');
    const value = Number(
      sql(
        db,
        "SELECT sum(json_extract(body, '$.quantity') * json_extract(body, '$.unitCost')) FROM docs WHERE coll = 'inventory'",
      ),
    );
    expect(digits(await testText(s, 'inventory-value'))).toBe(String(Math.round(value)));
    await s.screenshot('finance-15-inventory');
    await axe(s, 'inventory screen');

    const search = await s.driver.find('[data-testid="inventory-screen"] input[type="search"]');
    await s.driver.type(search, 'Footballs');
    await click(s, '[data-testid="inventory-table"] button', 'Issue');
    await typeInto(s, 'Quantity *', '15');
    await typeInto(s, 'Issued to *', 'Sports master');
    await click(s, `${DIALOG} button`, 'Save');
    await waitText(s, 'Only 14 units in stock.');
    await s.screenshot('finance-16-issue-refused');
    await typeInto(s, 'Quantity *', '4');
    await click(s, `${DIALOG} button`, 'Save');
    await waitText(s, 'Items issued.');
    await dialogGone(s);

    expect((await control(sandbox, 'POST', '/down')).status).toBe(200);
    await click(s, '[data-testid="inventory-table"] button', 'Restock');
    await waitText(s, 'the count shown may be out of date');
    await typeInto(s, 'Quantity *', '6');
    await s.screenshot('finance-17-restock-offline');
    await click(s, `${DIALOG} button`, 'Save');
    await waitText(s, 'Restock recorded on this computer. It will sync when you are back online.');
    expect((await control(sandbox, 'POST', '/up')).status).toBe(200);
    await s.driver.click(await s.driver.find('button[title^="Sync with"]'));
    await waitUntil('the stock', () =>
      sql(
        db,
        "SELECT json_extract(body, '$.quantity') FROM docs WHERE coll = 'inventory' AND json_extract(body, '$.itemName') = 'Footballs'",
      ) === '16'
        ? true
        : undefined,
    );
    await s.screenshot('finance-18-inventory-after');
  });
});
