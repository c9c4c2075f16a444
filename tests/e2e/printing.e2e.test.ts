// Printed report cards carry the school's logo even when it is slow to arrive: the print dialog
// (here the test build's PDF) waits for every image of the document. Checked in the PDF's pixels.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DEMO, startSandbox, type RunningSandbox } from '../sandbox/harness';
import { inPage, SHOTS_DIR, startSession, waitUntil, type Session } from './harness';
import { pdfWritten } from './pdf';

const ENTER = '\uE007';
const LOGO_DELAY_MS = 2_500;
// A colour nothing else on a card uses, so its pixels can only be the logo's.
const LOGO_SVG =
  '<svg xmlns="http://www.w3.org/2000/svg" width="200" height="200"><rect width="200" height="200" fill="#00ff00"/></svg>';

/** Pixels of the logo's green in a binary PPM page. */
function logoPixels(ppm: Buffer): number {
  // Header: P6, width, height, max value, each followed by white space.
  const fields: string[] = [];
  let at = 0;
  while (fields.length < 4) {
    while (/\s/.test(String.fromCharCode(ppm[at]))) at++;
    let field = '';
    while (!/\s/.test(String.fromCharCode(ppm[at]))) field += String.fromCharCode(ppm[at++]);
    fields.push(field);
  }
  at++;
  expect(fields[0]).toBe('P6');
  let count = 0;
  for (let i = at; i + 2 < ppm.length; i += 3) if (ppm[i] < 40 && ppm[i + 1] > 220 && ppm[i + 2] < 40) count++;
  return count;
}

describe('printing report cards with a slow logo', () => {
  let sandbox: RunningSandbox;
  let logoServer: Server;
  let logoUrl = '';
  let logoRequests = 0;
  let s: Session | undefined;
  const dir = mkdtempSync(join(tmpdir(), 'zenlora-e2e-print-'));
  const pdf = join(dir, 'cards.pdf');

  beforeAll(async () => {
    sandbox = await startSandbox(['--seed', 'demo']);
    logoServer = createServer((req, res) => {
      logoRequests++;
      setTimeout(() => {
        res.writeHead(200, { 'Content-Type': 'image/svg+xml', 'Cache-Control': 'no-store' });
        res.end(LOGO_SVG);
      }, LOGO_DELAY_MS);
    });
    await new Promise<void>((ok) => logoServer.listen(0, '127.0.0.1', ok));
    logoUrl = `http://127.0.0.1:${(logoServer.address() as AddressInfo).port}/school-logo.svg`;
  });
  afterAll(async () => {
    await s?.stop();
    await sandbox?.stop();
    await new Promise((ok) => logoServer?.close(ok));
    rmSync(dir, { recursive: true, force: true });
  });

  it('waits for the logo and draws it on every card', async () => {
    s = await startSession({ env: { ZENLORA_TEST_PRINT_PDF: pdf } });
    await s.waitFor('[data-testid="sign-in-screen"]');
    await inPage(s, 'H.setApiBaseUrl(arguments[0]);', sandbox.base);
    await s.driver.type(await s.driver.find('input[name="email"]'), DEMO.director);
    await s.driver.type(await s.driver.find('input[name="password"]'), DEMO.password + ENTER);
    await s.waitFor('[data-testid="workspace-layout"]');

    const card = (name: string, reg: string) => ({
      resultId: reg,
      studentInfo: { name, registrationNumber: reg },
      classInfo: { code: 'JSS1', subclass: 'A', totalStudents: 32 },
      session: { session: '2025/2026' },
      term: { term: '1st' },
      academicInfo: { average: 66.5, totalMarks: 532, position: 4, rankingMethod: 'position' },
      schoolInfo: { schoolName: 'Crestwood Heritage Academy', schoolLogo: logoUrl },
      subjects: [{ subject: 'Mathematics', firstCA: 15, secondCA: 14, exam: 40, total: 69, grade: 'B' }],
    });
    const asked = Date.now();
    await inPage(s, 'H.printReportCards(arguments[0], "Crestwood Heritage Academy");', [
      card('Adaeze Obi', 'CRW/1'),
      card('Tunde Bello', 'CRW/2'),
    ]);
    await waitUntil('the PDF', () => pdfWritten(pdf) || undefined, 30_000);
    // The dialog waited for the slow logo rather than opening 50 ms after the cards were laid out.
    expect(Date.now() - asked).toBeGreaterThanOrEqual(LOGO_DELAY_MS);
    expect(logoRequests).toBeGreaterThan(0);

    expect(execFileSync('pdfinfo', [pdf], { encoding: 'utf8' })).toMatch(/Pages:\s+2\n/);
    execFileSync('pdftoppm', ['-r', '40', pdf, join(dir, 'page')]);
    const pages = readdirSync(dir)
      .filter((f) => f.startsWith('page') && f.endsWith('.ppm'))
      .sort();
    expect(pages).toHaveLength(2);
    for (const page of pages) {
      // A 16 mm logo at 40 dpi is about 25 by 25 pixels.
      expect(logoPixels(readFileSync(join(dir, page))), page).toBeGreaterThan(200);
    }
    // The first page as a picture, to look at.
    mkdirSync(SHOTS_DIR, { recursive: true });
    execFileSync('pdftoppm', [
      '-png',
      '-r',
      '60',
      '-f',
      '1',
      '-l',
      '1',
      '-singlefile',
      pdf,
      join(SHOTS_DIR, 'print-report-card-logo'),
    ]);
  });
});
