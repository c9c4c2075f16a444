// Notices: who may publish to which audience, who may manage which notice, the checks of a notice's
// text and class, and edits and state changes based on an older copy answered 412 with the notice
// as it stands.
import { beforeAll, describe, expect, inject, it } from 'vitest';
import { call, DEMO, login } from './harness';

const sb = inject('sandbox');
const tokens: Record<string, string> = {};
let jss1a = '';

const as =
  (who: string) =>
  (method: string, path: string, body?: unknown, headers: Record<string, string> = {}) =>
    call(sb.base, method, path, { token: tokens[who], body, headers });
const list = async () => (await as('director')('GET', '/notification?limit=100')).body.data.notifications as any[];
const publish = (who: string, body: Record<string, unknown>) => as(who)('POST', '/notification', body);
const publishedId = async (who: string, body: Record<string, unknown>) => {
  const r = await publish(who, body);
  expect(r.status, JSON.stringify(r.body)).toBe(200);
  return r.body.data;
};

beforeAll(async () => {
  tokens.director = (await login(sb.base, DEMO.director)).token;
  tokens.teacher = (await login(sb.base, DEMO.teacher)).token;
  tokens.principal = (await login(sb.base, 'principal@crestwood.sch.ng')).token;
  tokens.admin = (await login(sb.base, 'admin@crestwood.sch.ng')).token;
  const groups = (await as('director')('GET', '/class?limit=200')).body.data as any[];
  const classes = groups.flatMap((g) => (Array.isArray(g.classes) ? g.classes : [g]));
  jss1a = classes.find((c) => c.code === 'JSS1' && c.subclass === 'A')._id;
});

describe('the demo notices', () => {
  it('list newest first, with versions, senders, attachments and the class broadcast class record', async () => {
    const all = await list();
    expect(all.length).toBeGreaterThanOrEqual(10);
    for (const n of all) expect(n).toMatchObject({ _id: expect.any(String), updatedAt: expect.any(String) });
    expect(all.filter((n) => /^https:\/\/.+\.pdf$/.test(n.fileUrl)).length).toBeGreaterThanOrEqual(3);
    const broadcast = all.find((n) => n.header === 'JSS1 A: Mathematics assignment');
    expect(broadcast.targetClass).toMatchObject({ _id: jss1a, className: 'JSS1 A' });
    expect(all.find((n) => n.notificationType === 'admin-to-schools').from).toBe('Zenlora Support');
  });
});

describe('publishing', () => {
  it('keeps the trimmed text, the sender, the class and the attachment', async () => {
    const n = await publishedId('teacher', {
      header: '  Homework for Friday ',
      message: ' Read chapter 2. ',
      notificationType: 'teacher-to-students',
      targetClass: jss1a,
      file: 'https://files.example.org/chapter-2.pdf',
    });
    expect(n).toMatchObject({
      header: 'Homework for Friday',
      message: 'Read chapter 2.',
      status: 'active',
      fileUrl: 'https://files.example.org/chapter-2.pdf',
      targetClass: { _id: jss1a, className: 'JSS1 A' },
    });
    expect(n.from).toMatch(/\S/);
    expect((await list())[0]._id).toBe(n._id);
  });

  it.each<[string, string, Record<string, unknown>, number, RegExp]>([
    ['a teacher to the whole school', 'teacher', { notificationType: 'school-to-both' }, 403, /school heads/],
    ['an admin officer at all', 'admin', { notificationType: 'school-to-both' }, 403, /permission/],
    ['a class broadcast without a class', 'director', { notificationType: 'teacher-to-students' }, 400, /target class/],
    [
      'a class broadcast to no class',
      'teacher',
      { notificationType: 'teacher-to-students', targetClass: '000000000000000000000000' },
      404,
      /Class not found/,
    ],
    ['an audience the school cannot send', 'director', { notificationType: 'admin-to-schools' }, 400, /one of/],
    ['an empty headline', 'director', { notificationType: 'school-to-both', header: '   ' }, 400, /header/],
    ['a headline that is no text', 'director', { notificationType: 'school-to-both', header: 7 }, 400, /header/],
  ])('refuses %s', async (_, who, change, status, message) => {
    const before = (await list()).length;
    const r = await publish(who, { header: 'A notice', message: 'Its text.', ...change });
    expect([r.status, r.body.message]).toEqual([status, expect.stringMatching(message)]);
    expect((await list()).length).toBe(before);
  });
});

