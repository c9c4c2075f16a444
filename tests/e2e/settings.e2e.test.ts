// The settings screen in the real program against the demo sandbox, signed in as the director: no
// save is possible while the settings are slow to load; three CAs reach the score sheet; a new
// grading scale and an uploaded logo reach the next printed report cards; a settlement account with
// a bank from the list; a program and a 20 MB picture refused before anything is sent. Screenshots of
// every tab and dialog.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { call, control, DEMO, login, startSandbox, type RunningSandbox } from '../sandbox/harness';
import { axe } from './axe';
import { inPage, startSession, waitUntil, type Session } from './harness';
import { choose, chooseFile, click, DIALOG, dialogGone, ENTER, typeInto, waitText } from './screen';
import { pdfPages, printedPdf } from './pdf';
import type { ElementRef } from './webdriver';

const SCREEN = '[data-testid="settings-screen"]';
const SHEET = '[data-testid="score-sheet"]';
const RESULTS = '[data-testid="results-screen"]';

// A solid green PNG: a real picture the upload checks take.
/** Pixels of the logo's pure green in a binary PPM page. */
function greenPixels(ppm: Buffer): number {
  // Header: P6, width, height, maximum, then one whitespace byte.
  let at = 0;
  for (let fields = 0; fields < 4; fields++) {
    while (/\s/.test(String.fromCharCode(ppm[at]))) at++;
    while (!/\s/.test(String.fromCharCode(ppm[at]))) at++;
  }
  at++;
  let n = 0;
  for (let i = at; i + 2 < ppm.length; i += 3) if (ppm[i] < 60 && ppm[i + 1] > 200 && ppm[i + 2] < 60) n++;
  return n;
}

function greenPng(size: number): Buffer {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf: Buffer) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type: string, data: Buffer) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, sum]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8; // bit depth
  header[9] = 2; // RGB
  const row = Buffer.concat([
    Buffer.from([0]),
    Buffer.concat(Array.from({ length: size }, () => Buffer.from([0, 255, 0]))),
  ]);
  const pixels = deflateSync(Buffer.concat(Array.from({ length: size }, () => row)));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', pixels),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

