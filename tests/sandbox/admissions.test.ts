// Admissions: cycles opened, closed and reopened by the school, applicants' decisions that never
// silently override a colleague's, and staff records under the same conflict-safe rule.
import { beforeAll, describe, expect, inject, it } from 'vitest';
import { call, DEMO, login } from './harness';

const sb = inject('sandbox');
let director = '';
let exams = '';
let teacher = '';
let bursar = '';
let sessionId = '';
const api = (method: string, path: string, body?: unknown, token = director, headers?: Record<string, string>) =>
  call(sb.base, method, path, { token, body, headers });
const cycles = async () => (await api('GET', '/application?limit=100')).body.data as any[];
const applicantsOf = async (cycleId: string) =>
  (await api('GET', `/admission?applicationId=${cycleId}&limit=500`)).body.data as any[];
const quoted = (v: string) => `"${v}"`;

let open: any;
let closed: any;

beforeAll(async () => {
  [director, exams, teacher, bursar] = await Promise.all(
    [DEMO.director, 'exams@crestwood.sch.ng', DEMO.teacher, 'bursar@crestwood.sch.ng'].map(
      async (e) => (await login(sb.base, e)).token,
    ),
  );
  sessionId = (await api('GET', '/session?limit=100')).body.sessions.find((s: any) => s.session === '2025/2026')._id;
  const all = await cycles();
  open = all.find((c) => c.status === 'open');
  closed = all.find((c) => c.status === 'closed');
});

describe('the demo intake', () => {
  it('has an open cycle of 240 applicants over pages, counted as the cycle says', async () => {
    expect(open).toMatchObject({ currentApplications: 240, maxApplications: 300, applicationFee: 10000 });
    expect(open.sessionId).toMatchObject({ _id: sessionId, session: '2025/2026' });
    expect(closed.currentApplications).toBeGreaterThan(0);
    const first = await api('GET', `/admission?applicationId=${open._id}&limit=200`);
    expect(first.body.data).toHaveLength(200);
    expect(first.body.pagination).toMatchObject({ totalItems: 240, totalPages: 2 });
    const second = await api('GET', `/admission?applicationId=${open._id}&limit=200&page=2`);
    expect(second.body.data).toHaveLength(40);
    const ids = new Set([...first.body.data, ...second.body.data].map((a: any) => a._id));
    expect(ids.size).toBe(240);
    // Every applicant names its cycle, so an answer can be told apart from another cycle's.
    for (const c of [open, closed]) {
      const list = await applicantsOf(c._id);
      expect(list).toHaveLength(c.currentApplications);
      expect(list.every((a) => a.applicationId === c._id)).toBe(true);
    }
  });

  it('holds every status and names a screen must show as text, stored as typed', async () => {
    const list = await applicantsOf(open._id);
    expect(new Set(list.map((a) => a.applicationStatus))).toEqual(
      new Set(['submitted', 'under_review', 'approved', 'rejected', 'waitlisted']),
    );
    const names = list.map((a) => a.childFullName);
    expect(names[0]).toBe('<b>Chidinma</b> Okafor');
    expect(names).toContain('<img src=x onerror=alert(1)> Tobi Ajayi');
    expect(names).toContain('Ọlámídé Adéwálé');
    expect(list.some((a) => a.parent.email === undefined)).toBe(true);
    for (const a of list.filter((x) => x.applicationStatus === 'rejected')) expect(a.reviewNotes).toBeTruthy();
  });

  it('answers 404 for a cycle that does not exist rather than an empty intake', async () => {
    const r = await api('GET', '/admission?applicationId=000000000000000000000000');
    expect(r.status).toBe(404);
  });
});

