// The timetable in the real program against the demo sandbox: a teacher builds a class's week for
// a term that has none yet, a period that overlaps another of its day is refused in the dialog, the
// week is saved (the server holds exactly those periods) and printed: one landscape A4 page,
// checked in the test build's PDF.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { call, DEMO, login, startSandbox, type RunningSandbox } from '../sandbox/harness';
import { inPage, SHOTS_DIR, startSession, waitUntil, type Session } from './harness';
import { printedPdf, pdfPages } from './pdf';
import { choose, click, DIALOG, dialogGone, ENTER, waitText } from './screen';

const SCREEN = '[data-testid="timetable-screen"]';

/** Sets a control found by its label (in the dialog, else on the screen) as the desktop's own control would. */
const setByLabel = (s: Session, label: string, value: string, optionText = false) =>
  s.driver.evaluate(
    `const [label, value, byText] = arguments;
     const scope = document.querySelector('[role="dialog"]') || document.querySelector('${SCREEN}');
     const l = [...scope.querySelectorAll('label')].find((x) => x.firstElementChild && x.firstElementChild.textContent.trim() === label);
     const el = l.querySelector('input, select');
     const v = byText ? [...el.options].find((o) => o.textContent.trim() === value).value : value;
     const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
     Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, v);
     el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));`,
    label,
    value,
    optionText,
  );

describe('building, saving and printing a week', () => {
  let sandbox: RunningSandbox;
  let s: Session;
  const dir = mkdtempSync(join(tmpdir(), 'zenlora-e2e-timetable-'));
  const pdf = join(dir, 'week.pdf');
  let week: () => Promise<any>;

  beforeAll(async () => {
    sandbox = await startSandbox(['--seed', 'demo']);
    const token = (await login(sandbox.base, DEMO.director)).token;
    const get = async (path: string) => (await call(sandbox.base, 'GET', path, { token })).body;
    const session = (await get('/session?limit=100')).sessions.find((x: any) => x.session === '2025/2026');
    const term = (await get('/term?limit=100')).terms.find((t: any) => t.session === '2025/2026' && t.term === '2nd');
    const cls = ((await get('/class?limit=200')).data as any[])
      .flatMap((g) => g.classes)
      .find((c) => c.code === 'JSS2' && c.subclass === 'B');
    week = async () =>
      (await get(`/timetable/get?session=${session._id}&term=${term._id}&class=${cls._id}&section=${cls.section._id}`))
        .data;
    s = await startSession({ env: { ZENLORA_TEST_PRINT_PDF: pdf } });
    await s.waitFor('[data-testid="sign-in-screen"]');
    await inPage(s, 'H.setApiBaseUrl(arguments[0]);', sandbox.base);
    await s.driver.type(await s.driver.find('input[name="email"]'), DEMO.teacher);
    await s.driver.type(await s.driver.find('input[name="password"]'), DEMO.password + ENTER);
    await s.waitFor('[data-testid="workspace-layout"]');
  });
  afterAll(async () => {
    await s?.stop();
    await sandbox?.stop();
    rmSync(dir, { recursive: true, force: true });
  });

  it('a teacher builds a week, an overlap is refused, the week is saved and printed on one landscape page', async () => {
    await click(s, 'nav[aria-label="Main"] button', 'Timetable');
    await s.waitFor(SCREEN);
    // The demo week of the current term, for the first section's first class.
    await waitText(s, '8 Periods');
    await s.screenshot('timetable-01-demo-week');

    await setByLabel(s, 'Section:', 'Junior Secondary School', true);
    await setByLabel(s, 'Class Arm:', 'JSS2 B', true);
    await waitText(s, '8 Periods');
    await setByLabel(s, 'Term:', 'Second Term, 2025/2026', true);
    await waitText(s, 'No periods allocated for Monday');

    const addPeriod = async (day: string, subject: string, start: string, end: string) => {
      await click(s, `${SCREEN} button`, 'Add Period Slot');
      await s.waitFor(DIALOG);
      await setByLabel(s, 'Day of Week *', day);
      await choose(s, 'Subject *', subject);
      await setByLabel(s, 'Start Time', start);
      await setByLabel(s, 'End Time', end);
    };
    const addToGrid = () => click(s, `${DIALOG} button`, 'Add to Grid');

    await addPeriod('Monday', 'Mathematics', '08:00', '08:45');
    await s.screenshot('timetable-02-add-period-dialog');
    await addToGrid();
    await dialogGone(s);
    await addPeriod('Monday', 'English Language', '08:45', '09:30');
    await addToGrid();
    await dialogGone(s);
    await addPeriod('Tuesday', 'Basic Science', '10:00', '10:40');
    await addToGrid();
    await dialogGone(s);

    await addPeriod('Monday', 'Social Studies', '09:00', '09:40');
    await addToGrid();
    await waitText(
      s,
      'This period overlaps English Language (08:45 - 09:30) on Monday. Periods of a day cannot overlap.',
    );
    await s.screenshot('timetable-03-overlap-refused');
    await setByLabel(s, 'Start Time', '10:30');
    await setByLabel(s, 'End Time', '10:00');
    await addToGrid();
    await waitText(s, 'The period must end after it starts');
    await click(s, `${DIALOG} button`, 'Cancel');
    await dialogGone(s);
    await waitText(s, '2 Periods');

    await click(s, `${SCREEN} button`, 'Save Timetable');
    await waitText(s, 'Saved!');
    const saved = await waitUntil('the saved week', async () => {
      const list = await week();
      return list.length === 1 ? list[0] : undefined;
    });
    expect(
      saved.timeSlots.map((p: any) => `${p.dayOfWeek} ${p.startTime}-${p.endTime} ${p.subject.subjectName}`).sort(),
    ).toEqual([
      'Monday 08:00-08:45 Mathematics',
      'Monday 08:45-09:30 English Language',
      'Tuesday 10:00-10:40 Basic Science',
    ]);
    await s.screenshot('timetable-04-saved');

    await click(s, `${SCREEN} button`, 'Print Schedule');
    const printed = await printedPdf(pdf, join(dir, 'week-printed.pdf'));
    const pages = pdfPages(printed);
    expect(pages.pages).toBe(1);
    // A4 landscape: 842 x 595 points.
    expect(Math.round(pages.width)).toBe(842);
    expect(Math.round(pages.height)).toBe(595);
    // The font's spacing splits words in the extracted text: compared without blanks.
    const text = execFileSync('pdftotext', [printed, '-'], { encoding: 'utf8' }).replace(/\s+/g, '');
    expect(text).toContain('JSS2BTimetable');
    expect(text).toContain('SecondTerm,2025/2026');
    expect(text).toContain('BasicScience10:00-10:40');
    // The week alone: none of the screen's buttons or choices.
    expect(text).not.toMatch(/SaveTimetable|ClassArm:/);
    mkdirSync(SHOTS_DIR, { recursive: true });
    execFileSync('pdftoppm', ['-png', '-r', '60', '-singlefile', printed, join(SHOTS_DIR, 'timetable-05-printed')]);
  });
});
