// The school's profile and settings: school details and logo, exam windows and their switches,
// school settings with the grading scale, bank accounts; versions and 412 on every edit.
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import { call, DEMO, login } from './harness';

const sb = inject('sandbox');
let director = '';
let teacher = '';
let exams = '';
const as =
  (token: () => string) =>
  (method: string, path: string, body?: unknown, headers: Record<string, string> = {}) =>
    call(sb.base, method, path, { token: token(), body, headers });
const api = as(() => director);

const STANDARD = [
  { grade: 'A', minScore: 70, remark: 'Excellent' },
  { grade: 'B', minScore: 60, remark: 'Very Good' },
  { grade: 'C', minScore: 50, remark: 'Good' },
  { grade: 'F', minScore: 0, remark: 'Fail' },
];
const settings = async () => (await api('GET', '/school-settings')).body.data;

// The sandbox is shared by every contract file: what these tests change goes back as it was.
let schoolBefore: Record<string, unknown> = {};
let settingsBefore: Record<string, unknown> = {};

beforeAll(async () => {
  director = (await login(sb.base, DEMO.director)).token;
  teacher = (await login(sb.base, DEMO.teacher)).token;
  exams = (await login(sb.base, 'exams@crestwood.sch.ng')).token;
  schoolBefore = (await api('GET', '/schools/director/school')).body.data;
  settingsBefore = await settings();
});

afterAll(async () => {
  // (The logo stays: the demo crest is a data address, which the logo route rightly refuses.)
  const { motto, state, lga } = schoolBefore;
  expect((await api('PUT', '/schools/update-by-director', { motto, state, lga })).status).toBe(200);
  const { noOfCa, gradeBands, rankingMethod, hasBranches, numberOfBranches } = settingsBefore;
  expect(
    (await api('POST', '/school-settings', { noOfCa, gradeBands, rankingMethod, hasBranches, numberOfBranches }))
      .status,
  ).toBe(200);
});

describe('school settings', () => {
  it('keeps the grading scale when a save sends none, and null returns to the standard scale', async () => {
    expect((await api('POST', '/school-settings', { gradeBands: STANDARD })).status).toBe(200);
    const saved = await api('POST', '/school-settings', {
      noOfCa: 3,
      hasBranches: true,
      numberOfBranches: 2,
      rankingMethod: 'average',
    });
    expect(saved.status).toBe(200);
    expect(await settings()).toMatchObject({ noOfCa: 3, rankingMethod: 'average', gradeBands: STANDARD });
    expect((await login(sb.base, DEMO.teacher)).noOfCa).toBe(3);

    expect((await api('POST', '/school-settings', { noOfCa: 2, gradeBands: null })).status).toBe(200);
    const after = await settings();
    expect(after.noOfCa).toBe(2);
    expect(after.gradeBands ?? null).toBeNull();
  });

  it.each([
    ['noOfCa 4', { noOfCa: 4 }, /noOfCa must be 2 or 3/],
    ['noOfCa as text', { noOfCa: '3' }, /noOfCa must be 2 or 3/],
    ['ranking by mood', { rankingMethod: 'mood' }, /rankingMethod/],
    ['no band at 0', { gradeBands: [STANDARD[0], { grade: 'F', minScore: 10, remark: '' }] }, /start at 0/],
    ['two bands at 60', { gradeBands: [...STANDARD, { grade: 'B2', minScore: 60, remark: '' }] }, /Grade row 5/],
    [
      'a minimum over 100',
      { gradeBands: [{ grade: 'A', minScore: 101, remark: '' }, STANDARD[3]] },
      /Grade row 1.*0 to 100/,
    ],
    ['a minimum as text', { gradeBands: [STANDARD[3], { grade: 'A', minScore: '70', remark: '' }] }, /Grade row 2/],
    ['a four-letter grade', { gradeBands: [{ grade: 'AAAA', minScore: 70, remark: '' }, STANDARD[3]] }, /Grade row 1/],
    [
      'a long remark',
      { gradeBands: [STANDARD[3], { grade: 'A', minScore: 70, remark: 'x'.repeat(41) }] },
      /Grade row 2.*40/,
    ],
    ['one band only', { gradeBands: [STANDARD[3]] }, /2 to 12/],
  ])('refuses %s and changes nothing', async (_what, body, message) => {
    const before = await settings();
    const r = await api('POST', '/school-settings', body);
    expect(r.status).toBe(400);
    expect(r.body.message).toMatch(message);
    expect((await settings()).updatedAt).toBe(before.updatedAt);
  });

  it('refuses a save on an older version with 412 and the settings as they stand', async () => {
    const before = await settings();
    expect((await api('POST', '/school-settings', { rankingMethod: 'position' })).status).toBe(200);
    const stale = await api('POST', '/school-settings', { noOfCa: 3 }, { 'If-Match': `"${before.updatedAt}"` });
    expect(stale.status).toBe(412);
    expect(stale.body.data.noOfCa).toBe(before.noOfCa);
    expect((await settings()).noOfCa).toBe(before.noOfCa);
  });

  it('is for school heads only', async () => {
    expect((await as(() => teacher)('POST', '/school-settings', { noOfCa: 3 })).status).toBe(403);
  });
});

