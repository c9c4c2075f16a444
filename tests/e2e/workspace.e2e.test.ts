// The signed-in workspace in the real program against the sandbox: the director's dashboard with
// the sandbox's figures, tabs that survive a restart, the teacher's sidebar, the offline badge and
// banner coming and going with the server, keyboard and assistive-technology checks (axe-core in the
// real web view), and the desktop services: save dialog, clipboard, message dialogs and printing.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { call, control, DEMO, login, startSandbox, type RunningSandbox } from '../sandbox/harness';
import { axe } from './axe';
import { SHOTS_DIR, sleep, startSession, waitUntil, type Session } from './harness';
import { pdfWritten } from './pdf';

const WORKSPACE = '[data-testid="workspace-layout"]';
const SIGN_IN = '[data-testid="sign-in-screen"]';
const TEACHER_SIDEBAR = [
  'Dashboard',
  'Students',
  'Attendance',
  'Timetable',
  'Results & Exams',
  'Notifications',
  'Complaints Desk',
  'Settings',
];

async function inPage<T>(s: Session, body: string, ...args: unknown[]): Promise<T> {
  const r = await s.driver.evaluate<T>(`const H = window.__ZENLORA_AUTOMATION_HOOKS__;\n${body}`, ...args);
  if (!r.ok) throw new Error(`in the page: ${r.error}`);
  return r.value;
}

const text = (s: Session, css: string) =>
  s.driver.execute<string>('const e = document.querySelector(arguments[0]); return e ? e.textContent : null;', css);
const texts = (s: Session, css: string) =>
  s.driver.execute<string[]>(
    'return Array.from(document.querySelectorAll(arguments[0]), (e) => e.textContent.trim());',
    css,
  );
const click = async (s: Session, css: string) => s.driver.click(await s.driver.find(css));
const clickText = async (s: Session, label: string) => {
  const ok = await s.driver.execute<boolean>(
    `document.querySelectorAll('[data-e2e-target]').forEach((e) => e.removeAttribute('data-e2e-target'));
     const b = Array.from(document.querySelectorAll('button')).find((e) => e.textContent.trim() === arguments[0] || e.getAttribute('aria-label') === arguments[0]);
     if (b) b.setAttribute('data-e2e-target', '1'); return !!b;`,
    label,
  );
  if (!ok) throw new Error(`no button ${label}`);
  await click(s, '[data-e2e-target="1"]');
};

/** Signs in through the sign-in face, against the sandbox, ending with the Enter key. */
async function signIn(s: Session, sandbox: RunningSandbox, email: string) {
  await s.waitFor(SIGN_IN);
  await inPage(s, 'H.setApiBaseUrl(arguments[0]);', sandbox.base);
  for (const [css, value] of [
    ['input[name="email"]', email],
    ['input[name="password"]', `${DEMO.password}\uE007`],
  ]) {
    const input = await s.driver.find(css);
    await s.driver.clear(input);
    await s.driver.type(input, value);
  }
  await s.waitFor(WORKSPACE);
}

/** xdotool on the program's display. */
const xdo = (s: Session, ...args: string[]) =>
  execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: s.display }, encoding: 'utf8' }).trim();

/** Visible top-level windows whose title matches, as X ids. */
const windows = (s: Session, title: string) => {
  try {
    return xdo(s, 'search', '--onlyvisible', '--name', title).split('\n').filter(Boolean);
  } catch {
    return [];
  }
};

/** Waits for a window other than the main one titled like `title`; checks it belongs to the main window. */
async function dialogOver(s: Session, title: string, main: string) {
  const id = await waitUntil(`a "${title}" dialog`, () => windows(s, title).find((w) => w !== main), 15_000);
  const transient = execFileSync('xprop', ['-id', id, 'WM_TRANSIENT_FOR'], {
    env: { ...process.env, DISPLAY: s.display },
    encoding: 'utf8',
  });
  expect(Number.parseInt(transient.split('#')[1], 16)).toBe(Number(main));
  return id;
}

/** The whole X screen, native dialogs included (WebDriver only sees the page). */
const screenWithDialogs = (s: Session, name: string) =>
  execFileSync('import', ['-display', s.display, '-window', 'root', join(SHOTS_DIR, `${name}.png`)]);

