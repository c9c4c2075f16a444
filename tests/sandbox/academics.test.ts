// The school's structure: sessions and terms (one active pair per school), sections, class arms
// and form masters, subjects and allocations, with the checks a school API makes.
// Activations change the school's current period, so this file runs on a server of its own.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { call, DEMO, login, startSandbox, type RunningSandbox } from './harness';

let sb: RunningSandbox;
let director = '';
let teacher = '';
const api = (method: string, path: string, body?: unknown, token = director) =>
  call(sb.base, method, path, { token, body });
const list = async (path: string, field: string) => (await api('GET', path)).body[field] as any[];
const sessions = () => list('/session?limit=100', 'sessions');
const terms = () => list('/term?limit=100', 'terms');
const classes = async () =>
  ((await api('GET', '/class?limit=200')).body.data as any[]).flatMap((g) => g.classes as any[]);
const subjects = () => list('/subject?limit=200', 'data');
const allocations = async (query = '') =>
  ((await api('GET', `/subject-class/get?limit=200${query}`)).body.data as any[]).flatMap((g) => g.classes as any[]);
const period = async () => (await api('GET', '/staff/last-term-session')).body.data;
const active = (items: any[]) => items.filter((i) => i.status === 'active');

beforeAll(async () => {
  sb = await startSandbox(['--seed', 'demo']);
  director = (await login(sb.base, DEMO.director)).token;
  teacher = (await login(sb.base, DEMO.teacher)).token;
});
afterAll(() => sb?.stop());

describe('sessions and terms', () => {
  it('creates a session with its terms and keeps one active session and term after each activation', async () => {
    const created = await api('POST', '/session/create', {
      session: '2026/2027',
      openDate: '2026-09-07T00:00:00.000Z',
      closeDate: '2027-07-23T00:00:00.000Z',
    });
    expect(created.status).toBe(200);
    const mine = (await sessions()).find((s) => s.session === '2026/2027');
    expect(mine).toMatchObject({ status: 'inactive', openDate: '2026-09-07T00:00:00.000Z' });
    for (const [term, open, close] of [
      ['1st', '2026-09-07', '2026-12-11'],
      ['2nd', '2027-01-04', '2027-04-01'],
      ['3rd', '2027-04-26', '2027-07-23'],
    ])
      expect(
        (await api('POST', '/term', { term, session: '2026/2027', openDate: open, closeDate: close })).status,
      ).toBe(200);

    // A term of the new session: it and its session become the school's period, alone.
    const second = (await terms()).find((t) => t.session === '2026/2027' && t.term === '2nd');
    expect((await api('PATCH', `/term/${second._id}?status=active`, { status: 'active' })).status).toBe(200);
    expect(active(await sessions()).map((s) => s.session)).toEqual(['2026/2027']);
    expect(active(await terms()).map((t) => t._id)).toEqual([second._id]);
    expect(await period()).toMatchObject({ session: '2026/2027', term: 'Second Term', termId: second._id });

    // Back to the demo session: the other session ends; the term stays the one chosen last.
    const demo = (await sessions()).find((s) => s.session === '2025/2026');
    expect((await api('PATCH', `/session/deactivate/${demo._id}?status=active`, {})).status).toBe(200);
    expect(active(await sessions()).map((s) => s.session)).toEqual(['2025/2026']);
    expect(active(await terms())).toHaveLength(1);

    const first = (await terms()).find((t) => t.session === '2025/2026' && t.term === '1st');
    await api('PATCH', `/term/${first._id}?status=active`, { status: 'active' });
    expect(await period()).toMatchObject({ session: '2025/2026', term: 'First Term' });
    expect(active(await terms()).map((t) => t._id)).toEqual([first._id]);
  });

  it.each([
    ['a title not shaped YYYY/YYYY', { session: '2025-2026' }, 400],
    ['a short title', { session: '25/26' }, 400],
    ['a missing end date', { closeDate: '' }, 400],
    ['an end before the start', { closeDate: '2027-01-01T00:00:00.000Z', openDate: '2027-06-01T00:00:00.000Z' }, 400],
    ['a taken title', { session: '2025/2026' }, 409],
  ])('refuses a session with %s', async (_n, over, status) => {
    const before = (await sessions()).length;
    const r = await api('POST', '/session/create', {
      session: '2030/2031',
      openDate: '2030-09-02T00:00:00.000Z',
      closeDate: '2031-07-18T00:00:00.000Z',
      ...over,
    });
    expect(r.status).toBe(status);
    expect(r.body.message).toBeTruthy();
    expect((await sessions()).length).toBe(before);
  });

  it.each([
    ['an unknown term code', { term: '4th' }, 400],
    ['an unknown session', { session: '1999/2000' }, 400],
    ['a date that is no day', { openDate: '2025-02-30' }, 400],
    ['a term the session already has', { term: '1st' }, 409],
  ])('refuses a term with %s', async (_n, over, status) => {
    const before = (await terms()).length;
    const r = await api('POST', '/term', {
      term: '1st',
      session: '2025/2026',
      openDate: '2025-09-08',
      closeDate: '2025-12-12',
      ...over,
    });
    expect(r.status).toBe(status);
    expect((await terms()).length).toBe(before);
  });

  it('refuses activations from a teacher and unknown records, leaving the period as it was', async () => {
    const before = await period();
    const other = (await terms()).find((t) => t.status !== 'active');
    expect((await api('PATCH', `/term/${other._id}?status=active`, { status: 'active' }, teacher)).status).toBe(403);
    expect((await api('PATCH', '/session/deactivate/0123456789abcdef01234567?status=active', {})).status).toBe(404);
    expect((await api('PATCH', `/term/${other._id}?status=paused`, {})).status).toBe(400);
    expect(await period()).toEqual(before);
  });

  it('creates sections with unique names', async () => {
    expect((await api('POST', '/section/create', { name: '  Sixth Form  ' })).status).toBe(200);
    const names = (await list('/section?limit=100', 'sections')).map((s) => s.name);
    expect(names).toContain('Sixth Form');
    expect((await api('POST', '/section/create', { name: 'sixth form' })).status).toBe(409);
    expect((await api('POST', '/section/create', { name: '   ' })).status).toBe(400);
  });
});

