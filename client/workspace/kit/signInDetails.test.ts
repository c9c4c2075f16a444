import { describe, expect, it } from 'vitest';
import { extractSignInDetails, signInDetailsCsv, signInDetailsText } from './signInDetails';

describe('extractSignInDetails', () => {
  it('takes credentials with a password, in order, logging in by reg. number, else staff ID, else e-mail', () => {
    const body = {
      credentials: [
        {
          name: 'Ada Obi',
          registrationNumber: 'CRW/2025/001',
          staffId: 'S1',
          temporaryPassword: 'p1',
          emailSent: true,
        },
        { name: 'No Password', registrationNumber: 'CRW/2025/002', temporaryPassword: '' },
        { name: 'Tunde Bello', staffId: 'STF-9', email: 't@x.ng', temporaryPassword: 'p3' },
        { email: 'only@x.ng', temporaryPassword: 'p4' },
      ],
    };
    expect(extractSignInDetails(body)).toEqual([
      { name: 'Ada Obi', login: 'CRW/2025/001', temporaryPassword: 'p1', emailSent: true },
      { name: 'Tunde Bello', login: 'STF-9', temporaryPassword: 'p3', emailSent: false },
      { name: '', login: 'only@x.ng', temporaryPassword: 'p4', emailSent: false },
    ]);
  });

  it.each([
    ['no body', undefined, []],
    ['no password', { message: 'ok', staff: { firstName: 'A' } }, []],
    [
      'a reset answer without a person uses the fallbacks',
      { temporaryPassword: 'tmp', emailSent: false },
      [{ name: 'Ada Obi', login: 'CRW/1', temporaryPassword: 'tmp', emailSent: false }],
    ],
    [
      'a staff record: middle name else other name, surname else last name; e-mail before staff ID',
      {
        temporaryPassword: 'tmp',
        emailSent: true,
        staff: { firstName: 'Chidi', otherName: 'E.', lastName: 'Okafor', email: 'c@s.ng', staffId: 'S7' },
      },
      [{ name: 'Chidi E. Okafor', login: 'c@s.ng', temporaryPassword: 'tmp', emailSent: true }],
    ],
    [
      'a student record logs in with its registration number',
      {
        temporaryPassword: 'tmp',
        student: { firstName: 'Ngozi', surname: 'Eze', registrationNumber: 'R-5', email: 'n@s.ng' },
      },
      [{ name: 'Ngozi Eze', login: 'R-5', temporaryPassword: 'tmp', emailSent: false }],
    ],
  ])('%s', (_, body, expected) => {
    expect(extractSignInDetails(body, 'Ada Obi', 'CRW/1')).toEqual(expected);
  });
});

describe('copy text and CSV', () => {
  const details = [
    { name: 'Ada "Adaeze" Obi', login: 'CRW/1', temporaryPassword: 'a,b', emailSent: true },
    { name: 'Tunde', login: '', temporaryPassword: 'x', emailSent: false },
  ];

  it('copies tab-separated lines without a header or a final line feed', () => {
    expect(signInDetailsText(details)).toBe('Ada "Adaeze" Obi\tCRW/1\ta,b\nTunde\t\tx');
  });

  it('quotes every field, doubling inner quotes, with no final line feed', () => {
    expect(signInDetailsCsv(details, 'Reg. number')).toBe(
      '"Name","Reg. number","Temporary password","Emailed"\n"Ada ""Adaeze"" Obi","CRW/1","a,b","yes"\n"Tunde","","x","no"',
    );
  });
});
