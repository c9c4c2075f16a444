// The demo school: its shape, and the same records from the same seed.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { call, DEMO, login, startSandbox, type RunningSandbox } from './harness';

let a: RunningSandbox;
let b: RunningSandbox;

beforeAll(async () => {
  // Expiry is counted in whole seconds: a one-second token may expire the moment after it is issued,
  // so b's tokens get two (at least one whole second to be used in).
  [a, b] = await Promise.all([startSandbox(['--seed', 'demo']), startSandbox(['--seed', 'demo', '--token-ttl', '2'])]);
});
afterAll(async () => {
  await Promise.all([a?.stop(), b?.stop()]);
});

const read = async (s: RunningSandbox, path: string) => {
  const { token } = await login(s.base, DEMO.director);
  return (await call(s.base, 'GET', path, { token })).body;
};

describe('demo seed', () => {
  it('two servers seeded alike hold the same records', async () => {
    for (const path of [
      '/student?limit=500',
      '/class?limit=200',
      '/staff?limit=300',
      '/payment/get-all-school-fees-transaction?limit=200',
      '/application?limit=100',
      '/admission?limit=500',
    ]) {
      const [x, y] = await Promise.all([read(a, path), read(b, path)]);
      expect(y).toEqual(x);
    }
  });

  it('is a whole school', async () => {
    const students = (await read(a, '/student?limit=2000')).students;
    // More than one page of the directory's limit of 500, so a screen that reads only the first page shows.
    expect(students).toHaveLength(600);
    expect(new Set(students.map((s: any) => s.registrationNumber)).size).toBe(students.length);
    expect(students.every((s: any) => s.nextOfKin.fullName && s.class?.code)).toBe(true);
    const sections = (await read(a, '/section?limit=100')).sections.map((s: any) => s.name);
    expect(sections).toEqual(['Nursery', 'Primary', 'Junior Secondary School', 'Senior Secondary School']);
    const classes = (await read(a, '/class?limit=200')).data.flatMap((g: any) => g.classes);
    expect(classes.length).toBeGreaterThanOrEqual(28);
    const terms = (await read(a, '/term?limit=100')).terms.filter((t: any) => t.session === '2025/2026');
    expect(terms.map((t: any) => [t.term, t.status])).toEqual([
      ['1st', 'active'],
      ['2nd', 'inactive'],
      ['3rd', 'inactive'],
    ]);
    expect((await read(a, '/payment/get-all-school-fees-transaction?limit=2000')).data.length).toBeGreaterThanOrEqual(
      300,
    );
    const branches = (await read(a, '/branches?page=1&limit=9')).data;
    expect(branches.filter((x: any) => !x.isMainBranch)).toHaveLength(2);
    for (const path of [
      '/expenses?limit=200',
      '/complain/school',
      '/calendar',
      '/notification?limit=100',
      '/inventory?limit=500',
    ]) {
      const body = await read(a, path);
      const list = body.expenses ?? body.data.notifications ?? body.data.items ?? body.data;
      expect(list.length).toBeGreaterThan(5);
    }
  });

  it('access tokens live as long as --token-ttl says', async () => {
    const s = await login(b.base, DEMO.director);
    expect((await call(b.base, 'GET', '/staff/me', { token: s.token })).status).toBe(200);
    await new Promise((r) => setTimeout(r, 3100));
    expect((await call(b.base, 'GET', '/staff/me', { token: s.token })).status).toBe(401);
    const fresh = await call(b.base, 'GET', '/staff/refresh-access-token', { token: s.refreshToken });
    expect(fresh.status).toBe(200);
  });
});

describe('database file', () => {
  it('keeps records and sessions across a restart and is not seeded twice', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'zenlora-sandbox-db-'));
    const db = join(dir, 'school.sqlite');
    try {
      const first = await startSandbox(['--seed', 'demo'], db);
      const s = await login(first.base, DEMO.director);
      const classId = (await call(first.base, 'GET', '/class?limit=200', { token: s.token })).body.data[0].classes[0]
        ._id;
      const made = await call(first.base, 'POST', '/student/create', {
        token: s.token,
        body: {
          firstName: 'Persist',
          lastName: 'Ence',
          gender: 'male',
          registrationNumber: 'CHA/2025/P001',
          class: classId,
        },
      });
      expect(made.status).toBe(200);
      const total = (await call(first.base, 'GET', '/student?limit=1', { token: s.token })).body.pagination.totalItems;
      await first.stop();

      const second = await startSandbox(['--seed', 'demo'], db);
      try {
        // The old access token still works: tokens are kept (as hashes) in the file too.
        const list = await call(second.base, 'GET', '/student?limit=2000', { token: s.token });
        expect(list.status).toBe(200);
        expect(list.body.pagination.totalItems).toBe(total);
        expect(list.body.students.filter((x: any) => x.registrationNumber === 'CHA/2025/P001')).toHaveLength(1);
      } finally {
        await second.stop();
      }
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