describe('class arms', () => {
  const jss = async () =>
    (await list('/section?limit=100', 'sections')).find((s) => s.name === 'Junior Secondary School');

  it('creates arms one by one and in bulk, refusing a repeated arm without creating any', async () => {
    const section = await jss();
    expect((await api('POST', '/class', { sectionId: section._id, code: 'JSS 4', subclass: 'Ruby' })).status).toBe(200);
    const bulk = await api('POST', '/class/bulk', {
      classes: ['Gold', 'Diamond'].map((subclass) => ({ section: section.name, code: 'JSS 4', subclass })),
    });
    expect(bulk.status).toBe(200);
    expect(bulk.body.createdCount).toBe(2);
    const arms = (await classes()).filter((c) => c.code === 'JSS 4');
    expect(arms.map((c) => c.subclass)).toEqual(['Ruby', 'Gold', 'Diamond']);
    expect(arms.every((c) => c.section._id === section._id)).toBe(true);

    const before = (await classes()).length;
    const again = await api('POST', '/class/bulk', {
      classes: [
        { section: section.name, code: 'JSS 4', subclass: 'Pearl' },
        { section: section.name, code: 'jss4', subclass: ' gold ' },
      ],
    });
    expect(again.status).toBe(400);
    expect(again.body.errors).toEqual([expect.stringMatching(/^Row 2: .*already exists/)]);
    expect((await classes()).length).toBe(before);
    expect((await api('POST', '/class', { sectionId: section._id, code: 'JSS4', subclass: 'ruby' })).status).toBe(409);
    expect((await api('POST', '/class', { sectionId: 'nope', code: 'JSS 9' })).status).toBe(400);
  });

  it('edits an arm by section name, bumps its version, and refuses a clash with another arm', async () => {
    const ruby = (await classes()).find((c) => c.code === 'JSS 4' && c.subclass === 'Ruby');
    const r = await api('PUT', `/class/${ruby._id}`, {
      section: 'Senior Secondary School',
      code: 'JSS 4',
      subclass: 'Emerald',
    });
    expect(r.status).toBe(200);
    expect(r.body.data).toMatchObject({ subclass: 'Emerald', section: { name: 'Senior Secondary School' } });
    expect(r.body.data.updatedAt).not.toBe(ruby.updatedAt);
    const clash = await api('PUT', `/class/${ruby._id}`, {
      section: 'Junior Secondary School',
      code: 'JSS 4',
      subclass: 'Gold',
    });
    expect(clash.status).toBe(409);
    expect((await api('PUT', `/class/${ruby._id}`, { section: 'Nowhere', code: 'JSS 4' })).status).toBe(400);
  });

  it('deletes an empty arm and refuses one that students or allocations hang on', async () => {
    const all = await classes();
    const emerald = all.find((c) => c.code === 'JSS 4' && c.subclass === 'Emerald');
    expect((await api('DELETE', `/class/${emerald._id}`)).status).toBe(200);
    expect((await classes()).some((c) => c._id === emerald._id)).toBe(false);
    const busy = all.find((c) => c.code === 'JSS1' && c.subclass === 'A');
    const refused = await api('DELETE', `/class/${busy._id}`);
    expect(refused.status).toBe(409);
    expect(refused.body.message).toMatch(/student/);
    expect((await classes()).some((c) => c._id === busy._id)).toBe(true);
  });

  it('keeps a history of form masters, one in force per arm', async () => {
    const history = (await api('GET', '/teacherClass/history')).body.data as any[];
    const arm = (await classes()).find((c) => c.code === 'JSS1' && c.subclass === 'B');
    const mine = () => history.filter((h) => h.class._id === arm._id);
    expect(mine().filter((h) => h.isCurrent)).toHaveLength(1);
    expect(mine().some((h) => !h.isCurrent)).toBe(true);
    expect(mine()[0].teacher.firstName).toBeTruthy();

    const staff = (await api('GET', '/staff?staffType=teacher&limit=200')).body.staffMembers as any[];
    const next = staff.find((s) => s._id !== mine().find((h) => h.isCurrent).teacher._id);
    const s = (await sessions()).find((x) => x.session === '2025/2026');
    const t = (await terms()).find((x) => x.session === '2025/2026' && x.term === '2nd');
    const body = { classId: arm._id, teacherId: next._id, sessionId: s._id, termId: t._id };
    expect((await api('POST', '/teacherClass/assign', body)).status).toBe(200);
    const after = ((await api('GET', '/teacherClass/history')).body.data as any[]).filter(
      (h) => h.class._id === arm._id,
    );
    expect(after.filter((h) => h.isCurrent).map((h) => h.teacher._id)).toEqual([next._id]);
    expect(after.length).toBe(mine().length + 1);

    const wrongTerm = (await terms()).find((x) => x.session === '2024/2025');
    expect((await api('POST', '/teacherClass/assign', { ...body, termId: wrongTerm._id })).status).toBe(400);
    expect((await api('POST', '/teacherClass/assign', { ...body, teacherId: '' })).status).toBe(400);
    expect((await api('POST', '/teacherClass/assign', body, teacher)).status).toBe(403);
  });
});

