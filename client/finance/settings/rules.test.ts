import { describe, expect, it } from 'vitest';
import { BANKS, bankTitle, DEFAULT_BANK_CODE } from './banks';
import { findState, NIGERIAN_STATES } from './places';
import {
  bankAccountsOf,
  bankBody,
  checkScale,
  examSettingsOf,
  generalBody,
  gradeRows,
  gradingBase,
  passwordRefusal,
  portalTime,
  preselect,
  schoolSettingsOf,
  tabsFor,
  termsOffered,
  TEXTS,
  type GradeRow,
} from './rules';

describe('tabs by role', () => {
  it.each([
    ['director', false, ['profile', 'school-info', 'exam-settings', 'school-settings', 'bank-details', 'updates']],
    ['Principal', false, ['profile', 'school-info', 'exam-settings', 'school-settings', 'updates']],
    ['exam-officer', false, ['profile', 'exam-settings', 'updates']],
    ['teacher', false, ['profile', 'updates']],
    ['teacher', true, ['profile', 'school-info', 'exam-settings', 'school-settings', 'bank-details', 'updates']],
  ])('%s (universal director %s)', (staffType, isUniversalDirector, ids) => {
    expect(tabsFor({ staffType, isUniversalDirector }).map((t) => t.id)).toEqual(ids);
  });
});

describe('states and local government areas', () => {
  // The table's order and counts: 37 entries, 774 areas.
  const TABLE =
    'Adamawa adamawa 21; Akwa Ibom akwa_ibom 31; Anambra anambra 21; Ogun ogun 20; Ondo ondo 18; Rivers rivers 23; Bauchi bauchi 20; Benue benue 23; Borno borno 27; Bayelsa bayelsa 8; Cross River cross_river 18; Delta delta 25; Ebonyi ebonyi 13; Edo edo 18; Ekiti ekiti 16; Enugu enugu 17; Federal Capital Territory abuja 6; Gombe gombe 11; Jigawa jigawa 27; Oyo oyo 33; Imo imo 27; Kaduna kaduna 23; Kebbi kebbi 21; Kano kano 44; Kogi kogi 21; Osun osun 30; Sokoto sokoto 23; Plateau plateau 17; Taraba taraba 16; Yobe yobe 17; Zamfara zamfara 14; Lagos lagos 20; Katsina katsina 34; Kwara kwara 16; Nasarawa nasarawa 13; Niger niger 25; Abia abia 17'
      .split('; ')
      .map((e) => /^(.*) (\S+) (\d+)$/.exec(e)!)
      .map((m) => [m[1], m[2], Number(m[3])] as const);

  it('holds every state in order with its number of areas, each area once', () => {
    expect(NIGERIAN_STATES.map((s) => [s.state, s.alias, s.lgas.length])).toEqual(TABLE.map((t) => [...t]));
    expect(NIGERIAN_STATES.reduce((n, s) => n + s.lgas.length, 0)).toBe(774);
    for (const s of NIGERIAN_STATES) expect(new Set(s.lgas).size).toBe(s.lgas.length);
  });

  it("lists the capital territory's six area councils and finds states whatever their case", () => {
    expect(findState('Federal Capital Territory')?.lgas).toEqual([
      'Abaji',
      'Bwari',
      'Gwagwalada',
      'Kuje',
      'Kwali',
      'Municipal Area Council',
    ]);
    expect(findState('  LAGOS ')?.lgas).toContain('Ikeja');
    expect(findState('katsina')?.state).toBe('Katsina');
    expect(findState('Atlantis')).toBeUndefined();
  });
});

