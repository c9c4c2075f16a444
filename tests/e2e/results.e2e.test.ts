// The assessment book in the real program against the demo sandbox: a teacher's score sheet typed,
// saved and reopened; a draft that outlives a closed tab and a restart; a save made offline and
// replayed; an import without an Exam column; a colleague's changes merged or shown as clashes and
// resolved both ways. Then an exam officer generates a class's results and prints its 40 report
// cards, each an A4 page with the school's logo.
import * as XLSX from '@e965/xlsx';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { call, control, DEMO, login, startSandbox, type RunningSandbox } from '../sandbox/harness';
import { axe } from './axe';
import { inPage, SHOTS_DIR, startSession, waitUntil, type Session } from './harness';
import { goldPixels, pdfWritten } from './pdf';
import { click, DIALOG, ENTER } from './screen';
import type { ElementRef } from './webdriver';

const SHEET = '[data-testid="score-sheet"]';
const RESULTS = '[data-testid="results-screen"]';
const WORKSPACE = '[data-testid="workspace-layout"]';
const SIGN_IN = '[data-testid="sign-in-screen"]';
const QUEUED = 'Saved on this computer. It will be sent when you are back online.';

const bodyText = (s: Session) => s.driver.execute<string>('return document.body.innerText');
const waitText = (s: Session, text: string, timeoutMs = 20_000) =>
  waitUntil(`the text "${text}"`, async () => (await bodyText(s)).includes(text) || undefined, timeoutMs);

async function signIn(s: Session, email: string) {
  await waitUntil(
    'sign-in or workspace',
    async () =>
      (await s.driver.execute<boolean>(`return !!document.querySelector('${SIGN_IN}, ${WORKSPACE}')`)) || undefined,
  );
  if (await s.driver.execute<boolean>(`return !!document.querySelector('${WORKSPACE}')`)) return;
  await s.driver.type(await s.driver.find('input[name="email"]'), email);
  await s.driver.type(await s.driver.find('input[name="password"]'), DEMO.password + ENTER);
  await s.waitFor(WORKSPACE);
}

/** Types a score into a table cell: emptied, then typed key by key. */
/** Whether a score sheet draft on this computer holds an exam score of arguments[0] (the sheet opened the database). */
const DRAFT_KEPT = `return new Promise((done) => {
  const open = indexedDB.open('zenlora-drafts');
  open.onerror = () => done(false);
  open.onsuccess = () => {
    try {
      const all = open.result.transaction('scoreSheets').objectStore('scoreSheets').getAll();
      all.onerror = () => done(false);
      all.onsuccess = () => {
        open.result.close();
        done(all.result.some((d) => Object.values(d.scores).some((x) => x.exam === arguments[0])));
      };
    } catch {
      open.result.close();
      done(false);
    }
  };
});`;
async function setCell(s: Session, label: string, value: string) {
  const el = await s.driver.find(`input[aria-label="${label}"]`);
  await s.driver.clear(el);
  await s.driver.type(el, value);
}
const cellValue = (s: Session, label: string) =>
  s.driver.execute<string>(`return document.querySelector('input[aria-label="' + arguments[0] + '"]').value`, label);

interface Sheet {
  students: Array<{ _id: string; firstName: string; middleName: string; lastName: string; registrationNumber: string }>;
  assignments: Array<{ studentId: { _id: string }; firstCA: number; secondCA: number; exam: number }>;
  subjectClass: { session: { session: string }; term: { term: string } };
  version: string;
}

