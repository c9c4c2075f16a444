// The students directory as the end-to-end tests drive it: the admission form filled as a user
// does, a class list as a school keeps it, and what the server holds afterwards.
import * as XLSX from '@e965/xlsx';
import { call, control, DEMO, login, type RunningSandbox } from '../sandbox/harness';
import type { Session } from './harness';
import { choose, click, DIALOG, typeInto } from './screen';

export const SCREEN = '[data-testid="students-screen"]';
export const XLSX_TYPE = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';

export interface LedgerEntry {
  method: string;
  path: string;
  idempotencyKey: string;
  status: number;
}
export const ledgerCreates = async (sandbox: RunningSandbox) =>
  ((await control(sandbox, 'GET', '/ledger')).body.data as LedgerEntry[]).filter((e) =>
    e.path.replace(/\?.*$/, '').endsWith('/student/create'),
  );

export async function serverStudents(sandbox: RunningSandbox) {
  const { token } = await login(sandbox.base, DEMO.director);
  return (await call(sandbox.base, 'GET', '/student?limit=2000', { token })).body.students as Array<{
    registrationNumber: string;
    firstName: string;
  }>;
}

export async function enroll(s: Session, who: { first: string; last: string; reg: string }) {
  await click(s, 'button', 'Enroll New Student', SCREEN);
  await s.waitFor(DIALOG);
  await typeInto(s, 'First Name *', who.first);
  await typeInto(s, 'Last Name / Surname *', who.last);
  await typeInto(s, 'Registration Number *', who.reg);
  await choose(s, 'Gender *', 'Female');
  await choose(s, 'Class & Arm *', 'JSS2 B');
  await typeInto(s, 'Address *', '4 Allen Avenue');
  await typeInto(s, 'City *', 'Ikeja');
  await typeInto(s, 'State *', 'Lagos');
  await typeInto(s, 'Guardian Name *', `Mrs. ${who.last}`);
  await typeInto(s, 'Guardian Phone', '08031234567');
  await typeInto(s, 'Relationship *', 'Mother');
}

/** A class list as a school keeps it: digits-only registration numbers in number cells among them. */
export function classList(n: number): string {
  const rows = Array.from({ length: n }, (_, i) => ({
    'First Name': `Import${i + 1}`,
    'Last Name': 'Pupil',
    Gender: i % 2 ? 'Male' : 'Female',
    'Registration Number': i % 2 ? 20269000 + i : `CHA/2026/I${String(i).padStart(3, '0')}`,
    Class: i % 3 ? 'jss 1a' : 'PRY2 B',
    'Guardian Name': 'Guardian',
    'Guardian Phone': '07012345678',
    Relationship: 'Parent',
    Address: '1 School Road',
    City: 'Ikeja',
    State: 'Lagos',
  }));
  const book = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(book, XLSX.utils.json_to_sheet(rows), 'Class list');
  return Buffer.from(XLSX.write(book, { type: 'array', bookType: 'xlsx' }) as ArrayBuffer).toString('base64');
}
