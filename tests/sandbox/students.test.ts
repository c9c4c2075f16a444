// The student screen's writes: admission (single and bulk), edit, status, password reset,
// promotion and graduation, with the role checks a school API makes.
import { beforeAll, describe, expect, inject, it } from 'vitest';
import { call, control, DEMO, login } from './harness';

const sb = inject('sandbox');
let director = '';
let teacher = '';
let classes: any[] = [];
const api = (method: string, path: string, body?: unknown, token = director) =>
  call(sb.base, method, path, { token, body });
const students = async () => (await api('GET', '/student?limit=2000')).body.students as any[];
const cls = (label: string) => classes.find((c) => `${c.code} ${c.subclass}` === label);

let serial = 100;
const admission = (over: Record<string, unknown> = {}) => ({
  firstName: 'Adaeze',
  lastName: 'Okonkwo',
  middleName: 'Chioma',
  gender: 'female',
  registrationNumber: `CHA/2025/T${serial++}`,
  address: '4 Allen Avenue',
  city: 'Ikeja',
  state: 'Lagos',
  class: cls('JSS2 B')._id,
  nextOfKinFullname: 'Mrs. Ngozi Okonkwo',
  nextOfKinPhoneNumber: '+234 803 000 0000',
  nextOfKinRelationship: 'Mother',
  ...over,
});

beforeAll(async () => {
  director = (await login(sb.base, DEMO.director)).token;
  teacher = (await login(sb.base, DEMO.teacher)).token;
  classes = (await api('GET', '/class?limit=200')).body.data.flatMap((g: any) => g.classes);
});

describe('admission', () => {
  it('creates a student, answers sign-in details and lists the record', async () => {
    const body = admission({ email: 'adaeze.okonkwo@example.com', nextOfKinEmail: 'ngozi@example.com' });
    const r = await api('POST', '/student/create', body);
    expect(r.status).toBe(200);
    expect(r.body.temporaryPassword).toMatch(/^\S{8,}$/);
    expect(r.body.student).toMatchObject({
      firstName: 'Adaeze',
      lastName: 'Okonkwo',
      registrationNumber: body.registrationNumber,
    });
    expect(typeof r.body.emailSent).toBe('boolean');
    const listed = (await students()).find((s) => s.registrationNumber === body.registrationNumber);
    expect(listed).toMatchObject({
      status: 'active',
      gender: 'female',
      email: 'adaeze.okonkwo@example.com',
      class: { _id: body.class, code: 'JSS2', subclass: 'B' },
      section: { name: 'Junior Secondary School' },
      nextOfKin: {
        fullName: 'Mrs. Ngozi Okonkwo',
        phoneNumber: '+234 803 000 0000',
        relationship: 'Mother',
        email: 'ngozi@example.com',
      },
    });
  });

  it.each([
    ['no first name', { firstName: '  ' }, 400],
    ['an unknown class', { class: '0123456789abcdef01234567' }, 400],
    ['a bad e-mail', { email: 'not-an-email' }, 400],
    ['a taken registration number', { registrationNumber: 'CHA/2025/0001' }, 409],
  ])('refuses %s with a message and stores nothing', async (_n, over, status) => {
    const before = (await students()).length;
    const r = await api('POST', '/student/create', admission(over));
    expect(r.status).toBe(status);
    expect(r.body.message).toBeTruthy();
    expect((await students()).length).toBe(before);
  });

  it('bulk admission resolves classes by code and arm and hands out credentials', async () => {
    const rows = [
      { ...admission(), classCode: 'SSS1', sectionName: 'Senior Secondary School', class: undefined, subclass: 'B' },
      {
        ...admission({ firstName: 'Tunde' }),
        classCode: 'JSS3',
        sectionName: 'Junior Secondary School',
        class: undefined,
      },
    ];
    const r = await api('POST', '/student/bulk-create', rows);
    expect(r.status).toBe(200);
    expect(r.body.createdCount).toBe(2);
    expect(r.body.credentials).toHaveLength(2);
    expect(r.body.credentials[0]).toMatchObject({
      registrationNumber: rows[0].registrationNumber,
      temporaryPassword: expect.any(String),
      name: 'Adaeze Chioma Okonkwo',
    });
    const all = await students();
    expect(all.find((s) => s.registrationNumber === rows[0].registrationNumber).class).toMatchObject({
      code: 'SSS1',
      subclass: 'B',
    });
    expect(all.find((s) => s.registrationNumber === rows[1].registrationNumber).class.code).toBe('JSS3');
  });

  it('bulk admission is all or nothing and lists each bad row', async () => {
    const before = (await students()).length;
    const dup = `CHA/2025/D${serial++}`;
    const rows = [
      { ...admission({ registrationNumber: dup }), classCode: 'PRY1', class: undefined },
      { ...admission({ registrationNumber: dup }), classCode: 'PRY1', class: undefined },
      { ...admission(), classCode: 'XYZ9', class: undefined },
    ];
    const r = await api('POST', '/student/bulk-create', rows);
    expect(r.status).toBe(400);
    expect(r.body.message).toBeTruthy();
    expect(r.body.errors).toHaveLength(2);
    expect(r.body.errors[0]).toMatch(/^Row 2/);
    expect(r.body.errors[1]).toMatch(/^Row 3.*XYZ9/);
    expect((await students()).length).toBe(before);
  });
});