describe('school details and logo', () => {
  it('updates the fields sent, versioned, and keeps a logo address', async () => {
    const school = (await api('GET', '/schools/director/school')).body.data;
    const r = await api(
      'PUT',
      '/schools/update-by-director',
      { motto: 'Light and Truth', state: 'Ogun', lga: 'Abeokuta South' },
      { 'If-Match': `"${school.updatedAt}"` },
    );
    expect(r.status).toBe(200);
    expect(r.body.data).toMatchObject({ schoolName: school.schoolName, motto: 'Light and Truth', state: 'Ogun' });
    const stale = await api(
      'PUT',
      '/schools/update-by-director',
      { motto: 'Old' },
      { 'If-Match': `"${school.updatedAt}"` },
    );
    expect(stale.status).toBe(412);
    expect(stale.body.data.motto).toBe('Light and Truth');
    expect((await api('PUT', '/schools/update-by-director', { schoolName: '  ' })).status).toBe(400);

    expect((await api('PUT', '/schools/update-logo', { logo: 'javascript:alert(1)' })).status).toBe(400);
    const logo = await api('PUT', '/schools/update-logo', { logo: 'http://127.0.0.1:1/api/v1/uploads/x.png' });
    expect(logo.status).toBe(200);
    expect((await api('GET', '/schools/director/school')).body.data.logo).toBe(
      'http://127.0.0.1:1/api/v1/uploads/x.png',
    );
    expect((await as(() => teacher)('PUT', '/schools/update-logo', { logo: 'https://a/b.png' })).status).toBe(403);
  });

  it("keeps the staff member's own picture", async () => {
    const r = await as(() => teacher)('PUT', '/staff/upload-profile', { image: 'https://files.example/me.png' });
    expect(r.status).toBe(200);
    expect((await as(() => teacher)('GET', '/staff/me')).body.data.image).toBe('https://files.example/me.png');
  });
});

describe('exam settings', () => {
  it('creates one per term, edits dates, switches windows on the version shown, deletes', async () => {
    const terms = (await api('GET', '/term?limit=100')).body.terms as any[];
    const taken = new Set(((await api('GET', '/exam-settings')).body.data as any[]).map((e) => e.term?._id ?? e.term));
    const free = terms.find((t) => !taken.has(t._id))!;
    const sessions = (await api('GET', '/session?limit=100')).body.sessions as any[];
    const session = sessions.find((s) => s.session === free.session || s._id === free.session)._id;
    const window = { openDate: '2026-01-05T08:00:00.000Z', closeDate: '2026-01-20T17:00:00.000Z' };
    const made = await as(() => exams)('POST', '/exam-settings', { term: free._id, session, ca: window, exam: window });
    expect(made.body.message).toBe('Exam settings created successfully');
    const id = made.body.data._id;
    expect(made.body.data.ca).toMatchObject({ isOpen: false, ...window });
    expect((await api('POST', '/exam-settings', { term: free._id, session, ca: window })).status).toBe(409);
    expect(
      (
        await api('PUT', `/exam-settings/${id}`, {
          ca: { openDate: '2026-02-01T00:00:00.000Z', closeDate: '2026-01-01T00:00:00.000Z' },
        })
      ).status,
    ).toBe(400);

    const shown = made.body.data.updatedAt;
    const opened = await api('PATCH', `/exam-settings/${id}/ca-portal`, undefined, { 'If-Match': `"${shown}"` });
    expect(opened.body).toMatchObject({ message: 'CA Portal is now Open', data: { ca: { isOpen: true } } });
    // Pressed again on the row as first shown: refused, the window stays open.
    const stale = await api('PATCH', `/exam-settings/${id}/ca-portal`, undefined, { 'If-Match': `"${shown}"` });
    expect(stale.status).toBe(412);
    expect(stale.body.data.ca.isOpen).toBe(true);
    const closed = await api('PATCH', `/exam-settings/${id}/exam-portal`);
    expect(closed.body.message).toBe('Exam Portal is now Open');

    expect((await as(() => teacher)('PATCH', `/exam-settings/${id}/ca-portal`)).status).toBe(403);
    expect((await api('DELETE', `/exam-settings/${id}`)).status).toBe(200);
    expect(((await api('GET', '/exam-settings')).body.data as any[]).some((e) => e._id === id)).toBe(false);
  });
});

describe('bank details', () => {
  it('lists the demo account and adds one with a 10-digit number, director only', async () => {
    const before = (await api('GET', '/school-bank-details')).body.data as any[];
    expect(before[0]).toMatchObject({ bankName: 'First Bank of Nigeria', bankCode: '011' });
    const account = {
      bankName: 'ZENITH BANK',
      accountNumber: '1012345678',
      accountName: 'CRESTWOOD',
      bankCode: '057',
      autoSettlement: false,
    };
    expect((await api('POST', '/school-bank-details', account)).status).toBe(200);
    expect((await api('POST', '/school-bank-details', account)).status).toBe(409);
    for (const accountNumber of ['101234567', '10123456789', '10123456a8'])
      expect((await api('POST', '/school-bank-details', { ...account, accountNumber })).status).toBe(400);
    expect(
      (await api('POST', '/school-bank-details', { ...account, accountNumber: '2012345678', bankCode: '' })).status,
    ).toBe(400);
    expect(
      (await as(() => exams)('POST', '/school-bank-details', { ...account, accountNumber: '3012345678' })).status,
    ).toBe(403);
    expect(((await api('GET', '/school-bank-details')).body.data as any[]).length).toBe(before.length + 1);
  });
});
