// Money and stock: fee schedules, payment verification and receipts, expenses and their approval,
// the inventory and its movements, with the checks a school's bursary relies on.
import { beforeAll, describe, expect, inject, it } from 'vitest';
import { call, DEMO, login } from './harness';

const sb = inject('sandbox');
let director = '';
let bursar = '';
let teacher = '';
let sessions: any[] = [];
let terms: any[] = [];
let sections: any[] = [];
const api = (method: string, path: string, body?: unknown, token = director, headers?: Record<string, string>) =>
  call(sb.base, method, path, { token, body, headers });

// The demo bills every term of this session; last session's first term is still free.
const period = (session = '2024/2025', term = '1st') => ({
  session: sessions.find((s) => s.session === session)._id,
  term: terms.find((t) => t.session === session && t.term === term)._id,
});

beforeAll(async () => {
  director = (await login(sb.base, DEMO.director)).token;
  bursar = (await login(sb.base, 'bursar@crestwood.sch.ng')).token;
  teacher = (await login(sb.base, DEMO.teacher)).token;
  sessions = (await api('GET', '/session?limit=100')).body.sessions;
  terms = (await api('GET', '/term?limit=100')).body.terms;
  sections = (await api('GET', '/section?limit=100')).body.sections;
});

describe('the demo ledger', () => {
  it('holds 300 payments across three terms, more than one page of the screen', async () => {
    const txs = (await api('GET', '/payment/get-all-school-fees-transaction?limit=2000')).body.data;
    expect(txs).toHaveLength(300);
    const terms = new Set(txs.map((t: any) => `${t.schoolFeesId.session.session} ${t.schoolFeesId.term.term}`));
    expect([...terms].sort()).toEqual(['2024/2025 3rd', '2025/2026 1st', '2025/2026 2nd']);
    expect(txs.every((t: any) => Number.isInteger(t.amount) && typeof t.updatedAt === 'string')).toBe(true);
    const page2 = await api('GET', '/payment/get-all-school-fees-transaction?limit=200&page=2');
    expect(page2.body.data).toHaveLength(100);
  });

  it('holds expenses in every state and items with movements', async () => {
    const exps = (await api('GET', '/expenses?limit=200')).body.expenses;
    expect(new Set(exps.map((e: any) => e.status))).toEqual(new Set(['approved', 'pending', 'rejected']));
    const items = (await api('GET', '/inventory?limit=500')).body.data.items;
    expect(items.some((i: any) => i.movements.length > 0)).toBe(true);
    expect(new Set(items.map((i: any) => i.status))).toEqual(
      new Set(['in_stock', 'low_stock', 'out_of_stock', 'disposed']),
    );
  });
});

describe('fee schedules', () => {
  const schedule = (over: Record<string, unknown> = {}) => ({
    ...period(),
    section: sections[0]._id,
    amount: 95000,
    lateFees: 2500,
    openDate: '2026-04-20',
    closeDate: '2026-05-15',
    ...over,
  });

  it('creates one per section, session and term, and lists it with its periods', async () => {
    const r = await api('POST', '/schoolfees/create', schedule(), bursar);
    expect(r.status).toBe(200);
    const listed = (await api('GET', '/schoolfees?limit=100')).body.schoolFeess.find(
      (f: any) => f._id === r.body.data._id,
    );
    expect(listed).toMatchObject({
      amount: 95000,
      lateFees: 2500,
      openDate: '2026-04-20T00:00:00.000Z',
      closeDate: '2026-05-15T00:00:00.000Z',
      status: 'active',
      section: { name: sections[0].name },
      term: { term: '1st' },
      session: { session: '2024/2025' },
    });
    const again = await api('POST', '/schoolfees/create', schedule(), bursar);
    expect(again.status).toBe(409);
  });

  it.each([
    [{ amount: 0 }, 'amount must be at least 1.'],
    [{ amount: 85000.5 }, 'amount must be a whole number.'],
    [{ amount: '85000' }, 'amount must be a number.'],
    [{ amount: undefined }, 'amount is required.'],
    [{ lateFees: -1 }, 'lateFees must be at least 0.'],
    [{ lateFees: 0.25 }, 'lateFees must be a whole number.'],
    [{ openDate: '2026-05-16' }, 'The opening date may not fall after the due date.'],
    [{ closeDate: 'soon' }, 'closeDate must be a date (YYYY-MM-DD).'],
  ])('refuses %j', async (over, message) => {
    const r = await api('POST', '/schoolfees/create', schedule({ section: sections[1]._id, ...over }), bursar);
    expect(r.status).toBe(400);
    expect(r.body.message).toBe(message);
  });

  it('refuses a term of another session', async () => {
    const term = period('2025/2026', '2nd').term;
    const r = await api('POST', '/schoolfees/create', schedule({ section: sections[1]._id, term }), bursar);
    expect(r.body.message).toBe('The term does not belong to the chosen session.');
  });

  it('is refused to a teacher', async () => {
    expect((await api('POST', '/schoolfees/create', schedule({ section: sections[2]._id }), teacher)).status).toBe(403);
  });
});

