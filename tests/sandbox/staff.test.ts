// Staff accounts: new and reset accounts get a temporary password, and who may give which role.
import { beforeAll, describe, expect, inject, it } from 'vitest';
import { call, DEMO, login } from './harness';

const sb = inject('sandbox');
const tokens: Record<string, string> = {};
const api = (who: string, method: string, path: string, body?: unknown) =>
  call(sb.base, method, path, { token: tokens[who], body });
let n = 0;
const member = (over: Record<string, unknown> = {}) => {
  n += 1;
  return {
    firstName: 'Bisola',
    surname: 'Adeyemi',
    otherName: '',
    email: `bisola.adeyemi${n}@example.com`,
    phoneNumber: '08012345678',
    gender: 'Female',
    staffType: 'teacher',
    staffId: `STF/T${n}`,
    ...over,
  };
};
const staffByEmail = async (email: string) =>
  (await api('director', 'GET', '/staff?limit=300')).body.staffMembers.find((s: any) => s.email === email);

beforeAll(async () => {
  for (const [who, email] of [
    ['director', DEMO.director],
    ['teacher', DEMO.teacher],
    ['admin', 'admin@crestwood.sch.ng'],
    ['principal', 'principal@crestwood.sch.ng'],
  ])
    tokens[who] = (await login(sb.base, email)).token;
});

describe('new accounts', () => {
  it('get a temporary password that signs in with passwordUpdateRequired', async () => {
    const body = member({ permissions: ['exam-officer'] });
    const r = await api('director', 'POST', '/staff/create', body);
    expect(r.status).toBe(200);
    expect(r.body.staff).toMatchObject({
      firstName: 'Bisola',
      surname: 'Adeyemi',
      email: body.email,
      staffId: body.staffId,
    });
    const temp = r.body.temporaryPassword;
    expect(temp).toMatch(/^\S{8,}$/);
    expect(await staffByEmail(body.email)).toMatchObject({
      staffType: 'teacher',
      permissions: ['exam-officer'],
      status: 'active',
    });
    const s = await login(sb.base, body.email, temp);
    expect(s.passwordUpdateRequired).toBe(true);
    // The staff ID signs in too.
    expect((await login(sb.base, body.staffId, temp)).staffMember._id).toBe(s.staffMember._id);
    const changed = await call(sb.base, 'PUT', '/staff/update-password', {
      token: s.token,
      body: { currentPassword: temp, newPassword: 'Chosen#Pass1' },
    });
    expect(changed.status).toBe(200);
    expect((await login(sb.base, body.email, 'Chosen#Pass1')).passwordUpdateRequired).toBe(false);
  });

  it.each([
    ['teacher', member(), 403],
    ['admin', member({ staffType: 'principal' }), 403],
    ['admin', member({ permissions: ['finance-officer'] }), 403],
    ['principal', member({ staffType: 'director' }), 403],
    ['director', member({ permissions: ['teacher'] }), 400],
    ['director', member({ staffId: 'CHA/STF/001' }), 409],
    ['director', member({ email: DEMO.teacher }), 409],
    ['director', member({ staffId: '' }), 400],
  ])('%s adding %j is refused with %i', async (who, body, status) => {
    const count = async () => (await api('director', 'GET', '/staff?limit=300')).body.staffMembers.length;
    const before = await count();
    const r = await api(who, 'POST', '/staff/create', body);
    expect(r.status).toBe(status);
    expect(r.body.message).toBeTruthy();
    expect(await count()).toBe(before);
  });

  it('an admin officer may add the roles any staff manager may give', async () => {
    for (const staffType of ['teacher', 'non-academic', 'librarian', 'counselor'])
      expect((await api('admin', 'POST', '/staff/create', member({ staffType }))).status).toBe(200);
  });

  it('bulk import is all or nothing and answers credentials', async () => {
    const good = [member(), member({ staffType: 'librarian' })];
    const bad = await api('director', 'POST', '/staff/bulk-create', {
      staffArray: [...good, member({ staffId: good[0].staffId })],
    });
    expect(bad.status).toBe(400);
    expect(bad.body.errors).toHaveLength(1);
    expect(await staffByEmail(good[0].email)).toBeUndefined();
    const r = await api('director', 'POST', '/staff/bulk-create', { staffArray: good });
    expect(r.status).toBe(200);
    expect(r.body.createdCount).toBe(2);
    expect(r.body.credentials.map((c: any) => c.staffId)).toEqual(good.map((g) => g.staffId));
    expect((await login(sb.base, good[1].email, r.body.credentials[1].temporaryPassword)).passwordUpdateRequired).toBe(
      true,
    );
  });
});

