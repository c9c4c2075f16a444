// The administration desk's records: branch campuses, complaint tickets and the activity log.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { call, DEMO, login, startSandbox, type RunningSandbox } from './harness';

let sb: RunningSandbox;
let director = '';
let teacher = '';
let bursar = '';
let school = '';

beforeAll(async () => {
  // A server of its own: these tests move the main campus and add tickets.
  sb = await startSandbox(['--seed', 'demo']);
  const d = await login(sb.base, DEMO.director);
  director = d.token;
  school = typeof d.staffMember.school === 'string' ? d.staffMember.school : d.staffMember.school._id;
  teacher = (await login(sb.base, DEMO.teacher)).token;
  bursar = (await login(sb.base, 'bursar@crestwood.sch.ng')).token;
});
afterAll(async () => {
  await sb?.stop();
});

const as =
  (token: () => string) =>
  (method: string, path: string, body?: unknown, headers: Record<string, string> = {}) =>
    call(sb.base, method, path, { token: token(), body, headers });
const api = as(() => director);
const ifMatch = (version: string) => ({ 'If-Match': `"${version}"` });
const branches = async (query = '') => (await api('GET', `/branches?page=1&limit=50${query}`)).body;
const branchNamed = async (name: string) => ((await branches()).data as any[]).find((b) => b.branchName === name);

