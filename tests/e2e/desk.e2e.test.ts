// The administration desk in the real program against the demo sandbox, signed in as the director:
// a campus added and made the main campus; the activity log searched by a staff member's whole
// name; a ticket filed with no signal, shown waiting and filed once when the server returns.
// Screenshots of every screen and dialog. One program start for all.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { call, control, DEMO, login, startSandbox, type RunningSandbox } from '../sandbox/harness';
import { axe } from './axe';
import { inPage, startSession, waitUntil, type Session } from './harness';
import { bodyText, click, DIALOG, dialogGone, ENTER, typeInto, waitText } from './screen';

const BRANCHES = '[data-testid="branches-screen"]';
const LOGS = '[data-testid="activity-log-screen"]';
const DESK = '[data-testid="complaints-screen"]';
const CAMPUS = 'Crestwood Heritage Academy, Ibadan';

/** The card of a campus: its texts. */
const card = (s: Session, name: string) =>
  s.driver.execute<string | null>(
    `const c = [...document.querySelectorAll('[data-testid="branch-card"]')].find((e) => e.getAttribute('aria-label') === arguments[0]);
     return c ? c.innerText : null;`,
    name,
  );

describe('the administration desk', () => {
  let sandbox: RunningSandbox;
  let s: Session;
  let token = '';
  const get = async (path: string) => (await call(sandbox.base, 'GET', path, { token })).body;

  beforeAll(async () => {
    sandbox = await startSandbox(['--seed', 'demo', '--faults']);
    token = (await login(sandbox.base, DEMO.director)).token;
    s = await startSession();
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

  it('adds a campus, which shows at once, and makes it the main campus', async () => {
    await click(s, 'nav[aria-label="Main"] button', 'Branches');
    await s.waitFor(BRANCHES);
    await waitText(s, 'Crestwood Heritage Academy, Lekki');
    expect(await bodyText(s)).toContain('1 Main Campus, 2 Satellites');
    expect(await card(s, 'Crestwood Heritage Academy, Abeokuta')).toContain('Pending Verification');
    await s.screenshot('desk-01-branches');
    await axe(s, 'branches screen');

    await click(s, `${BRANCHES} button`, 'Add Campus Branch');
    await s.waitFor(DIALOG);
    await typeInto(s, 'Branch Name *', CAMPUS);
    await typeInto(s, 'State', 'Oyo');
    await typeInto(s, 'Campus Address', '4 Ring Road');
    await typeInto(s, 'City', 'Ibadan');
    await typeInto(s, 'Email', 'ibadan@crestwood.sch.ng');
    await s.screenshot('desk-02-add-campus-dialog');
    await axe(s, 'add campus dialog', `document.querySelector('${DIALOG}')`);
    await click(s, `${DIALOG} button`, 'Create Branch');
    await dialogGone(s);
    // Read back after the add: the new campus is there without pressing "Sync Campuses".
    await waitUntil('the new campus card', async () => (await card(s, CAMPUS)) ?? undefined);
    expect(await card(s, CAMPUS)).toMatch(/BR-\d{3}/);
    expect(await bodyText(s)).toContain('Showing 4 of 4 campuses');

    await s.driver.click(
      await waitUntil('the Make Main button of the new campus', () =>
        s.driver.execute<import('./webdriver').ElementRef | null>(
          `const c = [...document.querySelectorAll('[data-testid="branch-card"]')].find((e) => e.getAttribute('aria-label') === arguments[0]);
           return c ? [...c.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Make Main') : null;`,
          CAMPUS,
        ),
      ),
    );
    await waitUntil('the new campus as headquarters', async () =>
      (await card(s, CAMPUS))?.includes('Headquarters') ? true : undefined,
    );
    expect(await card(s, CAMPUS)).toContain('Main Campus Context');
    expect(await card(s, 'Crestwood Heritage Academy, Ikeja')).toContain('Set as Dashboard Context');
    const onServer = (await get('/branches?page=1&limit=50')).data as Array<{
      branchName: string;
      isMainBranch: boolean;
    }>;
    expect(onServer.filter((b) => b.isMainBranch).map((b) => b.branchName)).toEqual([CAMPUS]);
    await s.screenshot('desk-03-new-main-campus');

    await s.driver.click(
      await s.driver.execute<import('./webdriver').ElementRef>(
        `const c = [...document.querySelectorAll('[data-testid="branch-card"]')].find((e) => e.getAttribute('aria-label') === arguments[0]);
         return c.querySelector('button[title="Edit Branch"]');`,
        'Crestwood Heritage Academy, Lekki',
      ),
    );
    await s.waitFor(DIALOG);
    await waitText(s, 'Edit Campus Branch');
    await s.screenshot('desk-04-edit-campus-dialog');
    await axe(s, 'edit campus dialog', `document.querySelector('${DIALOG}')`);
    await click(s, `${DIALOG} button`, 'Cancel');
    await dialogGone(s);
  });

  it('finds the activity log entries of a staff member by their whole name', async () => {
    const first = (await get('/activity-logs/school?page=1&limit=10')).data.activities as Array<{
      userId: { firstName: string; otherName?: string; surname: string } | null;
    }>;
    const who = first.find((e) => e.userId?.otherName)?.userId ?? first.find((e) => e.userId)!.userId!;
    const whole = [who.firstName, who.otherName, who.surname].filter(Boolean).join(' ');
    const theirs = first.filter(
      (e) =>
        e.userId?.firstName === who.firstName &&
        e.userId?.surname === who.surname &&
        e.userId?.otherName === who.otherName,
    ).length;

    await click(s, 'nav[aria-label="Main"] button', 'Activity Log');
    await s.waitFor(LOGS);
    await waitUntil('the first page of entries', async () =>
      (await s.driver.execute<number>(`return document.querySelectorAll('[data-testid="activity-entry"]').length;`)) ===
      10
        ? true
        : undefined,
    );
    const total = (await get('/activity-logs/school?page=1&limit=1')).data.totalActivities as number;
    expect(await bodyText(s)).toContain(`${total} Recorded Activities`);
    await s.screenshot('desk-05-activity-log');
    await axe(s, 'activity log screen');

    await s.driver.type(await s.driver.find(`${LOGS} input[type="search"]`), whole.toUpperCase());
    const found = await waitUntil('the search to narrow the page', async () => {
      const names = await s.driver.execute<string[]>(
        `return [...document.querySelectorAll('[data-testid="activity-entry"]')].map((e) => e.innerText);`,
      );
      return names.length === theirs ? names : undefined;
    });
    for (const line of found) expect(line).toContain(`${who.firstName} ${who.surname}`);
    expect(await bodyText(s)).toContain(`${total} Recorded Activities`);
    await s.screenshot('desk-06-activity-search');
  });

  it('files a ticket with no signal: saved on this computer, waiting, and filed once when the server returns', async () => {
    await click(s, 'nav[aria-label="Main"] button', 'Complaints Desk');
    await s.waitFor(DESK);
    await waitText(s, 'Broken ceiling fan in PRY4 A');
    const open = ((await get('/complain/school')).data as Array<{ status: string }>).filter(
      (t) => t.status === 'pending',
    ).length;
    expect(await bodyText(s)).toContain(`${open} Open Tickets`);
    await s.screenshot('desk-07-complaints');
    await axe(s, 'complaints screen');

    await click(s, `${DESK} button`, 'Thread (1)');
    await s.waitFor(DIALOG);
    await waitText(s, 'Investigation Thread & Replies');
    await s.screenshot('desk-08-thread-dialog');
    await axe(s, 'thread dialog', `document.querySelector('${DIALOG}')`);
    await click(s, `${DIALOG} button`, 'Reply');
    await waitText(s, 'Post Reply to Ticket');
    await s.screenshot('desk-09-reply-dialog');
    await click(s, `${DIALOG} button`, 'Cancel');
    await waitText(s, 'Investigation Thread & Replies');
    await click(s, `${DIALOG} button`, 'Close');
    await dialogGone(s);

    await control(sandbox, 'POST', '/down');
    await control(sandbox, 'DELETE', '/ledger');
    await click(s, `${DESK} button`, 'File Support Ticket');
    await s.waitFor(DIALOG);
    await typeInto(s, 'Subject / Query Title *', 'Leaking roof in JSS2 B');
    await typeInto(s, 'Detailed Explanation *', 'Water comes through the ceiling when it rains.');
    await s.screenshot('desk-10-file-ticket-dialog');
    await axe(s, 'file ticket dialog', `document.querySelector('${DIALOG}')`);
    await click(s, `${DIALOG} button`, 'Submit Ticket');
    await dialogGone(s);
    await waitText(s, 'Saved on this computer. The ticket is filed when you are back online; it is not filed twice.');
    const row = await s.driver.execute<string>(
      `return [...document.querySelectorAll('[data-testid="complaint-row"]')].find((r) => r.innerText.includes('Leaking roof in JSS2 B')).innerText;`,
    );
    expect(row).toContain('Waiting to sync');
    expect(await bodyText(s)).toContain(`${open + 1} Open Tickets`);
    await s.screenshot('desk-11-ticket-filed-offline');

    await control(sandbox, 'POST', '/up');
    await inPage(s, `window.dispatchEvent(new Event('online')); return true;`);
    await waitUntil(
      'the ticket on the server',
      async () =>
        ((await get('/complain/school')).data as Array<{ subject: string }>).some(
          (t) => t.subject === 'Leaking roof in JSS2 B',
        )
          ? true
          : undefined,
      60_000,
    );
    const posts = (
      (await control(sandbox, 'GET', '/ledger')).body.data as Array<{ method: string; path: string; status: number }>
    ).filter((e) => e.method === 'POST' && e.path.includes('/complain/'));
    expect(posts.filter((e) => e.status === 200)).toHaveLength(1);
    expect(
      ((await get('/complain/school')).data as Array<{ subject: string }>).filter(
        (t) => t.subject === 'Leaking roof in JSS2 B',
      ),
    ).toHaveLength(1);
    await waitUntil('the row to settle', async () => {
      const text = await s.driver.execute<string>(
        `return [...document.querySelectorAll('[data-testid="complaint-row"]')].map((r) => r.innerText).join('\\n');`,
      );
      return text.includes('Leaking roof in JSS2 B') && !text.includes('Waiting to sync') ? true : undefined;
    });
    await s.screenshot('desk-12-ticket-filed');
  });
});