describe('managing', () => {
  const whole = { header: 'Sports day', message: 'On Friday.', notificationType: 'school-to-both' };

  it('a teacher manages class broadcasts only; nobody manages the administration notices', async () => {
    const school = await publishedId('director', whole);
    const broadcast = await publishedId('principal', {
      ...whole,
      notificationType: 'teacher-to-students',
      targetClass: jss1a,
    });
    const admin = (await list()).find((n) => n.notificationType === 'admin-to-schools');
    expect((await as('teacher')('PUT', `/notification/${school._id}`, { header: 'x', message: 'y' })).status).toBe(403);
    expect((await as('teacher')('PATCH', `/notification/${school._id}?status=inactive`, {})).status).toBe(403);
    expect((await as('teacher')('DELETE', `/notification/${school._id}`)).status).toBe(403);
    expect((await as('teacher')('PATCH', `/notification/${broadcast._id}?status=inactive`, {})).status).toBe(200);
    for (const who of ['director', 'teacher']) {
      const r = await as(who)('PUT', `/notification/${admin._id}`, { header: 'x', message: 'y' });
      expect([r.status, r.body.message]).toEqual([403, expect.stringMatching(/administration/)]);
      expect((await as(who)('DELETE', `/notification/${admin._id}`)).status).toBe(403);
    }
    expect((await list()).find((n) => n._id === admin._id).header).toBe(admin.header);
  });

  it('edits the text only, turns off and on, deletes; each change a new version', async () => {
    const n = await publishedId('director', { ...whole, file: 'https://files.example.org/a.pdf' });
    const edited = await as('director')('PUT', `/notification/${n._id}`, {
      header: ' Sports day moved ',
      message: 'To Monday.',
      notificationType: 'school-to-teachers',
      file: 'javascript:alert(1)',
    });
    expect(edited.status).toBe(200);
    expect(edited.body.data).toMatchObject({
      header: 'Sports day moved',
      message: 'To Monday.',
      notificationType: 'school-to-both',
      fileUrl: 'https://files.example.org/a.pdf',
    });
    expect(edited.body.data.updatedAt).not.toBe(n.updatedAt);
    const off = await as('director')('PATCH', `/notification/${n._id}?status=inactive`, {});
    expect(off.body.data.status).toBe('inactive');
    expect(off.body.data.updatedAt > edited.body.data.updatedAt).toBe(true);
    expect((await as('director')('PATCH', `/notification/${n._id}?status=off`, {})).status).toBe(400);
    expect((await as('director')('PUT', `/notification/${n._id}`, { header: 'x', message: ' ' })).status).toBe(400);
    expect((await as('director')('PATCH', `/notification/${n._id}?status=active`, {})).body.data.status).toBe('active');
    expect((await as('director')('DELETE', `/notification/${n._id}`)).status).toBe(200);
    expect((await list()).some((x) => x._id === n._id)).toBe(false);
    expect((await as('director')('DELETE', `/notification/${n._id}`)).status).toBe(404);
  });

  it('answers 412 with the notice as it stands to a change based on an older version', async () => {
    const n = await publishedId('director', whole);
    const first = await as('principal')(
      'PUT',
      `/notification/${n._id}`,
      { header: 'Theirs', message: 'On Friday.' },
      {
        'If-Match': `"${n.updatedAt}"`,
      },
    );
    expect(first.status).toBe(200);
    for (const [method, path, body] of [
      ['PUT', `/notification/${n._id}`, { header: 'Mine', message: 'On Friday.' }],
      ['PATCH', `/notification/${n._id}?status=inactive`, {}],
    ] as const) {
      const stale = await as('director')(method, path, body, { 'If-Match': `"${n.updatedAt}"` });
      expect(stale.status).toBe(412);
      expect(stale.body.data).toMatchObject({ _id: n._id, header: 'Theirs', status: 'active' });
      expect(stale.body.version).toBe(first.body.data.updatedAt);
    }
    const now = (await list()).find((x) => x._id === n._id);
    expect(now).toMatchObject({ header: 'Theirs', status: 'active' });
    const onCurrent = await as('director')(
      'PATCH',
      `/notification/${n._id}?status=inactive`,
      {},
      {
        'If-Match': `"${now.updatedAt}"`,
      },
    );
    expect(onCurrent.body.data.status).toBe('inactive');
  });
});
