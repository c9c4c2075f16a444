// Conflict-safe writes: every change gives the record a new version (its updatedAt), and a write
// that names a version no longer current is refused with 412 and the record as it now stands.
import { beforeAll, describe, expect, inject, it } from 'vitest';
import { call, DEMO, login } from './harness';

const sb = inject('sandbox');
let director = '';
const api = (method: string, path: string, body?: unknown, headers: Record<string, string> = {}) =>
  call(sb.base, method, path, { token: director, body, headers });
const student = async (id: string) =>
  ((await api('GET', '/student?limit=2000')).body.students as any[]).find((s) => s._id === id);
let someone: any;

beforeAll(async () => {
  director = (await login(sb.base, DEMO.director)).token;
  someone = ((await api('GET', '/student?limit=2000')).body.students as any[]).find((s) => s.status === 'active');
});

describe('record versions', () => {
  it('changes on every write, even two within one millisecond', async () => {
    const seen = new Set<string>([someone.updatedAt]);
    const writes = await Promise.all(
      ['Ada', 'Bola', 'Chika', 'Dayo'].map((n) => api('PUT', `/student/update/${someone._id}`, { middleName: n })),
    );
    for (const w of writes) {
      expect(w.status).toBe(200);
      seen.add(w.body.data.updatedAt);
    }
    expect(seen.size).toBe(5);
    expect((await student(someone._id)).updatedAt).toBe([...seen].sort().at(-1));
  });

  const writesOf = (id: string) =>
    [
      ['update', 'PUT', `/student/update/${id}`, { middleName: 'Ifeoma' }],
      ['status change', 'PATCH', `/student/deactivate/${id}?status=inactive`, {}],
    ] as const;

  it.each([0, 1])(
    'a stale If-Match is refused with 412 and the current record, and applies nothing (%#)',
    async (i) => {
      const before = await student(someone._id);
      const [, method, path, body] = writesOf(someone._id)[i];
      const stale = await api(method, path, body, {
        'If-Match': '"2020-01-01T00:00:00.000Z"',
        'Idempotency-Key': `v-${i}-${Date.now()}`,
      });
      expect(stale.status).toBe(412);
      expect(stale.body.message).toMatch(/changed by someone else/);
      expect(stale.body.version).toBe(before.updatedAt);
      expect(stale.body.data).toMatchObject({
        _id: before._id,
        updatedAt: before.updatedAt,
        status: before.status,
        class: { _id: before.class._id },
      });
      expect(await student(someone._id)).toEqual(before);
    },
  );

  it('takes a write on the current version, in any of the forms If-Match allows, and without one', async () => {
    const forms = [
      (v: string) => `"${v}"`,
      (v: string) => `W/"${v}"`,
      (v: string) => v,
      (v: string) => `"x", "${v}"`,
      () => '*',
    ];
    for (const form of forms) {
      const cur = await student(someone._id);
      const r = await api(
        'PUT',
        `/student/update/${someone._id}`,
        { middleName: `Form ${forms.indexOf(form)}` },
        { 'If-Match': form(cur.updatedAt) },
      );
      expect(r.status, form('v')).toBe(200);
      expect(r.body.data.updatedAt > cur.updatedAt).toBe(true);
    }
    const r = await api('PATCH', `/student/deactivate/${someone._id}?status=active`, {});
    expect(r.status).toBe(200);
  });

  it('keeps an Idempotency-Key free after a 412, so the write can be sent again under it on the new version', async () => {
    const key = `after-412-${Date.now()}`;
    const stale = await api(
      'PUT',
      `/student/update/${someone._id}`,
      { middleName: 'Ogun' },
      { 'If-Match': '"old"', 'Idempotency-Key': key },
    );
    expect(stale.status).toBe(412);
    const again = await api(
      'PUT',
      `/student/update/${someone._id}`,
      { middleName: 'Ogun' },
      { 'If-Match': `"${stale.body.version}"`, 'Idempotency-Key': key },
    );
    expect(again.status).toBe(200);
    expect(again.body.idempotentReplay).toBeUndefined();
    // Once applied, the same key answers the first write's outcome even though its version is now old.
    const replay = await api(
      'PUT',
      `/student/update/${someone._id}`,
      { middleName: 'Ogun' },
      { 'If-Match': `"${stale.body.version}"`, 'Idempotency-Key': key },
    );
    expect(replay.status).toBe(200);
    expect(replay.body.idempotentReplay).toBe(true);
  });

  it('lets a browser send If-Match', async () => {
    const r = await fetch(`${sb.base}/student/update/x`, { method: 'OPTIONS' });
    expect(r.headers.get('access-control-allow-headers')).toMatch(/If-Match/);
  });
});