describe('school profile and settings', () => {
  let sandbox: RunningSandbox;
  let s: Session;
  let printDir: string;
  let director = '';
  const api = (method: string, path: string, body?: unknown) =>
    call(sandbox.base, method, path, { token: director, body });
  const uploads = async () =>
    ((await control(sandbox, 'GET', '/ledger')).body.data as { path: string }[]).filter((w) =>
      w.path.includes('/upload/single'),
    ).length;
  const tab = async (label: string) => {
    await click(s, `${SCREEN} [role="tab"]`, label);
    await waitUntil(`the tab ${label}`, () =>
      s.driver.execute<boolean>(
        `return [...document.querySelectorAll('${SCREEN} [role="tab"]')].some((t) => t.textContent.trim().startsWith(arguments[0]) && t.getAttribute('aria-selected') === 'true') || undefined`,
        label,
      ),
    );
  };
  const disabled = (text: string) =>
    s.driver.execute<boolean | null>(
      `const b = [...document.querySelectorAll('${SCREEN} button')].find((e) => e.textContent.trim() === arguments[0] || e.getAttribute('aria-label') === arguments[0]);
       return b ? b.disabled : null;`,
      text,
    );
  /** The control labelled `label` on the screen (not in a dialog). */
  const control_ = (label: string) =>
    waitUntil(`the control ${label}`, () =>
      s.driver.execute<ElementRef | null>(
        `const l = [...document.querySelectorAll('${SCREEN} label')].find((l) => l.firstElementChild && l.firstElementChild.textContent.trim() === arguments[0]);
         return (l && l.querySelector('input, select, textarea')) || document.querySelector('${SCREEN} [aria-label="' + arguments[0] + '"]');`,
        label,
      ),
    );
  // Sets a text field as typing would (React reads the input event).
  const setValue = async (label: string, value: string) => {
    const el = await control_(label);
    await s.driver.execute(
      `const [el, value] = arguments;
       el.scrollIntoView({ block: 'center' });
       const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
       Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
       el.dispatchEvent(new Event('input', { bubbles: true }));`,
      el,
      value,
    );
  };
  const pick = async (label: string, value: string) => {
    await control_(label);
    await s.driver.execute(
      `const l = [...document.querySelectorAll('${SCREEN} label')].find((l) => l.firstElementChild && l.firstElementChild.textContent.trim() === arguments[0]);
       const sel = l.querySelector('select');
       const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
       set.call(sel, arguments[1]);
       sel.dispatchEvent(new Event('change', { bubbles: true }));`,
      label,
      value,
    );
  };

  beforeAll(async () => {
    sandbox = await startSandbox(['--seed', 'demo', '--faults']);
    director = (await login(sandbox.base, DEMO.director)).token;
    printDir = mkdtempSync(join(tmpdir(), 'zenlora-e2e-settings-print-'));
    s = await startSession({ env: { ZENLORA_TEST_PRINT_PDF: join(printDir, 'cards.pdf') } });
    await s.waitFor('[data-testid="sign-in-screen"]');
    await inPage(s, 'H.setApiBaseUrl(arguments[0]);', sandbox.base);
    await s.driver.type(await s.driver.find('input[name="email"]'), DEMO.director);
    await s.driver.type(await s.driver.find('input[name="password"]'), DEMO.password + ENTER);
    await s.waitFor('[data-testid="workspace-layout"]');
  });
  afterAll(async () => {
    await s?.stop();
    await sandbox?.stop();
    if (printDir) rmSync(printDir, { recursive: true, force: true });
  });

  it('offers no save while the settings are slow to load, then takes three CAs to the score sheet', async () => {
    await control(sandbox, 'POST', '/delay', { count: -1, ms: 6000, prefix: '/school-settings', method: 'GET' });
    await inPage(s, `H.desktopStore.getState().openTab('settings');`);
    await s.waitFor(SCREEN);
    await waitText(s, 'Click the camera icon to update your profile picture');
    await s.screenshot('settings-01-profile');
    await axe(s, 'the settings profile tab');
    await tab('Grading & Ranking');
    await waitText(s, 'They can be saved once they have loaded.');
    for (const b of ['Save grading scale', 'Use standard scale', 'Edit Settings']) expect(await disabled(b)).toBe(true);
    await s.screenshot('settings-02-grading-loading');
    const before = (await control(sandbox, 'GET', '/ledger')).body.data.length as number;
    await control(sandbox, 'POST', '/clear');
    await s.driver.click(await s.driver.find(`${SCREEN} button[aria-label="Edit Settings"]`)).catch(() => undefined);
    await waitUntil(
      'the settings to load',
      async () => (await disabled('Save grading scale')) === false || undefined,
      20_000,
    );
    expect((await control(sandbox, 'GET', '/ledger')).body.data.length).toBe(before);

    await s.driver.click(await s.driver.find(`${SCREEN} button[aria-label="Edit Settings"]`));
    await pick('Number of CA *', '3');
    await s.screenshot('settings-03-grading-edit');
    await axe(s, 'the grading tab');
    await click(s, `${SCREEN} button`, 'Save Settings');
    await waitText(s, 'School settings updated successfully');
    expect((await api('GET', '/school-settings')).body.data).toMatchObject({ noOfCa: 3, gradeBands: null });

    const me = (await api('GET', '/staff/me')).body.data;
    const allocs = (await api('GET', `/subject-class/get?limit=500`)).body.data.flatMap(
      (g: { classes: unknown[] }) => g.classes,
    ) as any[];
    const alloc = allocs.find(
      (a) => a.class.code === 'JSS2' && a.class.subclass === 'A' && a.session.session === '2025/2026',
    );
    expect(me._id).toBeTruthy();
    await inPage(
      s,
      `H.desktopStore.getState().openTab('results', { title: 'Sheet', params: { subjectClassId: arguments[0] } });`,
      alloc._id,
    );
    await s.waitFor(SHEET);
    await click(s, `${SHEET} button`, 'Table');
    await s.waitFor('[data-testid="score-table"]');
    await waitUntil('a third CA column', () =>
      s.driver.execute<boolean>(`return !!document.querySelector('input[aria-label^="CA 3 (20) of "]') || undefined`),
    );
    await s.screenshot('settings-04-sheet-three-cas');
  });

  it('takes a new grading scale and an uploaded logo to the next report cards', async () => {
    await inPage(s, `H.desktopStore.getState().openTab('settings');`);
    await s.waitFor(SCREEN);
    await tab('School Info');
    await waitUntil(
      'the school form',
      async () => (await disabled('Update School Information')) === false || undefined,
    );
    await s.screenshot('settings-05-school-info');
    await axe(s, 'the school information tab');
    // Another state empties the area; the areas are the new state's.
    await pick('State', 'Federal Capital Territory');
    await pick('LGA', 'Bwari');
    await setValue('Motto', 'Learning for Life');
    await click(s, `${SCREEN} button`, 'Update School Information');
    await waitText(s, 'School information updated successfully');
    expect((await api('GET', '/schools/director/school')).body.data).toMatchObject({
      state: 'Federal Capital Territory',
      lga: 'Bwari',
      motto: 'Learning for Life',
    });

    await chooseFile(s, '[data-testid="logo-file"]', 'crest.png', greenPng(96).toString('base64'), 'image/png');
    await waitText(s, 'crest.png');
    await click(s, `${SCREEN} button`, 'Save Logo');
    await waitText(s, 'School logo updated successfully');
    const logo = (await api('GET', '/schools/director/school')).body.data.logo as string;
    expect(logo).toMatch(/^http:\/\/127\.0\.0\.1:\d+\/api\/v1\/uploads\/[0-9a-f]{24}\.png$/);
    await waitUntil('the new logo shown', () =>
      s.driver.execute<boolean>(
        `return !!document.querySelector('img[alt="Current Logo"][src="' + arguments[0] + '"]') || undefined`,
        logo,
      ),
    );
    await s.screenshot('settings-06-logo');

    await tab('Grading & Ranking');
    await waitUntil('the scale', async () => (await disabled('Save grading scale')) === false || undefined);
    await setValue('Grade of row 1', 'A1');
    await setValue('Remark of row 1', 'Distinction');
    await setValue('From score of row 2', '55');
    await click(s, `${SCREEN} button`, 'Save grading scale');
    await waitText(s, 'Grading scale saved');
    const bands = (await api('GET', '/school-settings')).body.data.gradeBands;
    expect(bands.slice(0, 2)).toEqual([
      { grade: 'A1', minScore: 70, remark: 'Distinction' },
      { grade: 'B', minScore: 55, remark: 'Very Good' },
    ]);
    expect((await api('GET', '/school-settings')).body.data.noOfCa).toBe(3);

    // Generated after the changes, the cards carry the new scale and logo.
    const classes = (await api('GET', '/class?limit=200')).body.data.flatMap(
      (g: { classes: unknown[] }) => g.classes,
    ) as any[];
    const jss1a = classes.find((c) => c.code === 'JSS1' && c.subclass === 'A');
    const period = (await api('GET', '/staff/last-term-session')).body.data;
    const made = await api('POST', '/result/generate-result', {
      session: period.sessionId,
      term: period.termId,
      classId: jss1a._id,
    });
    expect(made.status).toBe(200);
    const groups = (await api('GET', `/result/results?class=${jss1a._id}&term=${period.termId}&limit=500`)).body
      .data as any[];
    const list: any[] = groups.flatMap((g) => g.classes).flatMap((c) => c.results);
    expect(list.length).toBeGreaterThan(0);
    const lines = list.flatMap((r) => r.subjects as { total: number; grade: string }[]);
    expect(lines.some((l) => l.grade === 'A1')).toBe(true);
    for (const l of lines) if (l.total >= 55 && l.total < 60) expect(l.grade).toBe('B');
    expect(list[0].schoolInfo.schoolLogo).toBe(logo);

    // The results tab still holds the score sheet: opened afresh as the results list.
    await inPage(s, `H.desktopStore.getState().closeTab('results'); H.desktopStore.getState().openTab('results');`);
    await s.waitFor(RESULTS);
    await s.waitFor('[data-testid="results-table"]');
    await click(s, `${RESULTS} button`, 'Class report cards');
    const cardsButton = await waitUntil('the JSS1 A cards', () =>
      s.driver.execute<ElementRef | null>(
        `return [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent.trim().startsWith('JSS1 A2025/2026')) || null;`,
      ),
    );
    await s.driver.click(cardsButton);
    await waitText(s, 'Print all (');
    await s.screenshot('settings-07-class-cards');
    // The cards the print host lays out: the uploaded logo and the new grades.
    expect(
      await s.driver.execute<boolean>(
        `return !!document.querySelector('[role="dialog"] img[src="' + arguments[0] + '"]')`,
        logo,
      ),
    ).toBe(true);
    expect(await s.driver.execute<string>(`return document.querySelector('[role="dialog"]').innerText`)).toContain(
      'A1',
    );
    // And printed: every card on its A4 page, the uploaded logo (pure green, a colour nothing else on
    // a card uses) on the first.
    const printAll = await s.driver.execute<string>(
      `return [...document.querySelectorAll('[role="dialog"] button')].map((b) => b.textContent.trim()).find((t) => t.startsWith('Print all (')) || ''`,
    );
    await click(s, `${DIALOG} button`, printAll);
    const pdf = await printedPdf(join(printDir, 'cards.pdf'), join(printDir, 'printed.pdf'));
    const printed = pdfPages(pdf);
    expect(printed.pages).toBe(Number(/\((\d+)\)/.exec(printAll)?.[1]));
    expect([Math.round(printed.width), Math.round(printed.height)]).toEqual([595, 842]);
    execFileSync('pdftoppm', ['-r', '72', '-f', '1', '-l', '1', pdf, join(printDir, 'page')]);
    const page = readdirSync(printDir).find((f) => f.startsWith('page') && f.endsWith('.ppm'));
    expect(greenPixels(readFileSync(join(printDir, page!)))).toBeGreaterThan(100);
    await click(s, `${DIALOG} button`, 'Close').catch(() => undefined);
  });

  it('refuses a program and a 20 MB picture before sending them', async () => {
    await inPage(s, `H.desktopStore.getState().openTab('settings');`);
    await s.waitFor(SCREEN);
    await tab('School Info');
    await waitUntil(
      'the school form',
      async () => (await disabled('Update School Information')) === false || undefined,
    );
    const sent = await uploads();
    await chooseFile(
      s,
      '[data-testid="logo-file"]',
      'setup.exe',
      Buffer.from('MZ\x90\x00program').toString('base64'),
      'application/octet-stream',
    );
    await click(s, `${SCREEN} button`, 'Save Logo');
    await waitText(s, '"setup.exe" cannot be uploaded: only PNG, JPEG or WebP files are allowed.');
    await s.screenshot('settings-09-refused-exe');
    await s.driver.execute(
      `const input = document.querySelector('[data-testid="logo-file"]');
       const bytes = new Uint8Array(20 * 1024 * 1024);
       bytes.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
       const dt = new DataTransfer();
       dt.items.add(new File([bytes], 'huge.png', { type: 'image/png' }));
       input.files = dt.files;
       input.dispatchEvent(new Event('change', { bubbles: true }));`,
    );
    await waitText(s, 'huge.png');
    await click(s, `${SCREEN} button`, 'Save Logo');
    await waitText(s, '"huge.png" is 20 MB; files of at most 5 MB can be uploaded.');
    await tab('Profile');
    await chooseFile(
      s,
      '[data-testid="avatar-file"]',
      'me.exe',
      Buffer.from('MZ').toString('base64'),
      'application/octet-stream',
    );
    await waitText(s, '"me.exe" cannot be uploaded: only PNG, JPEG or WebP files are allowed.');
    expect(await uploads()).toBe(sent);
  });

  it('adds a settlement account with a bank from the list, and shows the other tabs and dialogs', async () => {
    await tab('Bank Details');
    await waitText(s, 'CRESTWOOD HERITAGE ACADEMY');
    await s.screenshot('settings-09-bank');
    await click(s, `${SCREEN} button`, 'Add Bank Details');
    await s.waitFor(DIALOG);
    await choose(s, 'Bank Name *', 'Zenith Bank');
    await typeInto(s, 'Account Number (10 Digits) *', '101234567');
    await typeInto(s, 'Beneficiary Account Name *', 'CRESTWOOD HERITAGE ACADEMY FEES');
    await click(s, `${DIALOG} button`, 'Add Account');
    await waitText(s, 'The account number must be exactly 10 digits');
    await typeInto(s, 'Account Number (10 Digits) *', '1012345678');
    await s.screenshot('settings-10-bank-dialog');
    await axe(s, 'the bank dialog', `document.querySelector('${DIALOG}')`);
    await click(s, `${DIALOG} button`, 'Add Account');
    await dialogGone(s);
    await waitText(s, 'Bank details saved successfully');
    const accounts = (await api('GET', '/school-bank-details')).body.data as any[];
    expect(accounts.find((a) => a.accountNumber === '1012345678')).toMatchObject({
      bankName: 'Zenith Bank',
      bankCode: '057',
    });

    await tab('Exam Settings');
    await waitText(s, 'Showing 1-');
    await s.screenshot('settings-11-exams');
    await axe(s, 'the exam settings tab');
    await click(s, `${SCREEN} button`, 'Edit dates');
    await s.waitFor(DIALOG);
    await s.screenshot('settings-12-edit-dates');
    await click(s, `${DIALOG} button`, 'Cancel');
    await dialogGone(s);
    await click(s, `${SCREEN} button`, 'Create Exam Settings');
    await s.waitFor(DIALOG);
    await waitText(s, 'CA Portal Opening & Closing');
    await s.screenshot('settings-13-create-exams');
    await click(s, `${DIALOG} button`, 'Cancel');
    await dialogGone(s);
    const closeCa = await waitUntil('a Close CA or Open CA button', () =>
      s.driver.execute<ElementRef | null>(
        `return [...document.querySelectorAll('${SCREEN} button')].find((b) => /^(Open|Close) CA$/.test(b.textContent.trim())) || null;`,
      ),
    );
    await s.driver.click(closeCa);
    await waitText(s, 'CA Portal is now ');

    await tab('App Updates');
    await waitText(s, 'Zenlora Desktop Client');
    await waitText(s, 'v1.1.0');
    await s.screenshot('settings-14-updates');
    await axe(s, 'the updates tab');
  });
});