describe('banks', () => {
  it('offers each bank once with its own code, First Bank of Nigeria at 011', () => {
    expect(BANKS.length).toBeGreaterThan(40);
    expect(new Set(BANKS.map((b) => b.code)).size).toBe(BANKS.length);
    expect(BANKS.find((b) => b.code === DEFAULT_BANK_CODE)?.name).toBe('First Bank of Nigeria');
    expect(BANKS.find((b) => b.code === '057')?.name).toBe('Zenith Bank');
    expect(BANKS.find((b) => b.code === '058')?.name).toBe('Guaranty Trust Bank');
    for (const b of BANKS) expect(b.code).toMatch(/^[0-9A-Z]+$/);
  });

  it.each([
    ['UNITED BANK FOR AFRICA', 'United Bank for Africa'],
    ['STANBIC IBTC BANK', 'Stanbic IBTC Bank'],
    ['ACCESS BANK (DIAMOND)', 'Access Bank (Diamond)'],
    ['PARKWAY - READYCASH', 'Parkway - Readycash'],
  ])('%s reads %s', (raw, shown) => expect(bankTitle(raw)).toBe(shown));

  it('sends the chosen bank with its code and an account number of exactly 10 digits', () => {
    const form = { bankCode: '057', accountNumber: ' 1012345678 ', accountName: ' CRESTWOOD ', autoSettlement: true };
    expect(bankBody(form, BANKS)).toEqual({
      body: {
        bankName: 'Zenith Bank',
        bankCode: '057',
        accountNumber: '1012345678',
        accountName: 'CRESTWOOD',
        autoSettlement: true,
      },
    });
    for (const accountNumber of ['101234567', '10123456789', '10123-5678', '101234567a'])
      expect(bankBody({ ...form, accountNumber }, BANKS)).toEqual({ error: TEXTS.accountDigits });
    expect(bankBody({ ...form, accountName: ' ' }, BANKS)).toEqual({ error: TEXTS.accountRequired });
    expect(bankBody({ ...form, bankCode: '' }, BANKS)).toEqual({ error: TEXTS.chooseBank });
  });

  it('reads one account sent as a record as a list of one', () => {
    expect(bankAccountsOf({ data: { _id: 'a', bankName: 'X', autoSettlement: true } })).toHaveLength(1);
    expect(bankAccountsOf({ data: [{ _id: 'a' }, { _id: 'b' }] })).toHaveLength(2);
    expect(bankAccountsOf({})).toEqual([]);
  });
});

describe('grading scale', () => {
  const rows = (...r: [string, string, string?][]): GradeRow[] =>
    r.map(([grade, minScore, remark = '']) => ({ grade, minScore, remark }));

  it('saves the rows shown in order, dropping empty grades and reading an empty score as 0', () => {
    expect(checkScale(rows([' a ', '70', ' Excellent '], ['', '65'], ['f', '']))).toEqual({
      bands: [
        { grade: 'A', minScore: 70, remark: 'Excellent' },
        { grade: 'F', minScore: 0, remark: '' },
      ],
    });
  });

  it.each([
    ['a score that is no number', rows(['A', 'seventy'], ['F', '0']), TEXTS.scoreNeeded],
    ['a score over 100', rows(['A', '101'], ['F', '0']), 'Row 1 (A): the minimum score must be from 0 to 100.'],
    ['a negative score', rows(['A', '70'], ['F', '-1']), 'Row 2 (F): the minimum score must be from 0 to 100.'],
    [
      'two grades at one score',
      rows(['A', '70'], ['B', '70'], ['F', '0']),
      'Row 2 (B) starts at 70, as row 1 does: each grade needs its own minimum score.',
    ],
    ['no grade at 0', rows(['A', '70'], ['F', '10']), 'The lowest grade must start at 0.'],
    ['a grade of 4 characters', rows(['A+++', '70'], ['F', '0']), 'Row 1 (A+++): a grade has at most 3 characters.'],
    [
      'a remark of 41 characters',
      rows(['A', '70', 'x'.repeat(41)], ['F', '0']),
      'Row 1 (A): a remark has at most 40 characters.',
    ],
    ['one grade only', rows(['F', '0'], ['', '50']), 'A grading scale needs at least 2 grades.'],
  ])('refuses %s, naming the row', (_what, scale, error) => {
    expect(checkScale(scale)).toEqual({ error });
  });

  it('shows the standard scale until the school has its own', () => {
    expect(gradeRows(null).map((r) => `${r.grade}${r.minScore}`)).toEqual(['A70', 'B60', 'C50', 'D45', 'E40', 'F0']);
    expect(gradeRows([{ grade: 'P', minScore: 50, remark: 'Pass' }])[0]).toEqual({
      grade: 'P',
      minScore: '50',
      remark: 'Pass',
    });
  });
});

