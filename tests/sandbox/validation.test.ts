// Write bodies with wrong-typed or over-long fields are refused with a 400 naming the field, never
// stored in some replaced form; no bad input of any shape makes the server fail (5xx).
import { beforeAll, describe, expect, inject, it } from 'vitest';
import { call, DEMO, login } from './harness';

const sb = inject('sandbox');
let director = '';
let classId = '';
let studentId = '';
let memberId = '';
let otherStaffId = '';
const api = (method: string, path: string, body?: unknown) => call(sb.base, method, path, { token: director, body });
let serial = 0;
const admission = (over: Record<string, unknown> = {}) => ({
  firstName: 'Tobi',
  lastName: 'Bakare',
  gender: 'male',
  registrationNumber: `CHA/2025/V${serial++}`,
  class: classId,
  address: '2 Isaac John Street',
  city: 'Ikeja',
  state: 'Lagos',
  nextOfKinFullname: 'Mrs. Bakare',
  nextOfKinPhoneNumber: '0803',
  nextOfKinRelationship: 'Mother',
  ...over,
});
const member = (over: Record<string, unknown> = {}) => ({
  firstName: 'Uche',
  surname: 'Obi',
  email: `uche.obi${serial}@example.com`,
  phoneNumber: '08012345678',
  gender: 'Male',
  staffType: 'teacher',
  staffId: `STF/V${serial++}`,
  ...over,
});

beforeAll(async () => {
  director = (await login(sb.base, DEMO.director)).token;
  classId = (await api('GET', '/class?limit=200')).body.data[1].classes[0]._id;
  studentId = (await api('POST', '/student/create', admission())).body.data._id;
  memberId = (await api('POST', '/staff/create', member())).body.data._id;
  const other = member();
  otherStaffId = other.staffId;
  expect((await api('POST', '/staff/create', other)).status).toBe(200);
});

describe('field types and lengths', () => {
  const long = 'x'.repeat(10 * 1024 * 1024);
  it.each([
    ['POST', () => '/student/create', () => admission({ gender: 123 }), 'gender must be text.'],
    ['POST', () => '/student/create', () => admission({ email: ['tobi@example.com'] }), 'email must be text.'],
    ['POST', () => '/student/create', () => admission({ middleName: {} }), 'middleName must be text.'],
    [
      'POST',
      () => '/student/create',
      () => admission({ firstName: long }),
      'firstName is too long (at most 100 characters).',
    ],
    ['POST', () => '/student/bulk-create', () => [admission(), admission({ city: 7 })], 'Row 2: city must be text.'],
    ['PUT', () => `/student/update/${studentId}`, () => ({ gender: 123 }), 'gender must be text.'],
    [
      'PUT',
      () => `/student/update/${studentId}`,
      () => ({ nextOfKinFullname: 'y'.repeat(201) }),
      'nextOfKinFullname is too long (at most 200 characters).',
    ],
    [
      'POST',
      () => '/student/graduate',
      () => ({ studentIds: [studentId, 12] }),
      'studentIds must be a list of texts of at most 64 characters.',
    ],
    ['POST', () => '/student/promote', () => ({ fromClassId: 1, toClassId: classId }), 'fromClassId must be text.'],
    ['POST', () => '/staff/create', () => member({ phoneNumber: 8012345678 }), 'phoneNumber must be text.'],
    ['POST', () => '/staff/create', () => member({ permissions: 'exam-officer' }), 'permissions must be a list.'],
    [
      'POST',
      () => '/staff/bulk-create',
      () => ({ staffArray: [member({ surname: ['Obi'] })] }),
      'Row 1: surname must be text.',
    ],
    ['PUT', () => `/staff/${memberId}`, () => ({ otherName: { a: 1 } }), 'otherName must be text.'],
    ['PUT', () => `/staff/${memberId}`, () => ({ email: 'not-an-address' }), 'The e-mail address is not valid.'],
    ['PUT', () => `/staff/${memberId}`, () => ({ email: '' }), 'email must not be empty.'],
    [
      'PUT',
      () => `/staff/${memberId}`,
      () => ({ email: `${'a'.repeat(250)}@example.com` }),
      'email is too long (at most 254 characters).',
    ],
  ])('%s %s is refused: %#', async (method, path, body, message) => {
    const r = await api(method, path(), body());
    expect(r.status).toBe(400);
    expect(r.body.errors?.[0] ?? r.body.message).toBe(message);
  });

  it('nothing of a refused edit is stored', async () => {
    const before = (await api('GET', '/student?limit=2000')).body.students.find((s: any) => s._id === studentId);
    await api('PUT', `/student/update/${studentId}`, { firstName: 'Changed', gender: 123 });
    const after = (await api('GET', '/student?limit=2000')).body.students.find((s: any) => s._id === studentId);
    expect(after).toEqual(before);
  });

  it('lengths count characters, not bytes', async () => {
    const r = await api('PUT', `/student/update/${studentId}`, { firstName: 'é'.repeat(100) });
    expect(r.status).toBe(200);
    expect(r.body.data.firstName).toBe('é'.repeat(100));
  });

  it("an e-mail address may not be another member's staff ID, nor a staff ID another's address", async () => {
    expect((await api('PUT', `/staff/${memberId}`, { email: otherStaffId.toLowerCase() })).status).toBe(400);
    const shaped = member({ staffId: `staff.v${serial}@example.com` });
    expect((await api('POST', '/staff/create', shaped)).status).toBe(200);
    expect((await api('PUT', `/staff/${memberId}`, { email: shaped.staffId.toUpperCase() })).status).toBe(409);
    const r = await api('POST', '/staff/create', member({ staffId: DEMO.teacher }));
    expect(r.status).toBe(409);
    // A member without an address may be saved with the blank the form sends.
    const bare = (await api('POST', '/staff/create', member({ email: '' }))).body.data._id;
    expect((await api('PUT', `/staff/${bare}`, { email: '', phoneNumber: '0809' })).status).toBe(200);
  });
});