describe('branch campuses', () => {
  it('adds a campus with a server-made code when none is given, and lists it', async () => {
    const before = (await branches()).pagination.totalItems;
    const made = await api('POST', '/branches', {
      branchName: 'Crestwood Heritage Academy, Ibadan',
      schoolId: school,
      address: '4 Ring Road',
      city: 'Ibadan',
      state: 'Oyo',
      lga: 'Ibadan South-West',
      phoneNumber: '+234 802 000 1111',
      email: 'Ibadan@Crestwood.sch.ng',
      description: '',
    });
    expect(made.status).toBe(200);
    expect(made.body.data.branchCode).toMatch(/^BR-\d{3}$/);
    expect(made.body.data).toMatchObject({ isMainBranch: false, status: 'active', email: 'ibadan@crestwood.sch.ng' });
    const after = await branches();
    expect(after.pagination.totalItems).toBe(before + 1);
    expect((await branches('&q=oyo')).data.map((b: any) => b.branchName)).toEqual([
      'Crestwood Heritage Academy, Ibadan',
    ]);
    // The search box offers the address too.
    expect((await branches('&q=ring%20road')).data).toHaveLength(1);
  });

  it.each([
    ['no name', { branchName: '  ' }, 400, /branchName is required/],
    ['a name in use', { branchName: 'crestwood heritage academy, lekki' }, 409, /name already exists/],
    ['a code in use', { branchName: 'New campus', branchCode: 'cha-ikj' }, 409, /branch code already exists/],
    ['a bad e-mail address', { branchName: 'New campus', email: 'not-an-address' }, 400, /e-mail/],
    ['another school', { branchName: 'New campus', schoolId: 'ffffffffffffffffffffffff' }, 403, /own school/],
    ['a name too long', { branchName: 'x'.repeat(101) }, 400, /branchName/],
  ])('refuses a campus with %s', async (_, body, status, message) => {
    const r = await api('POST', '/branches', body);
    expect(r.status).toBe(status);
    expect(r.body.message).toMatch(message);
  });

  it('lets a director alone manage campuses', async () => {
    const lekki = await branchNamed('Crestwood Heritage Academy, Lekki');
    for (const [method, path, body] of [
      ['POST', '/branches', { branchName: 'Teacher campus' }],
      ['PUT', `/branches/${lekki._id}`, { city: 'Ajah' }],
      ['PATCH', `/branches/${lekki._id}/set-main`, {}],
      ['DELETE', `/branches/${lekki._id}`, undefined],
    ] as const)
      expect((await as(() => teacher)(method, path, body)).status).toBe(403);
  });

  it('edits a campus on its version, never its code, and refuses a stale edit with the campus as it stands', async () => {
    const lekki = await branchNamed('Crestwood Heritage Academy, Lekki');
    expect(lekki.updatedAt).toBeTruthy();
    const edited = await api('PUT', `/branches/${lekki._id}`, { city: 'Lekki Phase 1' }, ifMatch(lekki.updatedAt));
    expect(edited.status).toBe(200);
    expect(edited.body.data).toMatchObject({ city: 'Lekki Phase 1', branchCode: 'CHA-LKK' });
    expect(edited.body.data.updatedAt).not.toBe(lekki.updatedAt);

    const stale = await api('PUT', `/branches/${lekki._id}`, { city: 'Ajah' }, ifMatch(lekki.updatedAt));
    expect(stale.status).toBe(412);
    expect(stale.body.data).toMatchObject({ city: 'Lekki Phase 1' });
    expect(stale.body.version).toBe(edited.body.data.updatedAt);
    expect((await branchNamed('Crestwood Heritage Academy, Lekki')).city).toBe('Lekki Phase 1');

    const recode = await api('PUT', `/branches/${lekki._id}`, { branchCode: 'LKK-2' });
    expect(recode.status).toBe(400);
  });

  it('moves the main-campus mark, so a choice made on the old list is stale and names the new main campus', async () => {
    const list = (await branches()).data as any[];
    const [lekki, abeokuta] = ['Lekki', 'Abeokuta'].map((n) => list.find((b) => b.branchName.endsWith(n)));
    const moved = await api('PATCH', `/branches/${lekki._id}/set-main`, {}, ifMatch(lekki.updatedAt));
    expect(moved.status).toBe(200);
    const now = (await branches()).data as any[];
    expect(now.filter((b) => b.isMainBranch).map((b) => b.branchName)).toEqual([lekki.branchName]);
    // Every campus holds the mark, so every campus has a new version.
    for (const b of now) expect(b.updatedAt).not.toBe(list.find((x) => x._id === b._id)?.updatedAt);

    // A colleague's choice of Abeokuta, made on the list from before.
    const stale = await api('PATCH', `/branches/${abeokuta._id}/set-main`, {}, ifMatch(abeokuta.updatedAt));
    expect(stale.status).toBe(412);
    expect(stale.body.data.mainBranch).toMatchObject({ _id: lekki._id, name: lekki.branchName });
    expect(stale.body.data.isMainBranch).toBe(false);
  });

  it('deletes a satellite but never the main campus', async () => {
    const list = (await branches()).data as any[];
    const main = list.find((b) => b.isMainBranch);
    const refused = await api('DELETE', `/branches/${main._id}`);
    expect(refused.status).toBe(400);
    expect(refused.body.message).toMatch(/main campus cannot be deleted/);
    const ibadan = list.find((b) => b.branchName.endsWith('Ibadan'));
    expect((await api('DELETE', `/branches/${ibadan._id}`)).status).toBe(200);
    expect(await branchNamed(ibadan.branchName)).toBeUndefined();
    expect((await api('DELETE', `/branches/${ibadan._id}`)).status).toBe(404);
  });
});

