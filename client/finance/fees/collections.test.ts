// The fees screen's requests against a fake network behind the real API client, offline cache and
// write queue.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nativeFetch } from '../../core/native/http';
import { API_BASE_URL, cacheKey } from '../../core/apiClient';
import {
  installFakeHost,
  removeFakeHost,
  unreachable,
  type FakeAnswer,
  type SentRequest,
} from '../../core/apiClient/fakeHost';
import { authStore } from '../../core/authStore';
import { mutationQueue } from '../../core/mutationQueue';
import { offlineCache } from '../../core/offlineCache';
import { schoolStore } from '../../core/schoolStore';
import { createSchedule, loadReceipt, verifyReference } from './collections';
import { emptyScheduleForm, fallbackReceipt, transactionOf, VERIFY_PATH } from './rules';

vi.mock('../../core/native/http', () => ({ nativeFetch: vi.fn() }));

let route: (r: SentRequest) => FakeAnswer;
let sent: SentRequest[];
beforeEach(async () => {
  sent = installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, (r) => route(r));
  authStore.setState({ accessToken: 'a', refreshToken: 'r', isAuthenticated: true });
  schoolStore.setState({ isOfflineMode: false });
  mutationQueue.getState().clearQueue();
  await offlineCache.clearAll();
});
afterEach(() => removeFakeHost());

describe('verifying a reference', () => {
  it('trims the reference and reports only success exactly true as verified', async () => {
    route = (r) => ({
      status: 200,
      body:
        new URL(r.url).searchParams.get('reference') === 'PSK_1'
          ? { success: true, message: 'ok' }
          : { message: 'no field' },
    });
    expect(await verifyReference('  PSK_1 ')).toEqual({ success: true, message: 'ok' });
    expect(await verifyReference('PSK_2')).toEqual({ success: false, message: 'no field' });
    expect(sent[0].url).toContain('reference=PSK_1');
  });

  it('words a refusal with the server’s message, else its own', async () => {
    route = () => ({ status: 404, body: { message: 'No payment with reference X was found.' } });
    expect(await verifyReference('X')).toEqual({ success: false, message: 'No payment with reference X was found.' });
    route = () => ({ status: 500, body: {} });
    expect(await verifyReference('X')).toEqual({
      success: false,
      message: 'Transaction reference not found or unverified',
    });
  });

  it('never answers from a saved copy: a verified answer kept earlier does not verify it offline', async () => {
    offlineCache.put(cacheKey(VERIFY_PATH, { reference: 'PSK_1' }), { success: true, message: 'old' }, VERIFY_PATH);
    route = () => unreachable();
    const r = await verifyReference('PSK_1');
    expect(r.success).toBe(false);
    expect(r.message).toMatch(/needs an internet connection/);
  });
});

describe('creating a schedule', () => {
  const form = {
    ...emptyScheduleForm,
    section: 's',
    session: 'ss',
    term: 't',
    amount: '85,000',
    openDate: '2026-01-05',
    closeDate: '2026-01-30',
  };

  it('sends the checked body once, or queues it when the server cannot be reached', async () => {
    route = () => ({ status: 200, body: { message: 'School fees created successfully' } });
    expect(await createSchedule(form)).toMatchObject({ outcome: 'sent' });
    expect(sent[0]).toMatchObject({ method: 'POST', path: '/schoolfees/create' });
    expect(JSON.parse(sent[0].body!)).toEqual({
      session: 'ss',
      term: 't',
      section: 's',
      amount: 85000,
      lateFees: 0,
      openDate: '2026-01-05',
      closeDate: '2026-01-30',
    });

    route = () => unreachable();
    expect(await createSchedule(form)).toMatchObject({
      outcome: 'queued',
      notice: 'Fee schedule saved on this computer. It will be created when you are back online.',
    });
    expect(mutationQueue.getState().mutations).toMatchObject([
      { feature: 'fees', operation: 'CREATE', method: 'POST', path: '/schoolfees/create', payload: { amount: 85000 } },
    ]);
  });

  it('sends nothing for a fraction, and shows a refusal without queueing it', async () => {
    route = () => ({
      status: 409,
      body: { message: 'A fee schedule already exists for this section, session and term.' },
    });
    expect(await createSchedule({ ...form, amount: '85000.5' })).toMatchObject({
      outcome: 'refused',
      message: 'Fee amount must be in whole naira, without kobo.',
    });
    expect(sent).toHaveLength(0);
    expect(await createSchedule(form)).toMatchObject({
      outcome: 'refused',
      message: 'A fee schedule already exists for this section, session and term.',
    });
    expect(mutationQueue.getState().mutations).toHaveLength(0);
  });
});

describe('the receipt', () => {
  const row = transactionOf({
    _id: 't1',
    reference: 'R1',
    amount: 1000,
    status: 'successful',
    createdAt: '2025-09-01T10:00:00Z',
  });

  it('is the server’s, or the row’s saved copy when the server cannot be reached', async () => {
    route = () => ({
      status: 200,
      body: {
        data: {
          transaction: { reference: 'R1', amount: 1000, status: 'successful', method: 'POS' },
          school: { schoolName: 'C' },
        },
      },
    });
    const online = await loadReceipt('t1', fallbackReceipt(row, null));
    expect(online).toMatchObject({ savedCopy: false, receipt: { method: 'POS', school: { schoolName: 'C' } } });
    expect(sent[0].path).toBe('/payment/receipt/t1');

    route = () => unreachable();
    // The answer above is now in the offline cache: served from it, it still counts as a saved copy.
    expect(await loadReceipt('t1', fallbackReceipt(row, null))).toMatchObject({
      savedCopy: true,
      receipt: { method: 'POS' },
    });
    expect(await loadReceipt('t2', fallbackReceipt(row, null))).toEqual({
      savedCopy: true,
      receipt: fallbackReceipt(row, null),
    });
  });
});