const press = (s: Session, windowId: string, ...keys: string[]) => {
  xdo(s, 'windowfocus', '--sync', windowId);
  xdo(s, 'key', '--clearmodifiers', ...keys);
};

describe('workspace against the sandbox', () => {
  let sandbox: RunningSandbox;
  let s: Session | undefined;
  let profile = '';
  let downloads = '';

  beforeAll(async () => {
    sandbox = await startSandbox(['--seed', 'demo', '--faults']);
    profile = mkdtempSync(join(tmpdir(), 'zenlora-e2e-ws-'));
    downloads = join(profile, 'Downloads');
    mkdirSync(join(profile, 'config'), { recursive: true });
    mkdirSync(downloads, { recursive: true });
    writeFileSync(join(profile, 'config', 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
  });
  afterAll(async () => {
    await s?.stop();
    if (profile) rmSync(profile, { recursive: true, force: true });
    await sandbox?.stop();
  });

  it('the director sees the dashboard with the sandbox figures; sign-in face and dashboard pass axe', async () => {
    s = await startSession({ profile, keepProfile: true });
    await s.waitFor(SIGN_IN);
    await axe(s, 'sign-in face');
    await signIn(s, sandbox, DEMO.director);

    const { token } = await login(sandbox.base, DEMO.director);
    const overview = (await call(sandbox.base, 'GET', '/schools/dashboard/overview', { token })).body.data;
    await waitUntil(
      'the figures',
      async () =>
        (await text(s!, '[data-testid="summary-cards"]'))?.includes(
          overview.summary.totalStudents.toLocaleString('en-US'),
        ) || undefined,
    );
    expect(await text(s, '[data-testid="summary-cards"]')).toContain(
      `${overview.summary.activeStaffs.toLocaleString('en-US')} Active`,
    );
    const firstClasses = (overview.analytics.classDistribution as Array<{ classCode: string }>)
      .slice(0, 6)
      .map((c) => c.classCode);
    expect(await texts(s, '[data-testid="class-distribution"] li span.font-semibold')).toEqual(firstClasses);
    expect(await text(s, '[data-testid="online-banner"]')).toContain(
      'Live Sync Active: Connected to the school server',
    );
    // No server address on screen, in plain words or otherwise.
    expect(await text(s, '[data-testid="status-footer"]')).not.toContain(sandbox.base.replace('http://', ''));
    await s.screenshot('workspace-online-1280x840');
    await axe(s, 'dashboard');
  });

  it('the palette opens on Ctrl+K, filters, opens a tab, and passes axe', async () => {
    // Real key presses on the window, as the user makes them.
    press(s!, windows(s!, '^Zenlora - School Management System$')[0], 'ctrl+k');
    await s!.waitFor('[data-testid="command-palette"]');
    const input = await s!.driver.find('[data-testid="command-palette"] input');
    await s!.driver.type(input, 'stu');
    expect((await texts(s!, '[role="option"] .font-semibold')).slice(0, 2)).toEqual([
      'Students',
      'Quick Enroll New Student',
    ]);
    await s!.screenshot('palette');
    await axe(s!, 'command palette');
    press(s!, windows(s!, '^Zenlora - School Management System$')[0], 'Return');
    await waitUntil(
      'the palette to close',
      async () => (await text(s!, '[data-testid="command-palette"]')) === null || undefined,
    );
    expect(await texts(s!, '[role="tab"]')).toEqual(['School Dashboard', 'Students']);
  });

  it('opens and closes tabs from the sidebar; the sidebar collapses and expands', async () => {
    await click(s!, '[data-sidebar-item="classes"]');
    await click(s!, '[data-sidebar-item="staffs"]');
    expect(await texts(s!, '[role="tab"]')).toEqual(['School Dashboard', 'Students', 'Classes', 'Staff Directory']);
    await clickText(s!, 'Close Classes');
    expect(await texts(s!, '[role="tab"]')).toEqual(['School Dashboard', 'Students', 'Staff Directory']);
    expect(await text(s!, '[role="tab"][aria-selected="true"]')).toBe('Staff Directory');
    await s!.screenshot('sidebar-expanded');
    await clickText(s!, 'Collapse Sidebar');
    await s!.waitFor('[data-testid="sidebar"][data-expanded="false"]');
    await s!.screenshot('sidebar-collapsed');
  });

  it('with the server stopped shows the offline banner and badge and queues a write; they go when it returns', async () => {
    await click(s!, '[role="tab"][data-tab-id="dashboard"]');
    await control(sandbox, 'POST', '/down');
    await clickText(s!, 'Sync Now');
    await s!.waitFor('[data-testid="offline-banner"]');
    expect(await text(s!, '[data-testid="footer-connection"]')).toBe('Offline Mode');
    expect(await text(s!, '[data-testid="connection-badge"]')).toContain('Offline Mode');
    const queued = await inPage<{ pending: boolean }>(
      s!,
      `return H.mutationQueue.getState().run({ feature: 'general', operation: 'UPDATE', method: 'PUT', path: '/school-settings', payload: { motto: 'e2e' } }, H.apiClient);`,
    );
    expect(queued.pending).toBe(true);
    await waitUntil(
      'the queued badge',
      async () => (await text(s!, '[data-testid="offline-banner"]'))?.includes('1 Pending Action Queued') || undefined,
    );
    expect(await text(s!, '[data-testid="queue-summary"]')).toBe('Waiting to sync: 1 change');
    await s!.screenshot('workspace-offline');
    await click(s!, '[data-testid="queue-summary"]');
    await s!.waitFor('[data-testid="queue-panel"]');
    // Named in plain words: no verb, path or address.
    const panel = await text(s!, '[data-testid="queue-panel"]');
    expect(panel).toContain('A change to school records');
    expect(panel).not.toMatch(/PUT|\/school-settings|127\.0\.0\.1/);
    await s!.screenshot('offline-change-panel');
    await axe(s!, 'offline-change panel (open dialog)');
    await inPage(s!, `H.mutationQueue.getState().clearQueue();`);
    await clickText(s!, 'Close');

    await control(sandbox, 'POST', '/up');
    await clickText(s!, 'Sync Now');
    await s!.waitFor('[data-testid="online-banner"]');
    expect(await text(s!, '[data-testid="footer-connection"]')).toBe('Connected');
    expect(await text(s!, '[data-testid="connection-badge"]')).toContain('Connected');
  });

  it('looks right at the minimum window size', async () => {
    await clickText(s!, 'Expand Sidebar');
    await s!.driver.setWindowRect({ width: 1024, height: 640 });
    await sleep(300);
    await s!.screenshot('workspace-online-1024x640');
    await s!.driver.setWindowRect({ width: 1280, height: 840 });
  });

  it('copies sign-in details to the desktop clipboard and saves the CSV through the save dialog', async () => {
    const details = [
      { name: 'Adaeze "Ada" Obi', login: 'CRW/2025/001', temporaryPassword: 'Tmp-1a2b', emailSent: true },
      { name: 'Tunde Bello', login: 'CRW/2025/002', temporaryPassword: 'Tmp-3c4d', emailSent: false },
    ];
    await inPage(s!, 'H.showSignInDetails(arguments[0], "Reg. number");', details);
    await s!.waitFor('[role="dialog"]');
    await axe(s!, 'sign-in details dialog', "document.querySelector('[role=dialog]')");
    await clickText(s!, 'Copy');
    await waitUntil(
      '"Copied"',
      async () => (await texts(s!, '[role="dialog"] button')).includes('Copied') || undefined,
    );
    const clip = execFileSync('xclip', ['-o', '-selection', 'clipboard'], {
      env: { ...process.env, DISPLAY: s!.display },
      encoding: 'utf8',
    });
    expect(clip).toBe('Adaeze "Ada" Obi\tCRW/2025/001\tTmp-1a2b\nTunde Bello\tCRW/2025/002\tTmp-3c4d');

    const main = windows(s!, '^Zenlora - School Management System$')[0];
    await clickText(s!, 'Download CSV');
    const save = await dialogOver(s!, '^Save File$', main);
    screenWithDialogs(s!, 'save-dialog');
    // Accept the suggested name in the folder the dialog opened in.
    press(s!, save, 'Return');
    const saved = join(downloads, 'zenlora-sign-in-details.csv');
    await waitUntil('the saved file', () =>
      existsSync(saved) && readFileSync(saved, 'utf8').length > 0 ? true : undefined,
    );
    expect(readFileSync(saved, 'utf8')).toBe(
      '"Name","Reg. number","Temporary password","Emailed"\n"Adaeze ""Ada"" Obi","CRW/2025/001","Tmp-1a2b","yes"\n"Tunde Bello","CRW/2025/002","Tmp-3c4d","no"',
    );

    // Elsewhere, under a name the user types.
    const chosen = join(profile, 'chosen.csv');
    await clickText(s!, 'Download CSV');
    const again = await dialogOver(s!, '^Save File$', main);
    press(s!, again, 'ctrl+a');
    xdo(s!, 'type', '--delay', '5', chosen);
    press(s!, again, 'Return');
    await waitUntil('the chosen file', () =>
      existsSync(chosen) && readFileSync(chosen, 'utf8').length > 0 ? true : undefined,
    );
    expect(readFileSync(chosen)).toEqual(readFileSync(saved));
    await clickText(s!, 'Done');
    await waitUntil('the dialog to close', async () => (await text(s!, '[role="dialog"]')) === null || undefined);
  });

  it('confirm and alert are desktop dialogs over the window, and the answer reaches the page', async () => {
    const main = windows(s!, '^Zenlora - School Management System$')[0];
    const ask = async (key: string) => {
      await s!.driver.execute(
        `window.__answer = undefined; setTimeout(() => { window.__answer = window.confirm('Discard this change?'); }, 0);`,
      );
      const dialog = await dialogOver(s!, '^Zenlora - School Management System$', main);
      press(s!, dialog, key);
      return waitUntil('the answer', async () => {
        const a = await s!.driver.execute<boolean | null>(
          'return window.__answer === undefined ? null : window.__answer;',
        );
        return a === null ? undefined : { a };
      });
    };
    await s!.driver.execute(`setTimeout(() => { window.confirm('Discard this change?'); }, 0);`);
    const shown = await dialogOver(s!, '^Zenlora - School Management System$', main);
    screenWithDialogs(s!, 'confirm-dialog');
    press(s!, shown, 'Escape');
    expect(await ask('Escape')).toEqual({ a: false });
    expect(await ask('Return')).toEqual({ a: true });

    await s!.driver.execute(
      `window.__alerted = false; setTimeout(() => { window.alert('Record saved.'); window.__alerted = true; }, 0);`,
    );
    const dialog = await dialogOver(s!, '^Zenlora - School Management System$', main);
    press(s!, dialog, 'Return');
    await waitUntil(
      'the alert to close',
      async () => (await s!.driver.execute<boolean>('return window.__alerted;')) || undefined,
    );
  });

  it('a restart reopens the same tabs with the same one active', async () => {
    const before = await texts(s!, '[role="tab"]');
    await s!.stop();
    s = await startSession({ profile, keepProfile: true });
    // The session comes back from the keyring: straight into the workspace.
    await s.waitFor(WORKSPACE);
    expect(await texts(s, '[role="tab"]')).toEqual(before);
    expect(await text(s, '[role="tab"][aria-selected="true"]')).toBe('School Dashboard');
    await s.stop();
    s = undefined;
  });
});

describe('teacher, printing', () => {
  let sandbox: RunningSandbox;
  let s: Session | undefined;

  beforeAll(async () => {
    sandbox = await startSandbox(['--seed', 'demo']);
  });
  afterAll(async () => {
    await s?.stop();
    await sandbox?.stop();
  });

  it("the teacher sees only the teacher's sidebar; printDocument opens the system print dialog", async () => {
    s = await startSession();
    await s.waitFor(SIGN_IN);
    await signIn(s, sandbox, DEMO.teacher);
    // The labels, without the "Soon" mark of screens not in this version yet.
    expect(await texts(s, '[data-sidebar-item] .truncate')).toEqual(TEACHER_SIDEBAR);
    await s.screenshot('workspace-teacher');

    const main = windows(s, '^Zenlora - School Management System$')[0];
    await inPage(s, 'H.printText("Receipt 42");');
    const id = await waitUntil('the print dialog', () => windows(s!, '^Print$').find((w) => w !== main), 15_000);
    screenWithDialogs(s, 'print-dialog');
    press(s, id, 'Escape');
    await waitUntil(
      'the print root to go',
      async () => (await s!.driver.execute<boolean>("return !document.getElementById('print-root');")) || undefined,
    );
    await s.stop();
    s = undefined;
  });

  it('prints two report cards to exactly two A4 portrait pages without the application chrome', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'zenlora-e2e-pdf-'));
    const pdf = join(dir, 'cards.pdf');
    try {
      s = await startSession({ env: { ZENLORA_TEST_PRINT_PDF: pdf } });
      await s.waitFor(SIGN_IN);
      await signIn(s, sandbox, DEMO.director);
      const card = (name: string, reg: string) => ({
        resultId: reg,
        resultReference: `RES-${reg}`,
        studentInfo: { name, registrationNumber: reg },
        classInfo: { code: 'JSS1', subclass: 'A', totalStudents: 32 },
        session: { session: '2025/2026' },
        term: { term: '1st' },
        academicInfo: { average: 71.25, totalMarks: 570, position: 3, rankingMethod: 'position' },
        subjects: Array.from({ length: 9 }, (_, i) => ({
          subject: `Subject ${i + 1}`,
          firstCA: 15,
          secondCA: 14,
          exam: 45,
          total: 74,
          grade: 'B',
        })),
        teacherFeedback: 'Steady progress.',
      });
      await inPage(s, 'H.printReportCards(arguments[0], "Crestwood Heritage Academy");', [
        card('Adaeze Obi', 'CRW/1'),
        card('Tunde Bello', 'CRW/2'),
      ]);
      await waitUntil('the PDF', () => pdfWritten(pdf) || undefined, 20_000);
      const info = execFileSync('pdfinfo', [pdf], { encoding: 'utf8' });
      expect(info).toMatch(/Pages:\s+2\n/);
      expect(info).toMatch(/Page size:\s+59[56](\.\d+)? x 84[12](\.\d+)? pts \(A4\)/);
      const words = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' });
      const pages = words.split('\f').filter((p) => p.trim() !== '');
      expect(pages).toHaveLength(2);
      expect(pages[0]).toContain('Adaeze Obi');
      expect(pages[1]).toContain('Tunde Bello');
      for (const chrome of ['School Dashboard', 'Live Sync Active', 'Search students'])
        expect(words).not.toContain(chrome);
      execFileSync('pdftoppm', ['-png', '-r', '50', pdf, join(dir, 'page')]);
      await waitUntil(
        'the print root to go',
        async () => (await s!.driver.execute<boolean>("return !document.getElementById('print-root');")) || undefined,
      );
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it('draws naira amounts and Nigerian names (sample page)', async () => {
    await s!.driver.execute(`
      const page = document.createElement('div');
      page.id = 'font-sample';
      page.style.cssText = 'position:fixed;inset:0;z-index:9999;background:#fff;padding:40px;font-size:22px;line-height:1.8;color:#303972';
      page.innerHTML = ['Ṣadé Ọlábísí Àjàyí — ₦1,500,000', 'Ẹniọlá Ògúnṣọlá — ₦25,000', 'Chiọma Nwáńkwọ — ₦350,750', 'Ìfẹ́olúwa Adébáyọ̀ — ₦4,200']
        .map((t) => '<p>' + t + '</p>').join('') + '<p style="font-weight:700">Total: ₦1,879,950</p>';
      document.body.appendChild(page);`);
    await s!.screenshot('font-sample');
    const faces = await inPage<string[]>(
      s!,
      `return document.fonts.ready.then(() => Array.from(document.fonts).filter((f) => f.status === 'loaded').map((f) => f.family.replace(/"/g, '') + ' ' + f.weight + ' ' + f.unicodeRange.slice(0, 12)));`,
    );
    console.log('[fonts] loaded faces:', faces.join(' | '));
    // Poppins' latin-ext face is in use for the page's characters, and the letters and the naira
    // sign it lacks come from the bundled Noto Sans faces, not from whatever the system has.
    expect(faces.some((f) => /^Poppins .*U\+0?100-0?2BA/i.test(f))).toBe(true);
    expect(faces.some((f) => /^Noto Sans .*U\+0?100-0?2BA/i.test(f))).toBe(true);
    expect(faces.some((f) => /^Noto Sans .*U\+0?102-0?103/i.test(f))).toBe(true);
  });
});