describe('complaint tickets', () => {
  const tickets = async () => (await api('GET', '/complain/school')).body.data as any[];

  it('holds demo tickets in both directions, answered and not', async () => {
    const all = await tickets();
    expect(new Set(all.map((t) => t.complainType))).toEqual(new Set(['school-to-admin', 'staff-to-school']));
    expect(all.some((t) => t.replies.length > 0) && all.some((t) => t.status === 'pending')).toBe(true);
    expect(all.every((t) => t.senderId?.firstName && t.updatedAt)).toBe(true);
  });

  it.each(['school-to-admin', 'staff-to-school'])(
    'files a ticket to %s, newest first, sent by the filer',
    async (type) => {
      const filed = await as(() => teacher)('POST', `/complain/${type}`, {
        subject: `Projector in the lab (${type})`,
        message: '<b>It flickers</b>',
        complainType: type,
      });
      expect(filed.status).toBe(200);
      const [first] = await tickets();
      expect(first).toMatchObject({ subject: `Projector in the lab (${type})`, status: 'pending', complainType: type });
      expect(first.message).toBe('<b>It flickers</b>');
      expect(first.senderId.email).toBe(DEMO.teacher);
    },
  );

  it.each([
    ['no subject', 'school-to-admin', { subject: ' ', message: 'x' }, 400],
    ['no message', 'school-to-admin', { subject: 'x', message: '' }, 400],
    [
      'the other channel in the body',
      'staff-to-school',
      { subject: 'x', message: 'y', complainType: 'school-to-admin' },
      400,
    ],
  ])('refuses a ticket with %s', async (_, type, body, status) => {
    expect((await api('POST', `/complain/${type}`, body)).status).toBe(status);
  });

  it('refuses staff who do not work the desk', async () => {
    expect((await as(() => bursar)('POST', '/complain/staff-to-school', { subject: 'x', message: 'y' })).status).toBe(
      403,
    );
  });

  it('appends a reply and answers with the ticket; resolves on the ticket version, once', async () => {
    const [ticket] = (await tickets()).filter((t) => t.status === 'pending');
    const replied = await api('POST', `/complain/school/${ticket._id}/reply`, { message: 'Looking into it.' });
    expect(replied.status).toBe(200);
    expect(replied.body.complaint.replies.at(-1)).toMatchObject({ message: 'Looking into it.', senderModel: 'Staff' });
    expect(replied.body.complaint.replies).toHaveLength(ticket.replies.length + 1);
    expect((await api('POST', `/complain/school/${ticket._id}/reply`, { message: '  ' })).status).toBe(400);

    // Based on the ticket from before the reply: stale.
    const stale = await api('PATCH', `/complain/school/${ticket._id}/resolve`, undefined, ifMatch(ticket.updatedAt));
    expect(stale.status).toBe(412);
    expect(stale.body.data.status).toBe('pending');
    const current = replied.body.complaint.updatedAt;
    const resolved = await api('PATCH', `/complain/school/${ticket._id}/resolve`, undefined, ifMatch(current));
    expect(resolved.status).toBe(200);
    expect(resolved.body.data.status).toBe('resolved');
    // A second resolution (a colleague's, or a replay) changes nothing.
    const again = await api('PATCH', `/complain/school/${ticket._id}/resolve`);
    expect(again.status).toBe(200);
    expect(again.body.data.updatedAt).toBe(resolved.body.data.updatedAt);
  });
});

describe('activity logs', () => {
  const logs = (query: string, token = () => director) =>
    as(token)('GET', `/activity-logs/school?${query}`).then((r) => r);

  it('holds a year of entries, newest first, paged by the server', async () => {
    const all = (await logs('page=1&limit=5000')).body.data;
    const times = (all.activities as any[]).map((a) => Date.parse(a.createdAt));
    expect(all.totalActivities).toBe(times.length);
    expect(times.length).toBeGreaterThan(800);
    expect([...times].sort((a, b) => b - a)).toEqual(times);
    expect((times[0] - times.at(-1)!) / 86_400_000).toBeGreaterThan(360);
    const page3 = (await logs('page=3&limit=10')).body.data;
    expect(page3.activities.map((a: any) => a._id)).toEqual(all.activities.slice(20, 30).map((a: any) => a._id));
    expect(page3.totalActivities).toBe(all.totalActivities);
  });

  it('names the staff member in full and filters by module and status', async () => {
    const { activities } = (await logs('page=1&limit=5000&module=fees&status=failed')).body.data;
    expect(activities.length).toBeGreaterThan(0);
    expect(activities.every((a: any) => a.module === 'fees' && a.status === 'failed')).toBe(true);
    const withOther = ((await logs('page=1&limit=5000')).body.data.activities as any[]).find(
      (a) => a.userId?.otherName,
    );
    expect(withOther.userId).toMatchObject({ firstName: expect.any(String), surname: expect.any(String) });
  });

  it('logs the desk writes, and is read by the school heads and officers only', async () => {
    await api('POST', '/complain/school-to-admin', { subject: 'Logged ticket', message: 'x' });
    const [newest] = (await logs('page=1&limit=1')).body.data.activities;
    expect(newest).toMatchObject({ module: 'complaint', action: 'Ticket filed', status: 'success' });
    expect((await logs('page=1&limit=1', () => teacher)).status).toBe(403);
  });
});
