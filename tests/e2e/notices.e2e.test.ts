// The notification centre in the real program against the demo sandbox: a notice whose attachment
// is a `javascript:` or `file:` address opens nothing (the desktop's handler is never called and the
// window stays on its page), a web attachment goes to the desktop's handler, a notice is published
// with a PDF attachment (uploaded, and served back whole), edited and turned off. Screenshots of
// the screen and of every dialog.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { call, DEMO, login, startSandbox, type RunningSandbox } from '../sandbox/harness';
import { axe } from './axe';
import { inPage, sleep, startSession, waitUntil, type Session } from './harness';
import { chooseFile, click, DIALOG, dialogGone, ENTER, typeInto, waitText } from './screen';
import type { ElementRef } from './webdriver';

const SCREEN = '[data-testid="notifications-screen"]';
const HOSTILE = [
  ['Payslips for November', 'javascript:alert(document.cookie)'],
  ['Staff handbook', 'file:///etc/passwd'],
] as const;
// A small but real PDF: one empty page.
const PDF = Buffer.from(
  '%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj 2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj ' +
    '3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n',
);

describe('the notification centre', () => {
  let sandbox: RunningSandbox;
  let s: Session;
  let token = '';
  const notices = async () =>
    (await call(sandbox.base, 'GET', '/notification?limit=100', { token })).body.data.notifications as any[];

  beforeAll(async () => {
    sandbox = await startSandbox(['--seed', 'demo']);
    token = (await login(sandbox.base, DEMO.director)).token;
    // Notices whose attachment addresses were never web addresses, as another client may have stored them.
    for (const [header, file] of HOSTILE) {
      const r = await call(sandbox.base, 'POST', '/notification', {
        token,
        body: { header, message: 'Open the attached file.', notificationType: 'school-to-teachers', file },
      });
      expect(r.status).toBe(200);
    }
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

  /** Opens a notice by its headline (its line's button holds the whole line). */
  const openNotice = async (header: string) => {
    const line = await waitUntil(`the notice ${header}`, () =>
      s.driver.execute<ElementRef | null>(
        `return [...document.querySelectorAll('${SCREEN} li button')].find((b) => b.textContent.includes(arguments[0])) || null;`,
        header,
      ),
    );
    await s.driver.click(line);
    await s.waitFor(DIALOG);
  };
  const closeDialog = async () => {
    await click(s, `${DIALOG} button`, 'Close', DIALOG);
    await dialogGone(s);
  };

  it('opens nothing for a javascript: or file: attachment, and a web attachment in the desktop browser', async () => {
    await click(s, 'nav[aria-label="Main"] button', 'Notifications');
    await s.waitFor(SCREEN);
    await waitText(s, 'Notification Center');
    await waitText(s, 'Payslips for November');
    await s.screenshot('notices-01-screen');
    await axe(s, 'the notification centre');
    const pageUrl = await s.driver.url();

    for (const [header] of HOSTILE) {
      await openNotice(header);
      await waitText(s, 'Official Attached Document');
      expect(
        await s.driver.execute<number>(
          `return document.querySelectorAll('${DIALOG} a[href^="javascript:"], ${DIALOG} a[href^="file:"]').length`,
        ),
      ).toBe(0);
      await click(s, `${DIALOG} button`, 'View File', DIALOG);
      await sleep(1500);
      expect(s.openedUrls()).toEqual([]);
      expect(await s.driver.url()).toBe(pageUrl);
      expect(await s.driver.execute<boolean>(`return !!document.querySelector('${SCREEN}')`)).toBe(true);
      if (header === HOSTILE[0][0]) await s.screenshot('notices-02-details-unsafe-attachment');
      await closeDialog();
    }

    await openNotice('First-term examination timetable');
    await s.screenshot('notices-03-details');
    await click(s, `${DIALOG} button`, 'View File', DIALOG);
    await waitUntil('the desktop handler', () => s.openedUrls().length > 0 || undefined, 15_000);
    expect(s.openedUrls()).toEqual(['https://files.crestwood.sch.ng/notices/first-term-examination-timetable.pdf']);
    await closeDialog();
  });

  it('publishes a notice with a PDF attachment, edits it and turns it off', async () => {
    await click(s, `${SCREEN} button`, 'New Announcement');
    await s.waitFor(DIALOG);
    await typeInto(s, 'Headline / Subject *', 'Second-term fees schedule');
    await typeInto(s, 'Detailed Message *', 'The schedule of second-term fees is attached.');
    await chooseFile(s, '[data-testid="notice-attachment"]', 'fees.pdf', PDF.toString('base64'), 'application/pdf');
    await waitText(s, 'fees.pdf');
    await s.screenshot('notices-04-publish');
    await axe(s, 'the publish dialog', `document.querySelector('${DIALOG}')`);
    await click(s, `${DIALOG} button`, 'Publish Announcement', DIALOG);
    await dialogGone(s);
    await waitText(s, 'Announcement published.');

    const published = (await notices()).find((n) => n.header === 'Second-term fees schedule');
    expect(published).toMatchObject({ notificationType: 'school-to-both', status: 'active' });
    expect(published.fileUrl).toMatch(/^http:\/\/127\.0\.0\.1:\d+\/api\/v1\/uploads\//);
    const served = Buffer.from(await (await fetch(published.fileUrl)).arrayBuffer());
    expect(served.equals(PDF)).toBe(true);
    await waitText(s, 'Second-term fees schedule');

    await openNotice('Second-term fees schedule');
    await click(s, `${DIALOG} button`, 'Edit', DIALOG);
    await waitText(s, 'Emails already sent are not changed.');
    await typeInto(s, 'Headline *', 'Second-term fees schedule (revised)');
    await s.screenshot('notices-05-edit');
    await click(s, `${DIALOG} button`, 'Save changes', DIALOG);
    await waitText(s, 'Notice updated. Emails already sent are not changed.');
    await s.driver.execute('window.confirm = () => true;');
    await click(s, `${DIALOG} button`, 'Turn off', DIALOG);
    await waitText(s, 'Turn on');
    await closeDialog();
    await waitText(s, 'Turned off');
    await s.screenshot('notices-06-after-edit');
    expect((await notices()).find((n) => n._id === published._id)).toMatchObject({
      header: 'Second-term fees schedule (revised)',
      status: 'inactive',
    });
  });
});