describe('managing accounts', () => {
  it('a reset ends the old password and its sessions', async () => {
    const body = member();
    const made = (await api('director', 'POST', '/staff/create', body)).body;
    const s = await login(sb.base, body.email, made.temporaryPassword);
    const r = await api('admin', 'POST', `/staff/${made.staff._id}/reset-password`);
    expect(r.status).toBe(200);
    expect(r.body.temporaryPassword).not.toBe(made.temporaryPassword);
    expect((await call(sb.base, 'GET', '/staff/me', { token: s.token })).status).toBe(401);
    expect(
      (await call(sb.base, 'POST', '/staff/login', { body: { email: body.email, password: made.temporaryPassword } }))
        .status,
    ).toBe(401);
    expect((await login(sb.base, body.email, r.body.temporaryPassword)).passwordUpdateRequired).toBe(true);
  });

  it('an admin officer may not manage a school head', async () => {
    const principal = await staffByEmail('principal@crestwood.sch.ng');
    for (const [method, path, body] of [
      ['POST', `/staff/${principal._id}/reset-password`, undefined],
      ['PUT', `/staff/${principal._id}`, { firstName: 'X', surname: 'Y' }],
      ['PATCH', `/staff/deactivate/${principal._id}?status=inactive`, {}],
    ] as const)
      expect((await api('admin', method, path, body)).status).toBe(403);
    expect(await staffByEmail('principal@crestwood.sch.ng')).toMatchObject({
      status: 'active',
      firstName: principal.firstName,
    });
  });

  it('deactivation ends sessions and sign-in; nobody deactivates themselves', async () => {
    const body = member();
    const made = (await api('director', 'POST', '/staff/create', body)).body;
    const s = await login(sb.base, body.email, made.temporaryPassword);
    expect((await api('director', 'PATCH', `/staff/deactivate/${made.staff._id}?status=inactive`, {})).status).toBe(
      200,
    );
    expect((await call(sb.base, 'GET', '/staff/me', { token: s.token })).status).toBe(401);
    expect(
      (await call(sb.base, 'POST', '/staff/login', { body: { email: body.email, password: made.temporaryPassword } }))
        .status,
    ).toBe(403);
    const me = (await call(sb.base, 'GET', '/staff/me', { token: tokens.director })).body.data._id;
    expect((await api('director', 'PATCH', `/staff/deactivate/${me}?status=inactive`, {})).status).toBe(400);
  });

  it('an edit changes the record but a head cannot make anyone director', async () => {
    const body = member();
    const id = (await api('director', 'POST', '/staff/create', body)).body.staff._id;
    const r = await api('director', 'PUT', `/staff/${id}`, { ...body, firstName: 'Bisi', staffType: 'exam-officer' });
    expect(r.status).toBe(200);
    expect(await staffByEmail(body.email)).toMatchObject({ firstName: 'Bisi', staffType: 'exam-officer' });
    expect((await api('principal', 'PUT', `/staff/${id}`, { staffType: 'director' })).status).toBe(403);
  });
});

describe("the director's account", () => {
  let directorId = '';
  beforeAll(async () => {
    directorId = (await api('director', 'GET', '/staff/me')).body.data._id;
  });

  it.each([
    ['PUT', () => `/staff/${directorId}`, { staffType: 'teacher' }],
    ['PUT', () => `/staff/${directorId}`, { email: 'taken.over@example.com' }],
    ['POST', () => `/staff/${directorId}/reset-password`, undefined],
    ['PATCH', () => `/staff/deactivate/${directorId}?status=inactive`, {}],
  ])('a principal may not %s %s', async (method, path, body) => {
    const r = await api('principal', method, path(), body);
    expect(r.status).toBe(403);
    const me = await api('director', 'GET', '/staff/me');
    expect(me.status).toBe(200);
    expect(me.body.data).toMatchObject({
      staffType: 'director',
      status: 'active',
      email: DEMO.director,
      passwordUpdateRequired: false,
    });
  });

  it('the director may still edit their own record', async () => {
    const r = await api('director', 'PUT', `/staff/${directorId}`, { phoneNumber: '08030000001' });
    expect(r.status).toBe(200);
    expect(r.body.data.phoneNumber).toBe('08030000001');
  });
});