describe('score sheets and report cards', () => {
  let sandbox: RunningSandbox;
  let s: Session;
  let profile = '';
  let teacher = '';
  let director = '';
  let sheetId = '';
  let names: string[] = [];
  const readSheet = async (token = teacher) =>
    (await call(sandbox.base, 'GET', `/result/get-assignment?subjectClass=${sheetId}`, { token })).body.data as Sheet;
  const scoreOf = async (i: number, field: 'firstCA' | 'secondCA' | 'exam') => {
    const sheet = await readSheet();
    return sheet.assignments.find((a) => a.studentId._id === sheet.students[i]._id)?.[field];
  };
  const label = (cell: string, i: number) => `${cell} of ${names[i]}`;
  const openSheet = async () => {
    await inPage(
      s,
      `H.desktopStore.getState().openTab('results', { title: 'Mathematics Sheet', params: { subjectClassId: arguments[0] } });`,
      sheetId,
    );
    await s.waitFor(SHEET);
    await waitText(s, names[0]);
    await click(s, `${SHEET} button`, 'Table');
    await s.waitFor('[data-testid="score-table"]');
  };
  const save = async () => click(s, `${SHEET} button`, 'Save Sheet');

  beforeAll(async () => {
    sandbox = await startSandbox(['--seed', 'demo', '--faults']);
    const t = await login(sandbox.base, DEMO.teacher);
    teacher = t.token;
    director = (await login(sandbox.base, DEMO.director)).token;
    const mine = (
      await call(sandbox.base, 'GET', `/subject-class/get?teacher=${t.staffMember._id}&limit=200`, { token: teacher })
    ).body.data.flatMap((g: { classes: unknown[] }) => g.classes) as Array<Record<string, any>>;
    // JSS2 A Mathematics of this term: tests only so far.
    sheetId = mine.find(
      (a) => a.class.code === 'JSS2' && a.class.subclass === 'A' && a.session.session === '2025/2026',
    )!._id as string;
    names = (await readSheet()).students.map((st) =>
      [st.firstName, st.middleName, st.lastName].filter(Boolean).join(' '),
    );
    profile = mkdtempSync(join(tmpdir(), 'zenlora-e2e-results-'));
    s = await startSession({ profile });
    await s.waitFor(SIGN_IN);
    await inPage(s, 'H.setApiBaseUrl(arguments[0]);', sandbox.base);
    await signIn(s, DEMO.teacher);
  });
  afterAll(async () => {
    await s?.stop();
    if (profile) rmSync(profile, { recursive: true, force: true });
    await sandbox?.stop();
  });

  it('types scores into the table, saves them, and sees them again on reopening', async () => {
    await openSheet();
    await s.screenshot('results-1-sheet-table');
    await axe(s, 'score sheet');
    await setCell(s, label('Exam (60)', 0), '45');
    await setCell(s, label('CA 1 (20)', 1), '12.5');
    await save();
    await waitText(s, 'Saved!');
    await s.screenshot('results-2-saved');
    expect(await scoreOf(0, 'exam')).toBe(45);
    expect(await scoreOf(1, 'firstCA')).toBe(12.5);

    await s.driver.click(await s.driver.find('button[aria-label="Close Mathematics Sheet"]'));
    await openSheet();
    expect(await cellValue(s, label('Exam (60)', 0))).toBe('45');
    expect(await cellValue(s, label('CA 1 (20)', 1))).toBe('12.5');
  });

  it('refuses a score out of range until it is mended', async () => {
    await setCell(s, label('Exam (60)', 3), '61');
    await save();
    await waitText(s, 'outside the allowed range');
    await s.screenshot('results-3-wrong-cell');
    expect(await scoreOf(3, 'exam')).toBe(0);
    await setCell(s, label('Exam (60)', 3), '31');
    await save();
    await waitText(s, 'Saved!');
    expect(await scoreOf(3, 'exam')).toBe(31);
  });

  it('keeps scores typed before a closed tab and a restart, and restores them with a notice', async () => {
    await setCell(s, label('Exam (60)', 2), '33');
    await s.waitFor('[role="tab"] [aria-label="Unsaved changes"]');
    await s.screenshot('results-4-unsaved-mark');
    // The draft's own transaction is done before the tab closes and the program stops.
    await waitUntil('the draft on disk', () => inPage<boolean>(s, DRAFT_KEPT, 33));
    await s.driver.click(await s.driver.find('button[aria-label="Close Mathematics Sheet"]'));
    await s.stop();
    s = await startSession({ profile });
    await signIn(s, DEMO.teacher);
    await openSheet();
    await waitText(s, 'were restored');
    expect(await cellValue(s, label('Exam (60)', 2))).toBe('33');
    await s.screenshot('results-5-draft-restored');
    expect(await scoreOf(2, 'exam')).toBe(0);
    await save();
    await waitText(s, 'Saved!');
    expect(await scoreOf(2, 'exam')).toBe(33);
  });

  it('saves with the server away: the notice, the values marked as waiting, then the replay', async () => {
    expect((await control(sandbox, 'POST', '/down')).status).toBe(200);
    await setCell(s, label('CA 2 (20)', 4), '17');
    await save();
    await waitText(s, QUEUED);
    await waitText(s, 'Waiting to sync');
    expect(await bodyText(s)).not.toContain('Saved!');
    await s.screenshot('results-6-queued');
    expect((await control(sandbox, 'POST', '/up')).status).toBe(200);
    await s.driver.click(await s.driver.find('button[title^="Sync with"]'));
    await waitUntil(
      'the replay',
      async () => (await inPage<number>(s, 'return H.mutationQueue.getState().mutations.length;')) === 0 || undefined,
      30_000,
    );
    expect(await scoreOf(4, 'secondCA')).toBe(17);
  });

  it('imports a file with no Exam column and keeps every exam', async () => {
    const before = await readSheet();
    const rows = before.students.map((st, i) => ({ 'Reg No': st.registrationNumber, '1st CA Test': 10 + (i % 10) }));
    rows.push({ 'Reg No': 'NOT/A/PUPIL', '1st CA Test': 5 });
    const book = XLSX.utils.book_new();
    XLSX.utils.book_append_sheet(book, XLSX.utils.json_to_sheet(rows), 'Score Sheet');
    const file = XLSX.write(book, { type: 'base64', bookType: 'xlsx' }) as string;
    await click(s, `${SHEET} button`, 'Import Excel');
    await s.waitFor(DIALOG);
    await inPage(
      s,
      `const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
       const input = document.querySelector('input[aria-label="Score sheet file"]');
       const dt = new DataTransfer();
       dt.items.add(new File([bytes], 'scores.xlsx'));
       input.files = dt.files;
       input.dispatchEvent(new Event('change', { bubbles: true }));`,
      file,
    );
    await waitText(s, `${before.students.length} rows matched a student.`);
    await waitText(s, 'NOT/A/PUPIL');
    await s.screenshot('results-7-import-report');
    await click(s, `${DIALOG} button`, 'Done');
    await save();
    await waitText(s, 'Saved!');
    const after = await readSheet();
    for (const a of before.assignments) {
      const now = after.assignments.find((x) => x.studentId._id === a.studentId._id)!;
      expect(now.exam).toBe(a.exam);
    }
    expect(await scoreOf(0, 'exam')).toBe(45);
    expect(await scoreOf(5, 'firstCA')).toBe(15);
  });

  it("merges a colleague's change to other students silently, and shows one to the same cell", async () => {
    const period = { session: '2025/2026', term: 'First Term' };
    const colleague = async (i: number, scores: Record<string, number>) => {
      const sheet = await readSheet(director);
      const r = await call(sandbox.base, 'POST', `/result/add-assignment/${sheetId}`, {
        token: director,
        body: { assignments: [{ registrationNumber: sheet.students[i].registrationNumber, ...period, ...scores }] },
      });
      expect(r.status).toBe(200);
    };
    // Another student: merged without a word.
    await colleague(6, { exam: 52 });
    await setCell(s, label('Exam (60)', 7), '41');
    await save();
    await waitText(s, 'Saved!');
    expect([await scoreOf(6, 'exam'), await scoreOf(7, 'exam')]).toEqual([52, 41]);

    // The same cell, twice: held and shown, then resolved each way.
    for (const [choice, expected] of [
      ['Apply mine', 44],
      ["Keep the server's", 50],
    ] as const) {
      await colleague(8, { exam: 50 });
      await setCell(s, label('Exam (60)', 8), '44');
      await save();
      await waitText(s, 'Colleagues changed some of the same scores');
      await waitText(s, 'attention');
      await s.driver.click(await s.driver.find('[data-testid="queue-summary"]'));
      await s.waitFor('[data-testid="clash-choice"]');
      await waitText(s, 'Now on the server');
      await s.screenshot(`results-8-clash-${expected}`);
      await click(s, '[data-testid="clash-choice"] button', choice);
      await waitUntil(
        'the clash settled',
        async () => (await inPage<number>(s, 'return H.mutationQueue.getState().mutations.length;')) === 0 || undefined,
        30_000,
      );
      expect(await scoreOf(8, 'exam')).toBe(expected);
      await s.driver.click(await s.driver.find('[data-testid="queue-summary"]'));
      // The sheet reads itself again once its save has gone.
      await waitUntil(
        'the sheet read again',
        async () => (await cellValue(s, label('Exam (60)', 8))) === String(expected) || undefined,
      );
      // The next round starts from a colleague's new change.
      await colleague(8, { exam: 10 });
      await s.driver.click(await s.driver.find('button[aria-label="Close Mathematics Sheet"]'));
      await openSheet();
    }
  });

  it('an exam officer generates a class of 40 and prints 40 A4 report cards, each with the logo', async () => {
    await s.stop();
    // Twenty more pupils in JSS1 A, with scores on every one of its sheets.
    const classes = (await call(sandbox.base, 'GET', '/class?limit=200', { token: director })).body.data.flatMap(
      (g: { classes: unknown[] }) => g.classes,
    ) as Array<{ _id: string; code: string; subclass: string }>;
    const jss1a = classes.find((c) => c.code === 'JSS1' && c.subclass === 'A')!;
    const allocs = (
      await call(sandbox.base, 'GET', `/subject-class/get?class=${jss1a._id}&limit=200`, { token: director })
    ).body.data
      .flatMap((g: { classes: unknown[] }) => g.classes)
      .filter((a: any) => a.session.session === '2025/2026') as Array<{ _id: string }>;
    const first = await call(sandbox.base, 'GET', `/result/get-assignment?subjectClass=${allocs[0]._id}`, {
      token: director,
    });
    const more = 40 - first.body.data.students.length;
    const admitted = await call(sandbox.base, 'POST', '/student/bulk-create', {
      token: director,
      body: {
        students: Array.from({ length: more }, (_, i) => ({
          firstName: `Pupil${i + 1}`,
          lastName: 'Forty',
          registrationNumber: `CHA/2025/F${String(i).padStart(3, '0')}`,
          class: jss1a._id,
        })),
      },
    });
    expect(admitted.status).toBe(200);
    for (const a of allocs) {
      const sheet = (
        await call(sandbox.base, 'GET', `/result/get-assignment?subjectClass=${a._id}`, { token: director })
      ).body.data as Sheet;
      expect(sheet.students).toHaveLength(40);
      const r = await call(sandbox.base, 'POST', `/result/add-assignment/${a._id}`, {
        token: director,
        body: {
          assignments: sheet.students
            .filter((st) => st.lastName === 'Forty')
            .map((st, i) => ({
              registrationNumber: st.registrationNumber,
              session: '2025/2026',
              term: 'First Term',
              firstCA: 10 + (i % 10),
              secondCA: 12,
              exam: 30 + i,
            })),
        },
      });
      expect(r.status).toBe(200);
    }

    const dir = mkdtempSync(join(tmpdir(), 'zenlora-e2e-cards-'));
    const pdf = join(dir, 'cards.pdf');
    s = await startSession({ env: { ZENLORA_TEST_PRINT_PDF: pdf } });
    try {
      await s.waitFor(SIGN_IN);
      await inPage(s, 'H.setApiBaseUrl(arguments[0]);', sandbox.base);
      await signIn(s, 'exams@crestwood.sch.ng');
      await inPage(s, `H.desktopStore.getState().openTab('results');`);
      await s.waitFor(RESULTS);
      await waitText(s, 'Results & Report Cards');
      await s.waitFor('[data-testid="results-table"]');
      await s.screenshot('results-9-list');
      await click(s, `${RESULTS} button`, 'Generate Result');
      await s.waitFor(DIALOG);
      const pick = async (labelText: string, option: string) => {
        const el = await waitUntil(`${labelText} ${option}`, () =>
          s.driver.execute<ElementRef | null>(
            `const label = [...document.querySelectorAll('[role="dialog"] label')].find((l) => l.firstElementChild && l.firstElementChild.textContent.trim() === arguments[0]);
             return label && [...label.querySelectorAll('option')].find((o) => o.textContent.trim() === arguments[1]) || null;`,
            labelText,
            option,
          ),
        );
        await s.driver.click(el);
      };
      await pick('Session', '2025/2026');
      await pick('Term', 'First Term, 2025/2026');
      await pick('Class', 'JSS1 A');
      await s.screenshot('results-10-generate');
      await click(s, `${DIALOG} button`, 'Generate');
      await waitText(s, 'Results and class positions generated.');
      await click(s, `${DIALOG} button`, 'Close');

      await click(s, `${RESULTS} button`, 'Class report cards');
      await waitText(s, '40 cards');
      await s.screenshot('results-11-class-picker');
      await click(s, `${DIALOG} button`, 'JSS1 A2025/2026 · 1st40 cards');
      await waitText(s, 'JSS1 A · 2025/2026 · 1st · 40 students');
      await s.screenshot('results-12-class-cards');
      await click(s, `${DIALOG} button`, 'Print all (40)');
      await waitUntil('the PDF', () => pdfWritten(pdf, 10_000) || undefined, 60_000);
      expect(execFileSync('pdfinfo', [pdf], { encoding: 'utf8' })).toMatch(/Pages:\s+40\n/);
      expect(execFileSync('pdfinfo', [pdf], { encoding: 'utf8' })).toMatch(
        /Page size:\s+595(\.\d+)? x 84[12](\.\d+)? pts \(A4\)/,
      );
      execFileSync('pdftoppm', ['-r', '72', pdf, join(dir, 'page')]);
      const pages = readdirSync(dir).filter((f) => f.startsWith('page') && f.endsWith('.ppm'));
      expect(pages).toHaveLength(40);
      mkdirSync(SHOTS_DIR, { recursive: true });
      execFileSync('pdftoppm', [
        '-png',
        '-r',
        '60',
        '-f',
        '1',
        '-l',
        '1',
        pdf,
        join(SHOTS_DIR, 'results-13-card-page'),
      ]);
      // The crest's gold is nowhere else on a card.
      for (const page of pages) expect(goldPixels(readFileSync(join(dir, page))), page).toBeGreaterThan(15);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
