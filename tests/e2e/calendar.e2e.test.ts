// The school calendar in the real program against the demo sandbox, signed in as the director on a
// desktop whose time zone is west of UTC (where a stored day read as a local time falls on the
// day before): the term's events shown on their own days; an event added online; one added with
// no signal, shown waiting and sent once when the server returns; an edit; a deletion after
// asking. One program start for all.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { call, control, DEMO, login, startSandbox, type RunningSandbox } from '../sandbox/harness';
import { axe } from './axe';
import { inPage, startSession, waitUntil, type Session } from './harness';
import { click, DIALOG, dialogGone, ENTER, field, typeInto, waitText } from './screen';

const SCREEN = '[data-testid="calendar-screen"]';

/** A date field of the dialog set as the desktop's date control would (React sees the change). */
async function setDay(s: Session, label: string, day: string) {
  await s.driver.execute(
    `const el = arguments[0];
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, arguments[1]);
     el.dispatchEvent(new Event('input', { bubbles: true }));`,
    await field(s, label),
    day,
  );
}
/** The table's rows as their cells' texts. */
const rows = (s: Session) =>
  s.driver.execute<string[][]>(
    `return [...document.querySelectorAll('[data-testid="calendar-table"] tbody tr')].map((r) => [...r.children].map((c) => c.innerText.trim()));`,
  );
const rowOf = async (s: Session, title: string) => (await rows(s)).find((r) => r[1].split('\n')[0].startsWith(title));