describe('school settings', () => {
  it('reads 3 CAs only when the record says 3, and the defaults for what it lacks', () => {
    expect(schoolSettingsOf({ data: { noOfCa: 3 } })).toMatchObject({
      noOfCa: 3,
      hasBranches: true,
      numberOfBranches: 3,
      rankingMethod: 'position',
      gradeBands: null,
    });
    expect(schoolSettingsOf({ data: { noOfCa: 4, rankingMethod: 'AVERAGE', gradeBands: [] } })).toMatchObject({
      noOfCa: 2,
      rankingMethod: 'average',
      gradeBands: null,
    });
    expect(schoolSettingsOf({ data: null })).toBeNull();
  });

  it('sends only 2 or 3 CAs and a whole number of branches', () => {
    const form = { noOfCa: '3', hasBranches: false, numberOfBranches: ' 2 ', rankingMethod: 'average' as const };
    expect(generalBody(form)).toEqual({
      body: { noOfCa: 3, hasBranches: false, numberOfBranches: 2, rankingMethod: 'average' },
    });
    expect(generalBody({ ...form, noOfCa: '4' })).toHaveProperty('error');
    expect(generalBody({ ...form, numberOfBranches: '0' })).toHaveProperty('error');
    expect(generalBody({ ...form, numberOfBranches: '1.5' })).toHaveProperty('error');
  });

  it("bases the scale's save on the general settings too, so a colleague's newer ones are not sent back", () => {
    const s = schoolSettingsOf({ data: { _id: 's', noOfCa: 2, updatedAt: 'v1', gradeBands: null } })!;
    expect(Object.keys(gradingBase(s)!.fields!)).toEqual([
      'noOfCa',
      'hasBranches',
      'numberOfBranches',
      'rankingMethod',
      'gradeBands',
    ]);
    expect(gradingBase(s)!.version).toBe('v1');
  });
});

describe('exam settings', () => {
  it('reads the rows and writes times as Jan 05, 2025, 14:30 or Not set', () => {
    const [row] = examSettingsOf({
      data: [
        {
          _id: 'e',
          term: { term: '1st' },
          session: { session: '2025/2026' },
          ca: { isOpen: true, openDate: '2025-01-05T14:30:00' },
        },
      ],
    });
    expect(row).toMatchObject({
      termName: 'First Term',
      sessionName: '2025/2026',
      ca: { isOpen: true },
      exam: { isOpen: false },
    });
    expect(portalTime(row.ca.openDate)).toBe('Jan 05, 2025, 14:30');
    expect(portalTime(row.ca.closeDate)).toBe('Not set');
    expect(examSettingsOf({ examSettings: [{ _id: 'x' }] })).toHaveLength(1);
    expect(examSettingsOf({ message: 'none' })).toEqual([]);
  });

  const sessions = [
    { _id: 's1', session: '2024/2025' },
    { _id: 's2', session: '2025/2026' },
  ];
  const terms = [
    { _id: 't1', term: '3rd', status: 'inactive', session: '2024/2025' },
    { _id: 't2', term: '1st', status: 'active', session: { _id: 's2', session: '2025/2026' } },
    { _id: 't3', term: '2nd', status: 'inactive', session: 's2' },
    { _id: 't4', term: '3rd', status: 'inactive', session: null },
  ];

  it("offers the chosen session's terms (by name, id or record) and terms without a session", () => {
    expect(termsOffered(terms, sessions, 's2').map((t) => t._id)).toEqual(['t2', 't3', 't4']);
    expect(termsOffered(terms, sessions, 's1').map((t) => t._id)).toEqual(['t1', 't4']);
    expect(termsOffered(terms, sessions, '')).toHaveLength(4);
  });

  it('preselects the active term and its session, else the first session and no term', () => {
    expect(preselect(terms, sessions)).toEqual({ sessionId: 's2', termId: 't2' });
    expect(preselect([{ ...terms[0], status: 'active' }], sessions)).toEqual({ sessionId: 's1', termId: 't1' });
    expect(
      preselect(
        terms.map((t) => ({ ...t, status: 'inactive' })),
        sessions,
      ),
    ).toEqual({ sessionId: 's1', termId: '' });
  });
});

describe('password', () => {
  it.each([
    ['', 'secret1', 'secret1', TEXTS.enterCurrent],
    ['old', '12345', '12345', TEXTS.tooShort],
    ['old', '123456', '123457', TEXTS.mismatch],
    ['old', '123456', '123456', null],
  ])('%j %j %j', (current, next, confirm, refusal) => {
    expect(passwordRefusal(current, next, confirm)).toBe(refusal);
  });
});