describe('subjects and allocations', () => {
  it('creates, edits, switches off and imports subjects by section name', async () => {
    const made = await api('POST', '/subject', {
      subjectName: 'Robotics',
      subjectCode: 'ROB',
      section: 'Junior Secondary School',
    });
    expect(made.status).toBe(200);
    const id = made.body.data._id;
    expect(
      (await api('POST', '/subject', { subjectName: 'robotics', section: 'junior secondary school' })).status,
    ).toBe(409);
    expect((await api('POST', '/subject', { subjectName: 'Robotics', section: 'Nowhere' })).status).toBe(400);
    expect(
      (
        await api('PUT', `/subject/update/${id}`, {
          subjectName: 'Robotics and Coding',
          section: 'Junior Secondary School',
        })
      ).status,
    ).toBe(200);
    expect((await api('PATCH', `/subject/${id}/deactivate?status=inactive`, {})).status).toBe(200);
    expect((await subjects()).find((s) => s._id === id)).toMatchObject({
      subjectName: 'Robotics and Coding',
      status: 'inactive',
      section: { name: 'Junior Secondary School' },
    });
    expect((await subjects()).find((s) => s._id === id).subjectCode).toBeUndefined();

    const before = (await subjects()).length;
    const bad = await api('POST', '/subject/bulk', {
      subjects: [
        { subjectName: 'Music', subjectCode: 'MUS', section: 'Primary' },
        { subjectName: 'music', section: 'Primary' },
        { subjectName: 'Drama', section: 'Nowhere' },
      ],
    });
    expect(bad.status).toBe(400);
    expect(bad.body.errors).toHaveLength(2);
    expect((await subjects()).length).toBe(before);
    const good = await api('POST', '/subject/bulk', {
      subjects: [
        { subjectName: 'Music', subjectCode: 'MUS', section: 'Primary' },
        { subjectName: 'Drama', section: 'Primary' },
      ],
    });
    expect(good.body.createdCount).toBe(2);
    expect((await subjects()).length).toBe(before + 2);
    expect((await api('POST', '/subject/bulk', { subjects: [] })).status).toBe(400);
  });

  it('allocates by arm and subject id, never to the first arm sharing a code', async () => {
    const arms = (await classes()).filter((c) => c.code === 'JSS 4');
    const diamond = arms.find((c) => c.subclass === 'Diamond');
    const maths = (await subjects()).find(
      (s) => s.subjectName === 'Mathematics' && s.section?.name === 'Junior Secondary School',
    );
    const s = (await sessions()).find((x) => x.session === '2025/2026');
    const t = (await terms()).find((x) => x.session === '2025/2026' && x.term === '1st');
    const body = {
      classId: diamond._id,
      subjectId: maths._id,
      teacherEmail: ' Teacher@Crestwood.sch.ng ',
      session: s._id,
      term: t._id,
    };
    const r = await api('POST', '/subject-class/create', { ...body, classCode: 'JSS 4', subjectName: 'Mathematics' });
    expect(r.status).toBe(200);
    expect(r.body.data.class).toMatchObject({ _id: diamond._id, subclass: 'Diamond' });

    const me = (await login(sb.base, DEMO.teacher)).staffMember._id;
    const own = await allocations(`&teacher=${me}`);
    expect(own.filter((a) => a.class._id === diamond._id).map((a) => a.subject.subjectName)).toEqual(['Mathematics']);

    // Again for the same arm and term, a code several arms share, a subject of another section.
    expect((await api('POST', '/subject-class/create', body)).status).toBe(409);
    const ambiguous = await api('POST', '/subject-class/create', { ...body, classId: undefined, classCode: 'JSS 4' });
    expect(ambiguous.status).toBe(400);
    expect(ambiguous.body.message).toMatch(/share/);
    const physics = (await subjects()).find((x) => x.subjectName === 'Physics');
    expect((await api('POST', '/subject-class/create', { ...body, subjectId: physics._id })).status).toBe(400);
    expect((await api('POST', '/subject-class/create', { ...body, teacherEmail: 'nobody@example.com' })).status).toBe(
      404,
    );
    expect((await api('POST', '/subject-class/create', body, teacher)).status).toBe(403);
  });
});

