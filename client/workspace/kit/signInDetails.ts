// New sign-in details that the server returns when it creates accounts or resets passwords.
import { personName } from './people';

export interface SignInDetail {
  /** The person's full name. */
  name: string;
  /** What the person signs in with: registration number, e-mail address or staff ID. */
  login: string;
  /** The password the server generated. */
  temporaryPassword: string;
  /** Whether the server e-mailed the details. */
  emailSent: boolean;
}

type Loose = Record<string, unknown>;

const text = (value: unknown): string =>
  typeof value === 'string' ? value : typeof value === 'number' ? String(value) : '';
const firstText = (...values: unknown[]) => values.map(text).find((v) => v !== '') ?? '';
const asRecord = (value: unknown): Loose | null =>
  typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Loose) : null;

/**
 * The sign-in details in a server answer's body: a `credentials` list (bulk creation), or one
 * `temporaryPassword` beside the `staff` or `student` record (creation, reset). The fallbacks name
 * the person when the answer does not.
 */
export function extractSignInDetails(body: unknown, fallbackName?: string, fallbackLogin?: string): SignInDetail[] {
  const answer = asRecord(body);
  if (!answer) return [];

  if (Array.isArray(answer.credentials)) {
    const details: SignInDetail[] = [];
    for (const item of answer.credentials) {
      const entry = asRecord(item);
      const password = text(entry?.temporaryPassword);
      if (!entry || password === '') continue;
      details.push({
        name: text(entry.name),
        login: firstText(entry.registrationNumber, entry.staffId, entry.email),
        temporaryPassword: password,
        emailSent: entry.emailSent === true,
      });
    }
    return details;
  }

  const password = text(answer.temporaryPassword);
  if (password === '') return [];
  const person = asRecord(answer.staff) ?? asRecord(answer.student) ?? {};
  return [
    {
      name: personName(person) || text(fallbackName),
      // E-mail before staff ID here: a single account is told its e-mail login first.
      login: firstText(person.registrationNumber, person.email, person.staffId, fallbackLogin),
      temporaryPassword: password,
      emailSent: answer.emailSent === true,
    },
  ];
}

/** What "Copy" puts on the clipboard: name, login and password by tabs, one line each, no final line feed. */
export function signInDetailsText(details: readonly SignInDetail[]): string {
  return details.map((d) => [d.name, d.login, d.temporaryPassword].join('\t')).join('\n');
}

const csvField = (value: string | null | undefined) => `"${(value ?? '').replace(/"/g, '""')}"`;

/** The CSV file: header row, every field quoted with quotes doubled, line feeds, no final one, no BOM. */
export function signInDetailsCsv(details: readonly SignInDetail[], loginLabel: string): string {
  const rows = [
    ['Name', loginLabel, 'Temporary password', 'Emailed'],
    ...details.map((d) => [d.name, d.login, d.temporaryPassword, d.emailSent ? 'yes' : 'no']),
  ];
  return rows.map((row) => row.map(csvField).join(',')).join('\n');
}

export const SIGN_IN_DETAILS_FILE = 'zenlora-sign-in-details.csv';