describe('the forms the students screen sends', () => {
  it('pages the directory: page 2 at limit 500 holds the rest, none twice, and the totals agree', async () => {
    const first = (await api('GET', '/student?limit=500')).body;
    const second = (await api('GET', '/student?limit=500&page=2')).body;
    const total = first.pagination.totalItems;
    expect(first.students).toHaveLength(500);
    expect(second.students).toHaveLength(total - 500);
    expect(second.pagination).toMatchObject({ page: 2, limit: 500, totalItems: total, totalPages: 2 });
    const ids = [...first.students, ...second.students].map((s: any) => s._id);
    expect(new Set(ids).size).toBe(total);
    expect(ids).toEqual((await students()).map((s) => s._id));
  });

  it('every list of the screen and of the sync takes page and limit', async () => {
    for (const [path, pick] of [
      ['/class', (b: any) => b.data.flatMap((g: any) => g.classes)],
      ['/session', (b: any) => b.sessions],
      ['/exam-settings', (b: any) => b.data],
      ['/attendance/my-classes', (b: any) => b.data],
    ] as const) {
      const token = path === '/attendance/my-classes' ? teacher : director;
      const all = pick((await api('GET', `${path}?limit=2000`, undefined, token)).body);
      const one = (await api('GET', `${path}?limit=1&page=${all.length}`, undefined, token)).body;
      expect(pick(one).map((x: any) => x._id)).toEqual([all.at(-1)._id]);
      expect(one.pagination).toMatchObject({ page: all.length, limit: 1, totalItems: all.length });
    }
  });

  it('a status change in the queued form (query only, no body), sent twice with one key, applies once', async () => {
    const made = (await api('POST', '/student/create', admission())).body.student;
    const key = `status-${Date.now()}`;
    const send = () =>
      call(sb.base, 'PATCH', `/student/deactivate/${made._id}?status=inactive`, {
        token: director,
        headers: { 'Idempotency-Key': key },
      });
    const since = (await control(sb, 'GET', '/ledger')).body.data.at(-1)?.seq ?? 0;
    const [a, b] = [await send(), await send()];
    expect(a.status).toBe(200);
    expect(b.body.idempotentReplay).toBe(true);
    expect((await students()).find((x) => x._id === made._id).status).toBe('inactive');
    const ledger = (await control(sb, 'GET', `/ledger?since=${since}`)).body.data.filter(
      (e: any) => e.idempotencyKey === key,
    );
    expect(ledger).toEqual([expect.objectContaining({ method: 'PATCH', status: 200 })]);
  });

  it('a spreadsheet row carries its matched class, so a second arm is not taken for the first', async () => {
    const b = cls('JSS1 B');
    const row = { ...admission(), class: b._id, classCode: b.code, sectionName: b.section.name, subclass: b.subclass };
    const r = await api('POST', '/student/bulk-create', [row]);
    expect(r.status).toBe(200);
    expect((await students()).find((s) => s.registrationNumber === row.registrationNumber).class).toMatchObject({
      _id: b._id,
      subclass: 'B',
    });
  });

  it('a refused import names every bad row in errors and the admission count stays', async () => {
    const before = (await students()).length;
    const rows = [
      { ...admission(), classCode: 'JSS1', class: undefined },
      { ...admission({ firstName: '' }), classCode: 'JSS1', class: undefined },
      { ...admission({ gender: 'unknown' }), classCode: 'JSS1', class: undefined },
    ];
    const r = await api('POST', '/student/bulk-create', rows);
    expect(r.status).toBe(400);
    expect(r.body.errors).toEqual([expect.stringMatching(/^Row 2: /), expect.stringMatching(/^Row 3: .*[Gg]ender/)]);
    expect((await students()).length).toBe(before);
  });
});