describe('a null field counts as absent', () => {
  // Before, a null for a field the edit did not mean to change was read as an empty text: an
  // edit refused for a missing name, or a member's address wiped.
  it('in an edit, a null leaves the field as it was', async () => {
    const before = (await api('GET', '/student?limit=2000')).body.students.find((s: any) => s._id === studentId);
    const r = await api('PUT', `/student/update/${studentId}`, {
      firstName: null,
      lastName: null,
      middleName: null,
      gender: null,
      nextOfKinFullname: 'Mr. Bakare',
    });
    expect(r.status).toBe(200);
    expect(r.body.data).toMatchObject({
      firstName: before.firstName,
      lastName: before.lastName,
      gender: before.gender,
      nextOfKin: { fullName: 'Mr. Bakare' },
    });
    const staff = await api('PUT', `/staff/${memberId}`, { email: null, firstName: null, phoneNumber: '0805' });
    expect(staff.status).toBe(200);
    expect(staff.body.data.email).toMatch(/^uche\.obi\d+@example\.com$/);
    expect(staff.body.data.firstName).toBe('Uche');
  });

  it('a required field sent as null is refused as missing; an optional one as null is left out', async () => {
    const missing = await api('POST', '/student/create', admission({ firstName: null }));
    expect(missing.status).toBe(400);
    expect(missing.body.message).toBe('First name and last name are required.');
    const made = await api(
      'POST',
      '/student/create',
      admission({ email: null, middleName: null, nextOfKinEmail: null }),
    );
    expect(made.status).toBe(200);
    expect(made.body.data.email).toBeUndefined();
  });
});

describe('no bad input makes the server fail', () => {
  const bad: unknown[] = [123, -1.5, true, [], [1, [2]], {}, { $gt: '' }, '', ' ', 'z'.repeat(5000), '\u0000', 'é'];
  const targets: [string, () => string, string[], (field: string, v: unknown) => unknown][] = [
    [
      'POST',
      () => '/student/create',
      ['firstName', 'lastName', 'gender', 'registrationNumber', 'class', 'section', 'email', 'nextOfKinEmail'],
      (f, v) => admission({ [f]: v }),
    ],
    [
      'PUT',
      () => `/student/update/${studentId}`,
      ['firstName', 'gender', 'class', 'section', 'nextOfKinFullname'],
      (f, v) => ({ [f]: v }),
    ],
    [
      'POST',
      () => '/student/bulk-create',
      ['classCode', 'gender', 'registrationNumber', 'sectionName'],
      (f, v) => [admission({ class: undefined, classCode: 'JSS1', [f]: v })],
    ],
    [
      'POST',
      () => '/student/promote',
      ['fromClassId', 'toClassId', 'sessionId', 'excludedStudents'],
      (f, v) => ({ fromClassId: classId, toClassId: 'x', [f]: v }),
    ],
    ['POST', () => '/student/graduate', ['studentIds'], (f, v) => ({ [f]: v })],
    [
      'POST',
      () => '/staff/create',
      ['firstName', 'surname', 'email', 'staffType', 'staffId', 'permissions'],
      (f, v) => member({ [f]: v }),
    ],
    [
      'PUT',
      () => `/staff/${memberId}`,
      ['firstName', 'email', 'staffId', 'staffType', 'gender'],
      (f, v) => ({ [f]: v }),
    ],
    ['POST', () => '/staff/bulk-create', ['staffArray'], (f, v) => ({ [f]: v })],
  ];

  it('every field of every write, given each wrong shape, gets a 2xx or 4xx answer', async () => {
    const failures: string[] = [];
    let sent = 0;
    for (const [method, path, fields, make] of targets)
      for (const field of fields)
        for (const v of bad) {
          const r = await api(method, path(), make(field, v));
          sent += 1;
          if (r.status >= 500 || typeof r.body?.message !== 'string')
            failures.push(`${method} ${path()} ${field}=${JSON.stringify(v).slice(0, 20)}: ${r.status}`);
        }
    for (const raw of ['', '{', '[1,]', 'null', '"text"', '123', '{"a":1}{', '\u00ff\u00fe', '{"firstName":"\\ud800"}'])
      for (const [method, path] of targets) {
        const r = await api(method, path(), raw === '' ? undefined : raw);
        sent += 1;
        if (r.status >= 500) failures.push(`${method} ${path()} raw ${JSON.stringify(raw)}: ${r.status}`);
      }
    expect(failures).toEqual([]);
    expect(sent).toBeGreaterThan(400);
    expect((await api('GET', '/staff/me')).status).toBe(200);
  });
});
