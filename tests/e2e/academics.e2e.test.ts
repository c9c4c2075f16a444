// The school's structure in the real program against the demo sandbox: the director creates a
// session with its three terms and activates one (the header follows; offline it waits and says
// so), creates JSS 1 with the arms Gold and Diamond by the bulk dialog, assigns a form master,
// imports subjects from a spreadsheet and allocates Mathematics to JSS 1 Diamond for a teacher; the
// teacher, signed in, finds it under "My Teaching Subjects" and opens its score sheet from there.
import * as XLSX from '@e965/xlsx';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { call, control, DEMO, login, startSandbox, type RunningSandbox } from '../sandbox/harness';
import { axe } from './axe';
import { inPage, startSession, waitUntil, type Session } from './harness';
import { bodyText, choose, chooseFile, click, DIALOG, dialogGone, ENTER, typeInto, waitText } from './screen';

const SIGN_IN = '[data-testid="sign-in-screen"]';
const WORKSPACE = '[data-testid="workspace-layout"]';
const PERIODS = '[data-testid="periods-screen"]';
const CLASSES = '[data-testid="classes-screen"]';
const SUBJECTS = '[data-testid="subjects-screen"]';

/** The period under the school's name in the header. */
const headerPeriod = (s: Session) =>
  s.driver.execute<string>(
    `const p = document.querySelector('[data-testid="header-school"]'); return (p && p.nextElementSibling && p.nextElementSibling.textContent) || '';`,
  );

async function signIn(s: Session, email: string) {
  await s.waitFor(SIGN_IN);
  // The face may offer the last address used: replace it.
  const field = await s.driver.find('input[name="email"]');
  await s.driver.clear(field);
  await s.driver.type(field, email);
  await s.driver.type(await s.driver.find('input[name="password"]'), DEMO.password + ENTER);
  await s.waitFor(WORKSPACE).catch(async (e: Error) => {
    await s.screenshot('academics-sign-in-failed');
    throw e;
  });
}

/** Types a date into a date field as its YYYY-MM-DD value, as the desktop's date control takes it. */
async function setDate(s: Session, label: string, day: string) {
  const ok = await s.driver.evaluate(
    `const label = [...document.querySelectorAll('[role="dialog"] label')].find((l) => l.firstElementChild.textContent.trim() === arguments[0]);
     const input = label.querySelector('input');
     const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
     set.call(input, arguments[1]);
     input.dispatchEvent(new Event('input', { bubbles: true }));`,
    label,
    day,
  );
  if (!ok.ok) throw new Error(`date ${label}: ${ok.error}`);
}

/** A curriculum as a school keeps it: "Name" for one row's title, a numeric code among them. */
function curriculum(): string {
  const rows = [
    { 'Subject Name': 'Robotics', 'Subject Code': 'ROB', Section: 'Junior Secondary School' },
    { Name: ' Creative Writing ', Code: 'CRW', Section: 'Junior Secondary School' },
    { 'Subject Name': 'French', 'Subject Code': 101, Section: 'Junior Secondary School' },
  ];
  const book = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(book, XLSX.utils.json_to_sheet(rows), 'Curriculum');
  return Buffer.from(XLSX.write(book, { type: 'array', bookType: 'xlsx' }) as ArrayBuffer).toString('base64');
}