describe('record changes', () => {
  it('edit moves the student with the class section and updates the guardian', async () => {
    const made = (await api('POST', '/student/create', admission())).body.student;
    const target = cls('SSS2 A');
    const r = await api('PUT', `/student/update/${made._id}`, {
      firstName: 'Adaora',
      lastName: 'Okonkwo',
      middleName: '',
      gender: 'female',
      class: target._id,
      nextOfKinFullname: 'Mr. Emeka Okonkwo',
      nextOfKinPhoneNumber: '0803',
      nextOfKinRelationship: 'Father',
    });
    expect(r.status).toBe(200);
    const s = (await students()).find((x) => x._id === made._id);
    expect(s).toMatchObject({
      firstName: 'Adaora',
      middleName: '',
      class: { _id: target._id },
      section: { name: 'Senior Secondary School' },
    });
    expect(s.nextOfKin).toMatchObject({ fullName: 'Mr. Emeka Okonkwo', relationship: 'Father' });
    expect(s.registrationNumber).toBe(made.registrationNumber);
    expect(
      (await api('PUT', '/student/update/0123456789abcdef01234567', { firstName: 'X', lastName: 'Y' })).status,
    ).toBe(404);
  });

  it('status switches through ?status= and refuses other values', async () => {
    const made = (await api('POST', '/student/create', admission())).body.student;
    expect((await api('PATCH', `/student/deactivate/${made._id}?status=inactive`, {})).status).toBe(200);
    expect((await students()).find((x) => x._id === made._id).status).toBe('inactive');
    expect((await api('PATCH', `/student/deactivate/${made._id}?status=active`, {})).status).toBe(200);
    expect((await students()).find((x) => x._id === made._id).status).toBe('active');
    expect((await api('PATCH', `/student/deactivate/${made._id}?status=graduated`, {})).status).toBe(400);
  });

  it('password reset answers a new temporary password each time', async () => {
    const made = (await api('POST', '/student/create', admission())).body;
    const a = await api('POST', `/student/${made.student._id}/reset-password`);
    const b = await api('POST', `/student/${made.student._id}/reset-password`);
    expect(a.status).toBe(200);
    expect(a.body.message).toBeTruthy();
    expect(a.body.student.registrationNumber).toBe(made.student.registrationNumber);
    expect(new Set([made.temporaryPassword, a.body.temporaryPassword, b.body.temporaryPassword]).size).toBe(3);
  });

  it('promotion moves the active students of a class except the excluded ones', async () => {
    const from = cls('PRY3 A');
    const to = cls('PRY4 A');
    const inClass = (await students()).filter((s) => s.class?._id === from._id);
    const active = inClass.filter((s) => s.status === 'active');
    const inactive = inClass.filter((s) => s.status !== 'active');
    const excluded = active.slice(0, 2).map((s) => s._id);
    const sessionId = (await api('GET', '/session?limit=100')).body.sessions[0]._id;
    const r = await api('POST', '/student/promote', {
      sessionId,
      fromClassId: from._id,
      toClassId: to._id,
      excludedStudents: excluded,
    });
    expect(r.status).toBe(200);
    const after = await students();
    const byId = new Map(after.map((s) => [s._id, s]));
    for (const s of active) expect(byId.get(s._id).class._id).toBe(excluded.includes(s._id) ? from._id : to._id);
    for (const s of inactive) expect(byId.get(s._id).class._id).toBe(from._id);
    expect(
      (await api('POST', '/student/promote', { fromClassId: from._id, toClassId: from._id, excludedStudents: [] }))
        .status,
    ).toBe(400);
  });

  it('graduation marks exactly the listed students', async () => {
    const ss3 = (await students()).filter((s) => s.class?.code === 'SSS3' && s.status === 'active').slice(0, 3);
    const r = await api('POST', '/student/graduate', { studentIds: ss3.slice(0, 2).map((s) => s._id) });
    expect(r.status).toBe(200);
    const byId = new Map((await students()).map((s) => [s._id, s]));
    expect(byId.get(ss3[0]._id).status).toBe('graduated');
    expect(byId.get(ss3[1]._id).status).toBe('graduated');
    expect(byId.get(ss3[2]._id).status).toBe('active');
    expect((await api('POST', '/student/graduate', { studentIds: ['0123456789abcdef01234567'] })).status).toBe(404);
    expect((await api('POST', '/student/graduate', { studentIds: [] })).status).toBe(400);
  });

  it('a new admission shows in the dashboard figures', async () => {
    const before = (await api('GET', '/schools/dashboard/overview')).body.data.summary;
    await api('POST', '/student/create', admission());
    const after = (await api('GET', '/schools/dashboard/overview')).body.data.summary;
    expect(after.totalStudents).toBe(before.totalStudents + 1);
    expect(after.activeStudents).toBe(before.activeStudents + 1);
  });
});

describe('roles', () => {
  it.each([
    ['POST', '/student/create', () => admission()],
    ['POST', '/student/bulk-create', () => [{ ...admission(), classCode: 'JSS1' }]],
    ['PUT', '/student/update/{id}', () => ({ firstName: 'Hacked', lastName: 'Name' })],
    ['PATCH', '/student/deactivate/{id}?status=inactive', () => ({})],
    ['POST', '/student/{id}/reset-password', () => undefined],
    [
      'POST',
      '/student/promote',
      () => ({ fromClassId: cls('JSS1 A')._id, toClassId: cls('JSS2 A')._id, excludedStudents: [] }),
    ],
    ['POST', '/student/graduate', () => ({ studentIds: ['{id}'] })],
  ])('a teacher gets 403 with a message on %s %s and nothing changes', async (method, path, body) => {
    const victim = (await students()).find((s) => s.status === 'active')!;
    const before = JSON.stringify(await students());
    const b = body();
    const r = await api(
      method,
      path.replace('{id}', victim._id),
      b && JSON.parse(JSON.stringify(b).replace('{id}', victim._id)),
      teacher,
    );
    expect(r.status).toBe(403);
    expect(r.body.message).toBeTruthy();
    expect(JSON.stringify(await students())).toBe(before);
  });

  it('an admin officer may admit', async () => {
    const admin = (await login(sb.base, 'admin@crestwood.sch.ng')).token;
    expect((await api('POST', '/student/create', admission(), admin)).status).toBe(200);
  });
});