describe('opening a cycle', () => {
  const cycle = (over: Record<string, unknown> = {}) => ({
    title: '  2026/2027 General Admissions ',
    description: 'Entry into every class.',
    sessionId,
    applicationFee: 15000,
    startDate: '2026-05-04',
    endDate: '2026-08-28',
    status: 'open',
    ...over,
  });

  it('creates a cycle that lists with its session, dates and no applicants', async () => {
    const r = await api('POST', '/application', cycle({ applicationFee: 0 }), exams);
    expect(r.status).toBe(200);
    const listed = (await cycles()).find((c) => c._id === r.body.data._id);
    expect(listed).toMatchObject({
      title: '2026/2027 General Admissions',
      applicationFee: 0,
      startDate: '2026-05-04T00:00:00.000Z',
      endDate: '2026-08-28T00:00:00.000Z',
      status: 'open',
      currentApplications: 0,
      sessionId: { session: '2025/2026' },
    });
    expect(listed).not.toHaveProperty('maxApplications');
    expect(
      (await api('POST', '/application', cycle({ endDate: '2026-05-04', maxApplications: 30 }))).body.data,
    ).toMatchObject({ maxApplications: 30, endDate: '2026-05-04T00:00:00.000Z' });
  });

  it.each([
    ['a fee in text', { applicationFee: 'abc' }, 400, /applicationFee must be a number/],
    ['a fee in digits but as text', { applicationFee: '5000' }, 400, /applicationFee must be a number/],
    ['a negative fee', { applicationFee: -1 }, 400, /applicationFee must be at least 0/],
    ['a fee in kobo', { applicationFee: 99.5 }, 400, /applicationFee must be a whole number/],
    [
      'a close before the open',
      { startDate: '2026-05-04', endDate: '2026-05-03' },
      400,
      /closing date cannot be before/,
    ],
    ['a date that is none', { startDate: '04/05/2026' }, 400, /startDate must be a date/],
    ['no close date', { endDate: undefined }, 400, /endDate must be a date/],
    ['a blank title', { title: '   ' }, 400, /title is required/],
    ['a maximum of 0', { maxApplications: 0 }, 400, /maxApplications must be at least 1/],
    ['a maximum in text', { maxApplications: '030' }, 400, /maxApplications must be a number/],
    ['an unknown status', { status: 'closed' }, 400, /status must be open or draft/],
    ['an unknown session', { sessionId: '000000000000000000000000' }, 404, /sessionId not found/],
  ])('refuses %s and creates nothing', async (_, over, status, message) => {
    const before = (await cycles()).length;
    const r = await api('POST', '/application', cycle(over));
    expect(r.status).toBe(status);
    expect(r.body.message).toMatch(message);
    expect((await cycles()).length).toBe(before);
  });

  it.each([
    ['a teacher', () => teacher],
    ['a finance officer', () => bursar],
  ])('is not for %s, nor are the lists', async (_, token) => {
    expect((await api('POST', '/application', cycle(), token())).status).toBe(403);
    expect((await api('GET', '/application', undefined, token())).status).toBe(403);
    expect((await api('GET', `/admission?applicationId=${open._id}`, undefined, token())).status).toBe(403);
    expect(
      (
        await api(
          'PATCH',
          `/admission/${(await applicantsOf(open._id))[1]._id}/status`,
          { applicationStatus: 'approved' },
          token(),
        )
      ).status,
    ).toBe(403);
  });
});

describe('closing and reopening', () => {
  it('closes and reopens, a repeat changes nothing, a stale version is refused', async () => {
    const made = (
      await api('POST', '/application', {
        title: 'Staff children intake',
        description: 'For children of the staff.',
        sessionId,
        startDate: '2026-01-05',
        endDate: '2026-02-27',
      })
    ).body.data;
    const shut = await api('PATCH', `/application/${made._id}/close`);
    expect(shut.body.data.status).toBe('closed');
    const again = await api('PATCH', `/application/${made._id}/close`);
    expect(again.status).toBe(200);
    expect(again.body.data.updatedAt).toBe(shut.body.data.updatedAt);
    const stale = await api('PATCH', `/application/${made._id}/reopen`, undefined, director, {
      'If-Match': quoted(made.updatedAt),
    });
    expect(stale.status).toBe(412);
    expect(stale.body.data).toMatchObject({ status: 'closed', currentApplications: 0 });
    const reopened = await api('PATCH', `/application/${made._id}/reopen`, undefined, exams, {
      'If-Match': quoted(shut.body.data.updatedAt),
    });
    expect(reopened.body.data.status).toBe('open');
    expect((await cycles()).find((c) => c._id === made._id).status).toBe('open');
    expect((await api('PATCH', '/application/000000000000000000000000/close')).status).toBe(404);
  });
});