describe('versions', () => {
  // Each edit once on a stale version (refused, nothing applied) and once on the current one.
  const edits: Array<
    [string, () => Promise<{ record: any; method: string; path: string; body: unknown; read: () => Promise<any> }>]
  > = [
    [
      'a class edit',
      async () => {
        const record = (await classes()).find((c) => c.code === 'JSS 4' && c.subclass === 'Gold');
        const read = async () => (await classes()).find((c) => c._id === record._id);
        return {
          record,
          method: 'PUT',
          path: `/class/${record._id}`,
          body: { section: 'Junior Secondary School', code: 'JSS 4', subclass: 'Topaz' },
          read,
        };
      },
    ],
    [
      'a form-master assignment',
      async () => {
        const record = (await classes()).find((c) => c.code === 'JSS2' && c.subclass === 'A');
        const read = async () => (await classes()).find((c) => c._id === record._id);
        const teacherId = ((await api('GET', '/staff?staffType=teacher&limit=200')).body.staffMembers as any[]).find(
          (s) => s._id !== record.formMaster?._id,
        )._id;
        const s = (await sessions()).find((x) => x.session === '2025/2026');
        const t = (await terms()).find((x) => x.session === '2025/2026' && x.term === '1st');
        return {
          record,
          method: 'POST',
          path: '/teacherClass/assign',
          body: { classId: record._id, teacherId, sessionId: s._id, termId: t._id },
          read,
        };
      },
    ],
    [
      'a subject edit',
      async () => {
        const record = (await subjects()).find((x) => x.subjectName === 'Music');
        const read = async () => (await subjects()).find((x) => x._id === record._id);
        return {
          record,
          method: 'PUT',
          path: `/subject/update/${record._id}`,
          body: { subjectName: 'Music and Dance', section: 'Primary' },
          read,
        };
      },
    ],
    [
      'a subject status change',
      async () => {
        const record = (await subjects()).find((x) => x.subjectName === 'Drama');
        const read = async () => (await subjects()).find((x) => x._id === record._id);
        return { record, method: 'PATCH', path: `/subject/${record._id}/deactivate?status=inactive`, body: {}, read };
      },
    ],
    [
      'a session activation',
      async () => {
        const record = (await sessions()).find((x) => x.session === '2026/2027');
        const read = async () => (await sessions()).find((x) => x._id === record._id);
        return { record, method: 'PATCH', path: `/session/deactivate/${record._id}?status=active`, body: {}, read };
      },
    ],
    [
      'a term activation',
      async () => {
        const record = (await terms()).find((x) => x.session === '2025/2026' && x.term === '3rd');
        const read = async () => (await terms()).find((x) => x._id === record._id);
        return { record, method: 'PATCH', path: `/term/${record._id}?status=active`, body: { status: 'active' }, read };
      },
    ],
  ];

  it.each(edits)('%s on a stale version answers 412 with the record and applies nothing', async (_n, make) => {
    const { record, method, path, body, read } = await make();
    const before = await read();
    const stale = await call(sb.base, method, path, {
      token: director,
      body,
      headers: { 'If-Match': '"2020-01-01T00:00:00.000Z"' },
    });
    expect(stale.status).toBe(412);
    expect(stale.body.data._id).toBe(record._id);
    // A record never written since it was seeded is on its first version, its createdAt.
    const version = before.updatedAt ?? before.createdAt;
    expect(stale.body.version).toBe(version);
    expect(await read()).toEqual(before);
    const fresh = await call(sb.base, method, path, {
      token: director,
      body,
      headers: { 'If-Match': `"${version}"` },
    });
    expect(fresh.status).toBe(200);
    expect((await read()).updatedAt).not.toBe(version);
  });
});
