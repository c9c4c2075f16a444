// Conflict-safe edits in the real program: an edit that could not reach the server meets a
// colleague's newer change when it is replayed. Another field: merged without a word. The same
// field: held, shown in the footer's panel with both values, and resolved both ways.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { call, control, DEMO, login, startSandbox, type RunningSandbox } from '../sandbox/harness';
import { NOWHERE, pointAt } from '../chaos/programs';
import { inPage, startSession, waitUntil, type Session } from './harness';
import type { ElementRef } from './webdriver';

const ENTER = '\uE007';
const SUMMARY = '[data-testid="queue-summary"]';

interface Student {
  _id: string;
  firstName: string;
  middleName?: string;
  lastName: string;
  updatedAt: string;
}

describe('an offline edit meets a colleague', () => {
  let sandbox: RunningSandbox;
  let s: Session;
  let colleague = '';
  let director = '';
  let people: Student[] = [];

  const server = async (id: string) =>
    ((await call(sandbox.base, 'GET', '/student?limit=2000', { token: director })).body.students as Student[]).find(
      (x) => x._id === id,
    )!;
  /** The colleague's edit, online, from the record as it now stands. */
  const colleagueSets = async (id: string, change: Record<string, string>) => {
    const r = await call(sandbox.base, 'PUT', `/student/update/${id}`, { token: colleague, body: change });
    expect(r.status).toBe(200);
  };
  /** This program's edit of one field, through the directory's own edit (the dialog's), made on the
   *  record as read online and sent once the program alone is cut off: it waits in the queue, and
   *  cannot be replayed before the colleague's edit lands. */
  const editOffline = async (id: string, field: string, value: string) => {
    const queued = await inPage<number>(
      s,
      `const [id, field, value, nowhere] = arguments;
       return (async () => {
         const student = (await H.apiClient.get('/student', { limit: 2000 })).data.students.find((x) => x._id === id);
         H.setApiBaseUrl(nowhere);
         const form = H.students.editFormOf(student);
         form[field] = value;
         await H.students.editStudent(id, form, await H.students.loadClasses(), student);
         return H.mutationQueue.getState().mutations.length;
       })();`,
      id,
      field,
      value,
      NOWHERE,
    );
    expect(queued).toBe(1);
  };
  const backOnline = () => pointAt(s, sandbox.base);
  const summary = () => s.driver.execute<string>(`return document.querySelector('${SUMMARY}').textContent`);
  const waitSummary = (text: string) =>
    waitUntil(`the footer to read "${text}"`, async () => (await summary()) === text || undefined, 30_000);
  const button = (text: string) =>
    waitUntil(`the button ${text}`, () =>
      s.driver.execute<ElementRef | null>(
        `return [...document.querySelectorAll('[data-testid="clash-choice"] button')].find((b) => b.textContent.trim() === arguments[0]) || null;`,
        text,
      ),
    );
  const clashRows = () =>
    s.driver.execute<string[][]>(
      `return [...document.querySelectorAll('[data-testid="clash-choice"] tr')].map((r) => [...r.children].map((c) => c.textContent.trim()));`,
    );

  beforeAll(async () => {
    sandbox = await startSandbox(['--seed', 'demo', '--faults']);
    director = (await login(sandbox.base, DEMO.director)).token;
    colleague = (await login(sandbox.base, 'principal@crestwood.sch.ng')).token;
    people = (
      (await call(sandbox.base, 'GET', '/student?limit=40', { token: director })).body.students as Student[]
    ).slice(20, 23);
    s = await startSession();
    await s.waitFor('[data-testid="sign-in-screen"]');
    await inPage(s, 'H.setApiBaseUrl(arguments[0]);', sandbox.base);
    await s.driver.type(await s.driver.find('input[name="email"]'), DEMO.director);
    await s.driver.type(await s.driver.find('input[name="password"]'), DEMO.password + ENTER);
    await s.waitFor('[data-testid="workspace-layout"]');
    await inPage(s, `H.desktopStore.getState().openTab('students'); return true;`);
    await s.waitFor('[data-testid="students-screen"]', 30_000);
  });
  afterAll(async () => {
    await s?.stop();
    await sandbox?.stop();
  });

  it("merges a colleague's change to another field without asking", async () => {
    const [who] = people;
    await editOffline(who._id, 'middleName', 'Ifeoma');
    await colleagueSets(who._id, { lastName: 'Colleague' });
    await backOnline();
    await waitSummary('All changes synced');
    expect(await server(who._id)).toMatchObject({ middleName: 'Ifeoma', lastName: 'Colleague' });
    // The stale send applied nothing; the merged one went on the new version, as the same write.
    const sent = (
      (await control(sandbox, 'GET', '/ledger')).body.data as Array<{
        path: string;
        status: number;
        idempotencyKey: string;
      }>
    ).filter((e) => e.path.endsWith(who._id) && e.idempotencyKey);
    expect(sent.map((e) => e.status)).toEqual([412, 200]);
    expect(sent[1].idempotencyKey).toBe(`${sent[0].idempotencyKey}.2`);
    await s.screenshot('conflict-1-merged');
  });

  it.each([
    ['Apply mine', 'Mine', 'Mine'],
    ["Keep the server's", 'Mine again', 'Theirs again'],
  ])('holds a change of the same field, shows both values, and %s settles it', async (choice, mine, final) => {
    const who = people[1];
    const theirs = choice === 'Apply mine' ? 'Theirs' : 'Theirs again';
    await editOffline(who._id, 'lastName', mine);
    await colleagueSets(who._id, { lastName: theirs });
    await backOnline();
    await waitSummary('1 change needs attention');
    // Nothing of either side is lost meanwhile: the server keeps the colleague's value.
    expect((await server(who._id)).lastName).toBe(theirs);

    if (
      (await s.driver.execute<number>(`return document.querySelectorAll('[data-testid="clash-choice"]').length`)) === 0
    )
      await s.driver.click(await s.driver.find(SUMMARY));
    await waitUntil('the clash panel', async () => ((await clashRows()).length > 1 ? true : undefined));
    expect(await clashRows()).toEqual([
      ['Field', 'Yours', 'Now on the server'],
      ['Last name', mine, theirs],
    ]);
    await s.screenshot(`conflict-${choice === 'Apply mine' ? '2-clash' : '4-clash-again'}`);
    await s.driver.click(await button(choice));
    await waitSummary('All changes synced');
    expect((await server(who._id)).lastName).toBe(final);
    await s.screenshot(`conflict-${choice === 'Apply mine' ? '3-applied-mine' : '5-kept-servers'}`);
    await s.driver.click(await s.driver.find(SUMMARY));
  });
});