describe("an applicant's status", () => {
  const setStatus = (id: string, body: unknown, headers?: Record<string, string>, token = director) =>
    api('PATCH', `/admission/${id}/status`, body, token, headers);
  const current = async (id: string) => (await applicantsOf(open._id)).find((a) => a._id === id);
  let pending: any[] = [];
  beforeAll(async () => {
    pending = (await applicantsOf(open._id)).filter((a) => a.applicationStatus === 'submitted');
  });

  it('approves and declines with the notes given, each with a fresh version', async () => {
    const [a, b] = pending;
    const yes = await setStatus(
      a._id,
      { applicationStatus: 'approved', reviewNotes: 'Application approved after review' },
      undefined,
      exams,
    );
    expect(yes.status).toBe(200);
    const no = await setStatus(b._id, { applicationStatus: 'rejected', reviewNotes: '  Did not sit the test. ' });
    expect(await current(a._id)).toMatchObject({
      applicationStatus: 'approved',
      reviewNotes: 'Application approved after review',
    });
    const declined = await current(b._id);
    expect(declined).toMatchObject({ applicationStatus: 'rejected', reviewNotes: 'Did not sit the test.' });
    expect(declined.updatedAt).toBe(no.body.data.updatedAt);
    expect(declined.updatedAt > b.updatedAt).toBe(true);
    // The count of the cycle is the count of its applicants, decided or not.
    expect((await cycles()).find((c) => c._id === open._id).currentApplications).toBe(240);
  });

  it.each([
    ['a decline without a reason', { applicationStatus: 'rejected', reviewNotes: '  ' }, /reason is required/],
    ['an unknown status', { applicationStatus: 'admitted' }, /applicationStatus must be one of/],
    ['no status', { reviewNotes: 'fine' }, /applicationStatus must be one of/],
    ['notes that are not text', { applicationStatus: 'approved', reviewNotes: 42 }, /reviewNotes must be text/],
  ])('refuses %s and changes nothing', async (_, body, message) => {
    const who = pending[2];
    const r = await setStatus(who._id, body);
    expect(r.status).toBe(400);
    expect(r.body.message).toMatch(message);
    expect(await current(who._id)).toEqual(who);
  });

  it("refuses a decision made on a copy a colleague's decision has replaced", async () => {
    const who = pending[3];
    // Two officers saw the same applicant; one declines first.
    const first = await setStatus(
      who._id,
      { applicationStatus: 'rejected', reviewNotes: 'Class is full.' },
      {
        'If-Match': quoted(who.updatedAt),
      },
    );
    expect(first.status).toBe(200);
    const second = await setStatus(
      who._id,
      { applicationStatus: 'approved', reviewNotes: 'Application approved after review' },
      {
        'If-Match': quoted(who.updatedAt),
        'Idempotency-Key': `adm-clash-${Date.now()}`,
      },
      exams,
    );
    expect(second.status).toBe(412);
    expect(second.body.version).toBe(first.body.data.updatedAt);
    expect(second.body.data).toMatchObject({
      _id: who._id,
      applicationStatus: 'rejected',
      reviewNotes: 'Class is full.',
    });
    expect((await current(who._id)).applicationStatus).toBe('rejected');
    // On the version it was shown, the same decision goes through.
    const retried = await setStatus(
      who._id,
      { applicationStatus: 'approved', reviewNotes: 'Place found.' },
      {
        'If-Match': quoted(second.body.version),
      },
    );
    expect(retried.status).toBe(200);
    expect((await current(who._id)).applicationStatus).toBe('approved');
  });

  it('answers 404 for an applicant that does not exist', async () => {
    expect((await setStatus('000000000000000000000000', { applicationStatus: 'approved' })).status).toBe(404);
  });
});

describe('staff records and their versions', () => {
  const member = async (id: string) =>
    ((await api('GET', '/staff?limit=300')).body.staffMembers as any[]).find((s) => s._id === id);
  let subject: any;
  beforeAll(async () => {
    // A teacher no test signs in as, so deactivating them ends nobody's session.
    subject = ((await api('GET', '/staff?limit=300&staffType=teacher')).body.staffMembers as any[]).find(
      (s) => s.email !== DEMO.teacher && s.email !== DEMO.pendingChange,
    );
  });

  it.each([
    ['an edit', 'PUT', (id: string) => `/staff/${id}`, { otherName: 'Stale' }],
    ['a status change', 'PATCH', (id: string) => `/staff/deactivate/${id}?status=inactive`, undefined],
  ] as const)('refuses %s on an old version with 412 and the current record', async (_, method, path, body) => {
    const before = await member(subject._id);
    const r = await api(method, path(subject._id), body, director, { 'If-Match': '"2020-01-01T00:00:00.000Z"' });
    expect(r.status).toBe(412);
    expect(r.body.version).toBe(before.updatedAt ?? before.createdAt);
    expect(r.body.data).toMatchObject({ _id: subject._id, status: before.status, otherName: before.otherName });
    expect(await member(subject._id)).toEqual(before);
  });

  it('applies an edit and a status change on the current version, each giving a new one', async () => {
    const before = await member(subject._id);
    const edit = await api('PUT', `/staff/${subject._id}`, { otherName: 'Current' }, director, {
      'If-Match': quoted(before.updatedAt ?? before.createdAt),
    });
    expect(edit.status).toBe(200);
    const off = await api('PATCH', `/staff/deactivate/${subject._id}?status=inactive`, undefined, director, {
      'If-Match': quoted(edit.body.data.updatedAt),
    });
    expect(off.status).toBe(200);
    expect(off.body.data.updatedAt > edit.body.data.updatedAt).toBe(true);
    const back = await api('PATCH', `/staff/deactivate/${subject._id}?status=active`, undefined, director, {
      'If-Match': quoted(edit.body.data.updatedAt),
    });
    expect(back.status).toBe(412);
    expect(await member(subject._id)).toMatchObject({ otherName: 'Current', status: 'inactive' });
    await api('PATCH', `/staff/deactivate/${subject._id}?status=active`);
  });
});