describe('payment verification and receipts', () => {
  const verify = (reference: string) =>
    api('GET', `/payment/verify-paystack-payment?reference=${encodeURIComponent(reference)}`, undefined, bursar);

  it('answers success exactly true, false, not found, and once without success', async () => {
    const good = await verify('PSK_DEMO_GOOD');
    expect(good.status).toBe(200);
    expect(good.body.success).toBe(true);
    const failed = await verify('PSK_DEMO_FAILED');
    expect(failed.status).toBe(200);
    expect(failed.body).toMatchObject({ success: false, message: expect.stringMatching(/abandoned/) });
    const unknown = await verify('T123456789');
    expect(unknown.status).toBe(404);
    expect(unknown.body.message).toBe('No payment with reference T123456789 was found.');
    const legacy = await verify('PSK_DEMO_LEGACY');
    expect(legacy.status).toBe(200);
    expect('success' in legacy.body).toBe(false);
  });

  it('confirms a pending online payment, which then lists as successful', async () => {
    const r = await verify('PSK_DEMO_PENDING');
    expect(r.body).toMatchObject({ success: true, data: { status: 'successful' } });
    const txs = (await api('GET', '/payment/get-all-school-fees-transaction?limit=2000')).body.data;
    expect(txs.find((t: any) => t.reference === 'PSK_DEMO_PENDING').status).toBe('successful');
  });

  it('gives a receipt of a successful payment with the school and its crest, none for others', async () => {
    const txs = (await api('GET', '/payment/get-all-school-fees-transaction?limit=2000')).body.data;
    const paid = txs.find((t: any) => t.status === 'successful' && t.recordedBy);
    const r = await api('GET', `/payment/receipt/${paid._id}`, undefined, bursar);
    expect(r.status).toBe(200);
    expect(r.body.data.transaction).toMatchObject({
      reference: paid.reference,
      amount: paid.amount,
      studentId: { registrationNumber: expect.any(String), class: { code: expect.any(String) } },
      schoolFeesId: { amount: expect.any(Number), section: { name: expect.any(String) } },
      recordedBy: { firstName: expect.any(String), surname: expect.any(String) },
    });
    expect(r.body.data.school).toMatchObject({ schoolName: 'Crestwood Heritage Academy' });
    // The school's logo as it stands (the demo crest, or one another file uploaded since).
    const school = (await api('GET', '/schools/director/school', undefined, director)).body.data;
    expect(school.logo).toEqual(expect.any(String));
    expect(r.body.data.school.logo).toBe(school.logo);
    const cancelled = txs.find((t: any) => t.status === 'cancelled');
    expect((await api('GET', `/payment/receipt/${cancelled._id}`, undefined, bursar)).status).toBe(409);
    expect((await api('GET', '/payment/receipt/000000000000000000000000', undefined, bursar)).status).toBe(404);
  });
});

