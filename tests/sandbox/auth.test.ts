// Sign-in, bearer tokens, refresh, password change and the always-open probe.
import { describe, expect, inject, it } from 'vitest';
import { call, control, DEMO, login } from './harness';

const sb = inject('sandbox');
const api = (method: string, path: string, opts = {}) => call(sb.base, method, path, opts);

describe('sign-in', () => {
  it('answers the login payload the client reads', async () => {
    const r = await api('POST', '/staff/login', { body: { email: DEMO.director, password: DEMO.password } });
    expect(r.status).toBe(200);
    const d = r.body.data;
    expect(d.token).toMatch(/^[A-Za-z0-9_-]{40,}$/);
    expect(d.refreshToken).toMatch(/^[A-Za-z0-9_-]{40,}$/);
    expect(d.refreshToken).not.toBe(d.token);
    expect(d.passwordUpdateRequired).toBe(false);
    expect([2, 3]).toContain(d.noOfCa);
    const s = d.staffMember;
    expect(s).toMatchObject({ email: DEMO.director, staffType: 'director', passwordUpdateRequired: false });
    expect(s._id).toMatch(/^[0-9a-f]{24}$/);
    for (const k of ['firstName', 'surname', 'permissions', 'isUniversalDirector']) expect(s).toHaveProperty(k);
    expect(s.school).toMatchObject({ schoolName: 'Crestwood Heritage Academy' });
    expect(JSON.stringify(r.body)).not.toMatch(/argon2|"password"|passwordHash/);
  });

  it('accepts the e-mail in any case and with blanks around it', async () => {
    const r = await api('POST', '/staff/login', {
      body: { email: `  ${DEMO.teacher.toUpperCase()} `, password: DEMO.password },
    });
    expect(r.status).toBe(200);
    expect(r.body.data.staffMember.staffType).toBe('teacher');
  });

  it.each([
    ['wrong password', { email: DEMO.director, password: 'not-the-password' }, 401],
    ['unknown account', { email: 'nobody@crestwood.sch.ng', password: DEMO.password }, 401],
    ['missing password', { email: DEMO.director }, 400],
    ['password of the wrong type', { email: DEMO.director, password: 12345678 }, 400],
  ])('refuses a %s with a message', async (_n, body, status) => {
    const r = await api('POST', '/staff/login', { body });
    expect(r.status).toBe(status);
    expect(typeof r.body.message).toBe('string');
    expect(r.body.message.length).toBeGreaterThan(0);
    expect(r.body.data?.token).toBeUndefined();
  });
});

describe('bearer tokens', () => {
  it.each(['/student?limit=500', '/staff/me', '/schools/dashboard/overview', '/no/such/path'])(
    'GET %s without a token is 401 with a message',
    async (path) => {
      const r = await api('GET', path);
      expect(r.status).toBe(401);
      expect(r.body.message).toBeTruthy();
    },
  );

  it('refuses a made-up token and a refresh token used as access token', async () => {
    const { refreshToken } = await login(sb.base, DEMO.director);
    expect((await api('GET', '/staff/me', { token: 'placeholder-demo-token' })).status).toBe(401);
    expect((await api('GET', '/staff/me', { token: refreshToken })).status).toBe(401);
  });

  it('answers an unknown path with 404 once signed in', async () => {
    const { token } = await login(sb.base, DEMO.director);
    const r = await api('GET', '/no/such/path', { token });
    expect(r.status).toBe(404);
    expect(r.body.message).toContain('/no/such/path');
  });

  it('expired access token: 401, then the refresh token buys a working pair once', async () => {
    const first = await login(sb.base, DEMO.director);
    expect((await api('GET', '/staff/me', { token: first.token })).status).toBe(200);
    expect((await control(sb, 'POST', '/expire-tokens', { kind: 'access' })).status).toBe(200);
    const expired = await api('GET', '/staff/me', { token: first.token });
    expect(expired.status).toBe(401);
    expect(expired.body.message).toBeTruthy();

    const refreshed = await api('GET', '/staff/refresh-access-token', { token: first.refreshToken });
    expect(refreshed.status).toBe(200);
    const d = refreshed.body.data;
    expect(d.token).toBe(d.accessToken);
    expect(d.refreshToken).not.toBe(first.refreshToken);
    const me = await api('GET', '/staff/me', { token: d.token });
    expect(me.status).toBe(200);
    expect(me.body.staffMember.email).toBe(DEMO.director);
    expect(me.body.data.email).toBe(DEMO.director);

    // The used refresh token is spent; an access token is no refresh token.
    expect((await api('GET', '/staff/refresh-access-token', { token: first.refreshToken })).status).toBe(401);
    expect((await api('GET', '/staff/refresh-access-token', { token: d.token })).status).toBe(401);
    expect((await api('GET', '/staff/refresh-access-token')).status).toBe(401);
  });

  it('expired refresh tokens are refused', async () => {
    const s = await login(sb.base, DEMO.teacher);
    await control(sb, 'POST', '/expire-tokens', { kind: 'refresh' });
    expect((await api('GET', '/staff/refresh-access-token', { token: s.refreshToken })).status).toBe(401);
  });
});

describe('temporary passwords', () => {
  it('forces the change, checks the current password, then signs in normally', async () => {
    const first = await login(sb.base, DEMO.pendingChange);
    expect(first.passwordUpdateRequired).toBe(true);
    expect(first.staffMember.passwordUpdateRequired).toBe(true);
    // Nothing else is served until the password is changed.
    const blocked = await api('GET', '/student?limit=500', { token: first.token });
    expect(blocked.status).toBe(403);
    expect(blocked.body.message).toBeTruthy();

    const put = (body: unknown) => api('PUT', '/staff/update-password', { token: first.token, body });
    expect((await put({ currentPassword: 'wrong-one-here', newPassword: 'BrandNew#2025' })).status).toBe(400);
    expect((await put({ currentPassword: DEMO.password, newPassword: 'short' })).status).toBe(400);
    expect((await put({ currentPassword: DEMO.password })).status).toBe(400);
    const done = await put({ currentPassword: DEMO.password, newPassword: 'BrandNew#2025' });
    expect(done.status).toBe(200);
    expect(done.body.message).toBeTruthy();

    expect((await api('GET', '/student?limit=500', { token: first.token })).status).toBe(200);
    const old = await api('POST', '/staff/login', { body: { email: DEMO.pendingChange, password: DEMO.password } });
    expect(old.status).toBe(401);
    const again = await login(sb.base, DEMO.pendingChange, 'BrandNew#2025');
    expect(again.passwordUpdateRequired).toBe(false);
  });
});

describe('probe', () => {
  it.each(['GET', 'POST', 'DELETE', 'PUT'])('%s /test answers 200 without a token', async (method) => {
    const r = await api(method, '/test');
    expect(r.status).toBe(200);
    expect(r.body.data.status).toBe('ok');
  });
});