describe('academic structure', () => {
  let sandbox: RunningSandbox;
  let s: Session;
  let token = '';
  const api = async (path: string) => (await call(sandbox.base, 'GET', path, { token })).body;

  beforeAll(async () => {
    sandbox = await startSandbox(['--seed', 'demo', '--faults']);
    token = (await login(sandbox.base, DEMO.director)).token;
    s = await startSession();
    await s.waitFor(SIGN_IN);
    await inPage(s, 'H.setApiBaseUrl(arguments[0]);', sandbox.base);
    await signIn(s, DEMO.director);
    await s.driver.execute('window.confirm = () => true;');
  });
  afterAll(async () => {
    await s?.stop();
    await sandbox?.stop();
  });

  it('creates a session with its three terms and activates one: the header follows the server', async () => {
    await click(s, 'nav[aria-label="Main"] button', 'Sessions');
    await s.waitFor(PERIODS);
    await waitText(s, 'Academic Sessions (2)');
    await s.screenshot('academics-01-sessions');
    await axe(s, 'academic sessions');

    await click(s, `${PERIODS} button`, 'Create Session');
    await s.waitFor(DIALOG);
    await typeInto(s, 'Session Title *', '2026/2027');
    await setDate(s, 'Start Date *', '2026-09-07');
    await setDate(s, 'End Date *', '2027-07-23');
    await s.screenshot('academics-02-create-session');
    await axe(s, 'create session dialog', `document.querySelector('${DIALOG}')`);
    await click(s, `${DIALOG} button`, 'Save Session');
    await dialogGone(s);
    await waitText(s, 'Academic Sessions (3)');
    expect(await bodyText(s)).toContain('2026-09-07');

    await click(s, `${PERIODS} button`, 'Academic Terms (6)');
    for (const [term, open, close] of [
      ['First Term', '2026-09-07', '2026-12-11'],
      ['Second Term', '2027-01-04', '2027-04-01'],
      ['Third Term', '2027-04-26', '2027-07-23'],
    ]) {
      await click(s, `${PERIODS} button`, 'Create Term');
      await s.waitFor(DIALOG);
      await choose(s, 'Term Name *', term);
      await choose(s, 'Academic Session *', '2026/2027');
      await setDate(s, 'Open / Resumption *', open);
      await setDate(s, 'Vacation Date *', close);
      if (term === 'First Term') await s.screenshot('academics-03-create-term');
      await click(s, `${DIALOG} button`, 'Save Term');
      await dialogGone(s);
    }
    await waitText(s, 'Academic Terms (9)');
    expect(await headerPeriod(s)).toBe('2025/2026 • First Term');

    // Make the second term of the new session the school's.
    const row = await waitUntil('the new second term', () =>
      s.driver.execute<boolean>(
        `const row = [...document.querySelectorAll('tbody tr')].find((r) => r.children[0].textContent === 'Second Term' && r.children[1].textContent === '2026/2027');
         const b = row && [...row.querySelectorAll('button')].find((x) => x.textContent.trim() === 'Make Active');
         if (b) b.click();
         return !!b || undefined;`,
      ),
    );
    expect(row).toBe(true);
    await waitUntil(
      'the header to follow',
      async () => (await headerPeriod(s)) === '2026/2027 • Second Term' || undefined,
    );
    await waitText(s, 'Active: 2026/2027 • Second Term');
    await s.screenshot('academics-04-terms-activated');
    const period = (await api('/staff/last-term-session')).data;
    expect(period).toMatchObject({ session: '2026/2027', term: 'Second Term' });
  });

  it('offline, an activation waits and says so; the header keeps the period until the server takes it', async () => {
    expect((await control(sandbox, 'POST', '/down')).status).toBe(200);
    await s.driver.execute(
      `const row = [...document.querySelectorAll('tbody tr')].find((r) => r.children[0].textContent === 'Third Term' && r.children[1].textContent === '2026/2027');
       [...row.querySelectorAll('button')].find((x) => x.textContent.trim() === 'Make Active').click();`,
    );
    await waitText(s, 'Activation of the Third Term of 2026/2027 saved on this computer.');
    await waitText(s, 'Waiting to sync');
    expect(await headerPeriod(s)).toBe('2026/2027 • Second Term');
    await s.screenshot('academics-05-activation-waiting');

    expect((await control(sandbox, 'POST', '/up')).status).toBe(200);
    await s.driver.click(await s.driver.find('button[title^="Sync with"]'));
    await waitUntil(
      'the header to follow the replay',
      async () => (await headerPeriod(s)) === '2026/2027 • Third Term' || undefined,
      30_000,
    );
    const active = (
      (await api('/term?limit=100')).terms as Array<{ status: string; term: string; session: string }>
    ).filter((t) => t.status === 'active');
    expect(active).toEqual([expect.objectContaining({ term: '3rd', session: '2026/2027' })]);

    await click(s, `${PERIODS} button`, 'School Sections (4)');
    await waitText(s, 'Integrated into timetable & result modules');
    await s.screenshot('academics-06-sections');
    await click(s, `${PERIODS} button`, 'Create Section');
    await s.waitFor(DIALOG);
    await s.screenshot('academics-07-create-section');
    await s.driver.click(await s.driver.find(`${DIALOG} button[aria-label="Close"]`));
    await dialogGone(s);
  });

  it('creates JSS 1 Gold and Diamond in one go and assigns Gold a form master', async () => {
    await click(s, 'nav[aria-label="Main"] button', 'Classes');
    await s.waitFor(CLASSES);
    await waitText(s, 'Form Master:');
    await s.screenshot('academics-08-classes');
    await axe(s, 'classes');

    await click(s, `${CLASSES} button`, 'Generate Bulk Arms');
    await s.waitFor(DIALOG);
    await typeInto(s, 'Target Class Level *', 'JSS 1');
    await typeInto(s, 'Arm / Subclass Names (Comma-separated) *', 'Gold, Diamond, gold ,,');
    await choose(s, 'Academic Section *', 'Junior Secondary School');
    await waitText(s, 'Creates 2 distinct arms automatically');
    await s.screenshot('academics-09-bulk-arms');
    await click(s, `${DIALOG} button`, 'Generate All Arms');
    await dialogGone(s);
    const arms = async () =>
      (
        (await api('/class?limit=200')).data as Array<{
          classes: Array<{ _id: string; code: string; subclass: string }>;
        }>
      )
        .flatMap((g) => g.classes)
        .filter((c) => c.code === 'JSS 1');
    await waitUntil('both arms on the server', async () => (await arms()).length === 2 || undefined);
    expect((await arms()).map((c) => c.subclass)).toEqual(['Gold', 'Diamond']);

    const search = await s.driver.find(`${CLASSES} input[type="search"]`);
    await s.driver.type(search, 'JSS 1 ');
    await s.driver.type(search, '\uE003');
    await waitUntil(
      'the two new cards',
      async () =>
        (await s.driver.execute<number>(`return document.querySelectorAll('[data-testid="class-card"]').length`)) >=
          2 || undefined,
    );
    await click(s, `${CLASSES} button`, 'Assign Form Master of JSS 1 Gold');
    await s.waitFor(DIALOG);
    const teacherOption = await s.driver.execute<string>(
      `const o = [...document.querySelectorAll('[role="dialog"] option')].find((x) => x.textContent.includes('(teacher@crestwood.sch.ng)'));
       return o ? o.textContent.trim() : '';`,
    );
    expect(teacherOption).not.toBe('');
    await choose(s, 'Designated Teacher *', teacherOption);
    await s.screenshot('academics-10-assign-form-master');
    await axe(s, 'form master dialog', `document.querySelector('${DIALOG}')`);
    await click(s, `${DIALOG} button`, 'Save Assignment');
    await dialogGone(s);
    // The card names the form master in full (first, other and surname).
    const [first, surname] = teacherOption.replace(/ \(.*\)$/, '').split(' ');
    await waitUntil('the form master on the Gold card', () =>
      s.driver.execute<boolean>(
        `const card = [...document.querySelectorAll('[data-testid="class-card"]')].find((c) => c.querySelector('h3').textContent === 'JSS 1 (Gold)');
         const name = card && card.querySelector('dd').textContent;
         return (!!name && name.startsWith(arguments[0]) && name.endsWith(arguments[1])) || undefined;`,
        first,
        surname,
      ),
    );
    const gold = (await arms()).find((c) => c.subclass === 'Gold')!;
    const history = (await api('/teacherClass/history')).data as Array<{ isCurrent: boolean; class: { _id: string } }>;
    expect(history.filter((h) => h.class._id === gold._id && h.isCurrent)).toHaveLength(1);
    await s.screenshot('academics-11-form-master-shown');

    await click(s, `${CLASSES} button`, 'Edit Class Arm JSS 1 Gold');
    await s.waitFor(DIALOG);
    await s.screenshot('academics-12-edit-arm');
    await s.driver.click(await s.driver.find(`${DIALOG} button[aria-label="Close"]`));
    await dialogGone(s);
    await click(s, `${CLASSES} button`, 'Add Class Arm');
    await s.waitFor(DIALOG);
    await s.screenshot('academics-13-add-arm');
    await s.driver.click(await s.driver.find(`${DIALOG} button[aria-label="Close"]`));
    await dialogGone(s);
  });

  it('imports subjects from a spreadsheet and allocates Mathematics to JSS 1 Diamond', async () => {
    await click(s, 'nav[aria-label="Main"] button', 'Subjects');
    await s.waitFor(SUBJECTS);
    await waitText(s, 'Showing 34 of 34 Subjects');
    await s.screenshot('academics-14-subjects');
    await axe(s, 'subjects');

    await click(s, `${SUBJECTS} button`, 'Bulk Upload');
    await s.waitFor('[data-testid="subjects-upload-file"]');
    await chooseFile(
      s,
      '[data-testid="subjects-upload-file"]',
      'curriculum.xlsx',
      curriculum(),
      'application/octet-stream',
    );
    await waitText(s, 'Import 3 Subjects');
    expect(await bodyText(s)).toContain('Creative Writing');
    await s.screenshot('academics-15-import-preview');
    await click(s, `${DIALOG} button`, 'Import 3 Subjects');
    await dialogGone(s);
    await waitText(s, 'Showing 37 of 37 Subjects');
    const subjects = (await api('/subject?limit=200')).data as Array<{ subjectName: string; subjectCode?: string }>;
    expect(subjects.filter((x) => ['Robotics', 'Creative Writing', 'French'].includes(x.subjectName))).toEqual([
      expect.objectContaining({ subjectName: 'Robotics', subjectCode: 'ROB' }),
      expect.objectContaining({ subjectName: 'Creative Writing', subjectCode: 'CRW' }),
      expect.objectContaining({ subjectName: 'French', subjectCode: '101' }),
    ]);

    await click(s, `${SUBJECTS} button`, 'Assign Subject');
    await s.waitFor(DIALOG);
    // Primary, junior and senior secondary each offer Mathematics (MTH), listed in section order:
    // the junior secondary one is the second.
    const picked = await s.driver.execute<boolean>(
      `const select = [...document.querySelectorAll('[role="dialog"] label')].find((l) => l.firstElementChild.textContent.trim() === 'Subject *').querySelector('select');
       const o = [...select.options].filter((x) => x.textContent === 'Mathematics (MTH)')[1];
       if (!o) return false;
       const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
       set.call(select, o.value);
       select.dispatchEvent(new Event('change', { bubbles: true }));
       return true;`,
    );
    expect(picked).toBe(true);
    await choose(s, 'Target Class Stream *', 'JSS 1 Diamond');
    await typeInto(s, "Assigned Teacher's Email *", DEMO.teacher);
    await s.screenshot('academics-16-allocate');
    await axe(s, 'allocation dialog', `document.querySelector('${DIALOG}')`);
    await click(s, `${DIALOG} button`, 'Confirm Allocation');
    await dialogGone(s);

    const mine = async () => {
      const me = (await login(sandbox.base, DEMO.teacher)).staffMember._id as string;
      const groups = (await api(`/subject-class/get?teacher=${me}&limit=200`)).data as Array<{ classes: any[] }>;
      return groups.flatMap((g) => g.classes).filter((a) => a.class.code === 'JSS 1');
    };
    await waitUntil('the allocation on the server', async () => (await mine()).length === 1 || undefined);
    expect((await mine())[0]).toMatchObject({
      class: { code: 'JSS 1', subclass: 'Diamond' },
      subject: { subjectName: 'Mathematics' },
      session: { session: '2026/2027' },
    });

    for (const [open, shot] of [
      ['Add Subject', 'academics-16a-add-subject'],
      ['Edit Numeracy', 'academics-16b-edit-subject'],
    ] as const) {
      await click(s, `${SUBJECTS} button`, open);
      await s.waitFor(DIALOG);
      await s.screenshot(shot);
      await s.driver.click(await s.driver.find(`${DIALOG} button[aria-label="Close"]`));
      await dialogGone(s);
    }

    await click(s, `${SUBJECTS} button`, await viewButton(s, 'Teacher Allocations'));
    await waitText(s, 'Allocated Subject Teachers');
    await s.screenshot('academics-17-allocations');
  });

  it('the teacher finds the allocation under My Teaching Subjects and opens its score sheet', async () => {
    await inPage(s, 'return H.authStore.getState().logout();');
    await signIn(s, DEMO.teacher);
    await inPage(s, `H.desktopStore.getState().openTab('subjects'); return true;`);
    await s.waitFor(SUBJECTS);
    // The count arrives with the teacher's own list, and the card with it.
    await waitUntil(
      "the teacher's own allocations",
      async () => (await viewButton(s, 'My Teaching Subjects')) !== 'My Teaching Subjects (0)' || undefined,
    );
    await click(s, `${SUBJECTS} button`, await viewButton(s, 'My Teaching Subjects'));
    await waitUntil(
      'the JSS 1 Diamond card',
      async () => (await bodyText(s)).includes('Class: JSS 1 Diamond') || undefined,
    );
    expect(await bodyText(s)).not.toContain('Add Subject');
    await s.screenshot('academics-18-my-teaching-subjects');
    await axe(s, 'my teaching subjects');

    await s.driver.execute(
      `const card = [...document.querySelectorAll('[data-testid="my-subject-card"]')].find((c) => c.textContent.includes('Class: JSS 1 Diamond'));
       [...card.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Open Score Sheet').click();`,
    );
    const tab = await waitUntil('the results tab', () =>
      inPage<{ id: string; title: string; params?: { subjectClassId?: string } } | null>(
        s,
        `const d = H.desktopStore.getState(); return d.activeTabId === 'results' ? d.openTabs.find((t) => t.id === 'results') : null;`,
      ),
    );
    const me = (await login(sandbox.base, DEMO.teacher)).staffMember._id as string;
    const allocation = ((await api(`/subject-class/get?teacher=${me}&limit=200`)).data as Array<{ classes: any[] }>)
      .flatMap((g) => g.classes)
      .find((a) => a.class.code === 'JSS 1');
    expect(tab).toMatchObject({ title: 'Mathematics Sheet', params: { subjectClassId: allocation._id } });
    // The results screen reads the allocation's sheet (JSS 1 Diamond has no students yet).
    await waitUntil('the score sheet', async () => {
      const text = await bodyText(s);
      return (
        (!text.includes('Loading score sheet') && !text.includes('Loading…') && text.includes('Mathematics')) ||
        undefined
      );
    });
    await s.screenshot('academics-19-score-sheet');
  });
});

async function viewButton(s: Session, prefix: string): Promise<string> {
  return waitUntil(`the ${prefix} view`, () =>
    s.driver.execute<string | null>(
      `const b = [...document.querySelectorAll('[aria-label="Curriculum views"] button')].find((x) => x.textContent.startsWith(arguments[0]));
       return b ? b.textContent.trim() : null;`,
      prefix,
    ),
  );
}