describe('expenses', () => {
  const expense = (over: Record<string, unknown> = {}) => ({
    ...period('2025/2026', '1st'),
    section: sections[3]._id,
    amountSpent: 45000,
    reason: 'Diesel for the generator',
    ...over,
  });
  const record = async (over: Record<string, unknown> = {}) => {
    const r = await api('POST', '/expenses', expense(over), bursar);
    expect(r.status).toBe(200);
    return r.body.data;
  };

  it('records a pending expense, edits it and approves it once', async () => {
    const e = await record();
    expect(e).toMatchObject({ status: 'pending', amountSpent: 45000, createdBy: { email: 'bursar@crestwood.sch.ng' } });
    const edited = await api('PUT', `/expenses/${e._id}`, expense({ amountSpent: 47500 }), bursar);
    expect(edited.body.data).toMatchObject({ amountSpent: 47500, status: 'pending' });
    expect(edited.body.data.updatedAt > e.updatedAt).toBe(true);
    const approved = await api('PATCH', `/expenses/approve/${e._id}`, { note: 'Keep the receipts.' });
    expect(approved.body.data).toMatchObject({
      status: 'approved',
      note: 'Keep the receipts.',
      approvedBy: { email: DEMO.director },
    });
    // A rejection over the approval (or a second approval) is refused: a decision stands.
    const rejected = await api('PATCH', `/expenses/reject/${e._id}`, { note: 'Too late' }, bursar);
    expect(rejected.status).toBe(409);
    expect(rejected.body.message).toBe('This expense was already approved.');
    expect((await api('PATCH', `/expenses/approve/${e._id}`, {}, bursar)).status).toBe(409);
  });

  it('refuses a decision or an edit based on a version no longer current (412), applying nothing', async () => {
    const e = await record();
    const based = { 'If-Match': `"${e.updatedAt}"` };
    // A colleague rejects it; the approval made on the pending copy arrives after.
    const rejected = await api('PATCH', `/expenses/reject/${e._id}`, { note: 'Not budgeted' }, director, based);
    expect(rejected.status).toBe(200);
    const late = await api('PATCH', `/expenses/approve/${e._id}`, {}, bursar, based);
    expect(late.status).toBe(412);
    expect(late.body.data).toMatchObject({ _id: e._id, status: 'rejected', rejectedBy: { email: DEMO.director } });
    expect(late.body.version).toBe(rejected.body.data.updatedAt);
    const edit = await api('PUT', `/expenses/${e._id}`, expense({ amountSpent: 1 }), bursar, based);
    expect(edit.status).toBe(412);
    const list = (await api('GET', '/expenses?limit=2000')).body.expenses;
    expect(list.find((x: any) => x._id === e._id)).toMatchObject({ status: 'rejected', amountSpent: 45000 });
    // On the current version the edit goes through.
    const now = { 'If-Match': `"${late.body.version}"` };
    expect((await api('PUT', `/expenses/${e._id}`, expense({ amountSpent: 46000 }), bursar, now)).status).toBe(200);
  });

  it('needs a note to reject', async () => {
    const e = await record();
    const r = await api('PATCH', `/expenses/reject/${e._id}`, { note: '   ' });
    expect(r.status).toBe(400);
    expect(r.body.message).toBe('A rejection note is required.');
  });

  it.each([
    [{ amountSpent: 0 }, 'amountSpent must be at least 1.'],
    [{ amountSpent: 12.5 }, 'amountSpent must be a whole number.'],
    [{ amountSpent: 'lots' }, 'amountSpent must be a number.'],
    [{ reason: '  ' }, 'reason is required.'],
    [{ section: undefined }, 'section is required.'],
  ])('refuses %j', async (over, message) => {
    const r = await api('POST', '/expenses', expense(over), bursar);
    expect(r.status).toBe(400);
    expect(r.body.message).toBe(message);
  });
});