describe('the school calendar', () => {
  let sandbox: RunningSandbox;
  let s: Session;
  let token = '';
  const events = async () => (await call(sandbox.base, 'GET', '/calendar', { token })).body.data as any[];

  beforeAll(async () => {
    sandbox = await startSandbox(['--seed', 'demo', '--faults']);
    token = (await login(sandbox.base, DEMO.director)).token;
    s = await startSession({ env: { TZ: 'America/Los_Angeles' } });
    await s.waitFor('[data-testid="sign-in-screen"]');
    await inPage(s, 'H.setApiBaseUrl(arguments[0]);', sandbox.base);
    await s.driver.type(await s.driver.find('input[name="email"]'), DEMO.director);
    await s.driver.type(await s.driver.find('input[name="password"]'), DEMO.password + ENTER);
    await s.waitFor('[data-testid="workspace-layout"]');
  });
  afterAll(async () => {
    await s?.stop();
    await sandbox?.stop();
  });

  it('shows each event on the day it was stored, whatever the desktop time zone', async () => {
    // West of UTC, the stored first day at midnight UTC is still the day before locally.
    expect(await inPage(s, `return new Date('2025-10-23T00:00:00Z').getDate();`)).toBe(22);
    await click(s, 'nav[aria-label="Main"] button', 'School Calendar');
    await s.waitFor(SCREEN);
    await waitText(s, 'Mid-term break');
    expect(await rowOf(s, 'Mid-term break')).toEqual([
      'Thu, 23 Oct 2025 – Mon, 27 Oct 2025',
      'Mid-term break\nNo lessons; school resumes on Tuesday, 28 October.',
      'Holiday / break',
      'Edit',
    ]);
    expect((await rowOf(s, 'Independence Day'))?.[0]).toBe('Wed, 1 Oct 2025');
    expect((await rows(s)).length).toBe((await events()).length);
    await s.screenshot('calendar-01-term');
    await axe(s, 'calendar screen');
  });

  it('adds an event online and one with no signal, which reaches the server once', async () => {
    await click(s, `${SCREEN} button`, 'Add event');
    await s.waitFor(DIALOG);
    await typeInto(s, 'Title *', 'Science fair');
    await setDay(s, 'Start date *', '2026-02-12');
    await setDay(s, 'End date', '2026-02-11');
    await typeInto(s, 'Details', 'Projects in the assembly hall.');
    await click(s, `${DIALOG} button`, 'Save');
    await waitText(s, 'The end date must be on or after the start date.');
    await s.screenshot('calendar-02-add-dialog-refused');
    await setDay(s, 'End date', '2026-02-12');
    await axe(s, 'calendar add dialog', `document.querySelector('${DIALOG}')`);
    await click(s, `${DIALOG} button`, 'Save');
    await dialogGone(s);
    await waitText(s, 'Event saved.');
    // A one-day event: a single date, even with its end day set.
    await waitUntil(
      'the new row',
      async () => (await rowOf(s, 'Science fair'))?.[0] === 'Thu, 12 Feb 2026' || undefined,
    );
    expect((await events()).find((e) => e.title === 'Science fair')).toMatchObject({
      startDate: '2026-02-12',
      endDate: '2026-02-12',
      category: 'event',
      description: 'Projects in the assembly hall.',
    });

    await control(sandbox, 'POST', '/down');
    await control(sandbox, 'DELETE', '/ledger');
    await click(s, `${SCREEN} button`, 'Add event');
    await s.waitFor(DIALOG);
    await typeInto(s, 'Title *', 'Staff meeting');
    await s.driver.execute(
      `const el = arguments[0];
       Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(el, 'meeting');
       el.dispatchEvent(new Event('change', { bubbles: true }));`,
      await field(s, 'Type'),
    );
    await setDay(s, 'Start date *', '2026-02-20');
    await click(s, `${DIALOG} button`, 'Save');
    await dialogGone(s);
    await waitText(s, 'Saved on this computer. It will sync when you are back online.');
    const waiting = await rowOf(s, 'Staff meeting');
    expect(waiting?.[1]).toContain('Waiting to sync');
    expect(waiting?.slice(0, 1).concat(waiting[2])).toEqual(['Fri, 20 Feb 2026', 'Meeting (PTA, staff)']);
    await s.screenshot('calendar-03-added-offline');

    await control(sandbox, 'POST', '/up');
    await inPage(s, `window.dispatchEvent(new Event('online')); return true;`);
    await waitUntil(
      'the event on the server',
      async () => ((await events()).some((e) => e.title === 'Staff meeting') ? true : undefined),
      60_000,
    );
    const posts = ((await control(sandbox, 'GET', '/ledger')).body.data as any[]).filter(
      (e) => e.method === 'POST' && e.path.endsWith('/calendar'),
    );
    expect(posts.filter((e) => e.status === 200)).toHaveLength(1);
    await waitUntil('the row to settle', async () => {
      const r = await rowOf(s, 'Staff meeting');
      return r && !r[1].includes('Waiting to sync') ? true : undefined;
    });
  });

  it('edits an event and deletes one after asking', async () => {
    const fair = (await events()).find((e) => e.title === 'Science fair');
    await s.driver.click(
      await waitUntil('the Edit button of the fair', () =>
        s.driver.execute<import('./webdriver').ElementRef | null>(
          `const row = [...document.querySelectorAll('[data-testid="calendar-table"] tbody tr')].find((r) => r.children[1].innerText.startsWith('Science fair'));
           return row ? [...row.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Edit') : null;`,
        ),
      ),
    );
    await s.waitFor(DIALOG);
    expect(await s.driver.execute<string>(`return arguments[0].value;`, await field(s, 'Start date *'))).toBe(
      '2026-02-12',
    );
    await typeInto(s, 'Title *', 'Science and arts fair');
    await s.screenshot('calendar-04-edit-dialog');
    await click(s, `${DIALOG} button`, 'Save');
    await dialogGone(s);
    await waitText(s, 'Event saved.');
    expect((await events()).find((e) => e._id === fair._id)).toMatchObject({ title: 'Science and arts fair' });

    await click(s, `${SCREEN} button`, 'Delete Science and arts fair');
    await s.waitFor(DIALOG);
    await waitText(s, '“Science and arts fair” will be removed from the school calendar.');
    await s.screenshot('calendar-05-delete-dialog');
    await click(s, `${DIALOG} button`, 'Delete');
    await dialogGone(s);
    await waitText(s, 'Event deleted.');
    expect((await events()).some((e) => e._id === fair._id)).toBe(false);
    await waitUntil('the row to go', async () => ((await rowOf(s, 'Science and arts fair')) ? undefined : true));
    await s.screenshot('calendar-06-deleted');
  });
});
