// Writes carrying an Idempotency-Key are applied once; repeats get the first answer back.
import { beforeAll, describe, expect, inject, it } from 'vitest';
import { call, control, DEMO, login } from './harness';

const sb = inject('sandbox');
let director = '';
let admin = '';
let classId = '';

beforeAll(async () => {
  director = (await login(sb.base, DEMO.director)).token;
  admin = (await login(sb.base, 'admin@crestwood.sch.ng')).token;
  classId = (await call(sb.base, 'GET', '/class?limit=200', { token: director })).body.data[1].classes[0]._id;
});

const body = (reg: string) => ({
  firstName: 'Kelechi',
  lastName: 'Nwosu',
  gender: 'male',
  registrationNumber: reg,
  class: classId,
  address: '9 Opebi Road',
  city: 'Ikeja',
  state: 'Lagos',
  nextOfKinFullname: 'Mr. Nwosu',
  nextOfKinPhoneNumber: '0806',
  nextOfKinRelationship: 'Father',
});
const create = (key: string, reg: string, token = director) =>
  call(sb.base, 'POST', '/student/create', { token, body: body(reg), headers: { 'Idempotency-Key': key } });
const countReg = async (reg: string) =>
  (await call(sb.base, 'GET', '/student?limit=2000', { token: director })).body.students.filter(
    (s: any) => s.registrationNumber === reg,
  ).length;

describe('Idempotency-Key', () => {
  it('applies a repeated write once and answers the first result again', async () => {
    const key = `idem-${Date.now()}`;
    const { body: since } = await control(sb, 'GET', '/ledger');
    const last = since.data.at(-1)?.seq ?? 0;
    const first = await create(key, 'CHA/2025/I001');
    const second = await create(key, 'CHA/2025/I001');
    expect(first.status).toBe(200);
    expect(second.status).toBe(200);
    expect(second.body.data._id).toBe(first.body.data._id);
    expect(second.body.message).toBe(first.body.message);
    expect(await countReg('CHA/2025/I001')).toBe(1);
    const ledger = (await control(sb, 'GET', `/ledger?since=${last}`)).body.data;
    const mine = ledger.filter((e: any) => e.idempotencyKey === key);
    expect(mine).toHaveLength(1);
    expect(mine[0]).toMatchObject({ method: 'POST', path: '/api/v1/student/create', status: 200 });
    expect(Date.parse(mine[0].at)).not.toBeNaN();
  });

  it('a replay does not hand out the temporary password a second time', async () => {
    const key = `idem-secret-${Date.now()}`;
    const first = await create(key, 'CHA/2025/I002');
    expect(first.body.temporaryPassword).toBeTruthy();
    const again = await create(key, 'CHA/2025/I002');
    expect(again.body.temporaryPassword).toBeUndefined();
    expect(again.body.student.registrationNumber).toBe('CHA/2025/I002');
  });

  it('a refused write replays its refusal', async () => {
    const key = `idem-refused-${Date.now()}`;
    const a = await create(key, 'CHA/2025/0001');
    const b = await create(key, 'CHA/2025/0001');
    expect(a.status).toBe(409);
    expect(b.status).toBe(409);
    expect(b.body.message).toBe(a.body.message);
  });

  it('keys belong to one account; different keys are different writes', async () => {
    const key = `idem-shared-${Date.now()}`;
    expect((await create(key, 'CHA/2025/I003')).status).toBe(200);
    // Another account with the same key is a new write (here refused: the number is taken).
    expect((await create(key, 'CHA/2025/I003', admin)).status).toBe(409);
    expect((await create(`${key}-b`, 'CHA/2025/I004')).status).toBe(200);
    expect(await countReg('CHA/2025/I003')).toBe(1);
    expect(await countReg('CHA/2025/I004')).toBe(1);
  });

  it('writes without a key are applied each time', async () => {
    const r1 = await call(sb.base, 'POST', '/student/create', { token: director, body: body('CHA/2025/I005') });
    const r2 = await call(sb.base, 'POST', '/student/create', { token: director, body: body('CHA/2025/I005') });
    expect(r1.status).toBe(200);
    expect(r2.status).toBe(409);
  });

  it('the same key with another body or address is refused with 422 and applies nothing', async () => {
    const key = `idem-reuse-${Date.now()}`;
    expect((await create(key, 'CHA/2025/I006')).status).toBe(200);
    const other = await create(key, 'CHA/2025/I007');
    expect(other.status).toBe(422);
    expect(other.body.message).toMatch(/Idempotency-Key/);
    const elsewhere = await call(sb.base, 'POST', '/student/graduate', {
      token: director,
      body: { studentIds: ['nobody'] },
      headers: { 'Idempotency-Key': key },
    });
    expect(elsewhere.status).toBe(422);
    expect(await countReg('CHA/2025/I007')).toBe(0);
    // The same body in another key order is the same request.
    const reordered = Object.fromEntries(Object.entries(body('CHA/2025/I006')).reverse());
    const again = await call(sb.base, 'POST', '/student/create', {
      token: director,
      body: reordered,
      headers: { 'Idempotency-Key': key },
    });
    expect(again.status).toBe(200);
    expect(again.body.idempotentReplay).toBe(true);
  });

  it('50 concurrent writes with one key are applied once and all get the same answer', async () => {
    const key = `idem-burst-${Date.now()}`;
    const answers = await Promise.all(Array.from({ length: 50 }, () => create(key, 'CHA/2025/I008')));
    expect(answers.map((a) => a.status)).toEqual(Array(50).fill(200));
    expect(new Set(answers.map((a) => a.body.data._id)).size).toBe(1);
    expect(answers.filter((a) => a.body.idempotentReplay !== true)).toHaveLength(1);
    expect(await countReg('CHA/2025/I008')).toBe(1);
  });
});