describe('inventory', () => {
  const item = (over: Record<string, unknown> = {}) => ({
    itemName: 'Lab coats',
    category: 'Laboratory & Science',
    quantity: 10,
    minThreshold: 4,
    unit: 'pieces',
    unitCost: 6500,
    location: 'Chemistry lab',
    supplier: 'Aba Garments',
    ...over,
  });
  const add = async (over: Record<string, unknown> = {}) => {
    const r = await api('POST', '/inventory', item(over), bursar);
    expect(r.status).toBe(200);
    return r.body.data;
  };
  const find = async (id: string) =>
    (await api('GET', '/inventory?limit=500')).body.data.items.find((i: any) => i._id === id);

  it('restocks and issues relative to the stock, each keyed write applied once', async () => {
    const it0 = await add();
    const key = { 'Idempotency-Key': `restock-${it0._id}` };
    for (let i = 0; i < 2; i++)
      expect(
        (await api('PATCH', `/inventory/${it0._id}/restock`, { addedQuantity: 5, notes: 'INV-1' }, bursar, key)).status,
      ).toBe(200);
    const issue = { quantity: 12, issuedTo: 'SSS 2 A', note: '' };
    expect((await api('PATCH', `/inventory/${it0._id}/issue`, issue, bursar)).status).toBe(200);
    const now = await find(it0._id);
    expect(now).toMatchObject({ quantity: 3, status: 'low_stock' });
    const moved = now.movements.reduce((n: number, m: any) => n + (m.type === 'issue' ? -m.quantity : m.quantity), 0);
    expect(moved).toBe(3);
    expect(now.movements.map((m: any) => m.type)).toEqual(['restock', 'restock', 'issue']);
  });

  it('refuses to issue more than is in stock, fractions, or to nobody', async () => {
    const it0 = await add({ quantity: 2, unit: 'sets' });
    const over = await api('PATCH', `/inventory/${it0._id}/issue`, { quantity: 3, issuedTo: 'JSS 1 A' }, bursar);
    expect(over.status).toBe(409);
    expect(over.body.message).toBe('Only 2 sets in stock.');
    expect(
      (await api('PATCH', `/inventory/${it0._id}/issue`, { quantity: 1.5, issuedTo: 'x' }, bursar)).body.message,
    ).toBe('quantity must be a whole number.');
    expect((await api('PATCH', `/inventory/${it0._id}/issue`, { quantity: 1, issuedTo: ' ' }, bursar)).status).toBe(
      400,
    );
    expect(
      (await api('PATCH', `/inventory/${it0._id}/issue`, { quantity: 2, issuedTo: 'JSS 1 A' }, bursar)).status,
    ).toBe(200);
    expect(await find(it0._id)).toMatchObject({ quantity: 0, status: 'out_of_stock' });
  });

  it('edits never change the stock, and checks whole-naira costs', async () => {
    const it0 = await add();
    expect((await api('PUT', `/inventory/${it0._id}`, { ...item(), quantity: 99 }, bursar)).status).toBe(400);
    const { quantity: _q, ...rest } = item({ unitCost: 7000, unit: '' });
    const r = await api('PUT', `/inventory/${it0._id}`, rest, bursar);
    expect(r.body.data).toMatchObject({ quantity: 10, unitCost: 7000, unit: 'units' });
    const frac = await api('PUT', `/inventory/${it0._id}`, { ...rest, unitCost: 99.99 }, bursar);
    expect(frac.body.message).toBe('unitCost must be a whole number.');
    expect((await api('POST', '/inventory', item({ category: 'Snacks' }), bursar)).status).toBe(400);
  });

  it('refuses an edit of an item based on an older version, but takes movements without one', async () => {
    const it0 = await add();
    const { quantity: _q, ...rest } = item();
    const based = { 'If-Match': `"${it0.updatedAt}"` };
    expect((await api('PATCH', `/inventory/${it0._id}/restock`, { addedQuantity: 2 }, bursar, based)).status).toBe(200);
    const edit = await api('PUT', `/inventory/${it0._id}`, { ...rest, unitCost: 1 }, bursar, based);
    expect(edit.status).toBe(412);
    expect(edit.body.data).toMatchObject({ quantity: 12, unitCost: 6500 });
  });

  it('deletes an item; the teacher may not touch the register', async () => {
    const it0 = await add();
    expect((await api('PATCH', `/inventory/${it0._id}/restock`, { addedQuantity: 1 }, teacher)).status).toBe(403);
    expect((await api('DELETE', `/inventory/${it0._id}`, undefined, bursar)).status).toBe(200);
    expect(await find(it0._id)).toBeUndefined();
    expect((await api('DELETE', `/inventory/${it0._id}`, undefined, bursar)).status).toBe(404);
  });
});
