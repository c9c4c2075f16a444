import axios from 'axios';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nativeFetch } from '../native/http';
import { authStore } from '../authStore';
import { isDeepFrozen } from '../frozen';
import { offlineCache } from '../offlineCache';
import { schoolStore } from '../schoolStore';
import { apiClient, API_BASE_URL, cacheKey, fetchWholeList, forgetSharedReads } from './index';
import { installFakeHost, removeFakeHost, unreachable, type FakeAnswer, type SentRequest } from './fakeHost';
import { createSharedReads } from './sharedReads';

vi.mock('../native/http', () => ({ nativeFetch: vi.fn() }));

/** A read that ends when told to, counting how often it was started. */
function controlledRead() {
  const started: AbortSignal[] = [];
  const ends: Array<{ resolve: (v: string) => void; reject: (e: Error) => void }> = [];
  const read = (signal: AbortSignal) => {
    started.push(signal);
    return new Promise<string>((resolve, reject) => ends.push({ resolve, reject }));
  };
  return { read, started, ends };
}

describe('createSharedReads', () => {
  let clock = 0;
  const reads = () => createSharedReads({ reuseMs: 1000, now: () => clock });
  beforeEach(() => {
    clock = 0;
  });

  it('callers of one key wait for one read; an ended read is taken again only if a publisher made it, and only for a while', async () => {
    const shared = reads();
    const r = controlledRead();
    const a = shared.run('k', r.read);
    const b = shared.run('k', r.read, { publish: true });
    expect(r.started).toHaveLength(1);
    r.ends[0].resolve('page');
    expect(await Promise.all([a, b])).toEqual(['page', 'page']);
    // Started by a plain caller: not kept.
    void shared.run('k', r.read);
    expect(r.started).toHaveLength(2);
    r.ends[1].resolve('screen');
    await Promise.resolve();

    const p = controlledRead();
    const published = shared.run('p', p.read, { publish: true });
    p.ends[0].resolve('prefetched');
    await published;
    clock = 1000;
    expect(await shared.run('p', p.read)).toBe('prefetched');
    // The publisher itself reads anew; so does everyone once the while is over.
    void shared.run('p', p.read, { publish: true });
    expect(p.started).toHaveLength(2);
    p.ends[1].resolve('again');
    await Promise.resolve();
    await Promise.resolve();
    clock = 2001;
    void shared.run('p', p.read);
    expect(p.started).toHaveLength(3);
  });

  it('after invalidate nothing read before is handed out, not even a read still running', async () => {
    const shared = reads();
    const r = controlledRead();
    const before = shared.run('k', r.read, { publish: true });
    shared.invalidate();
    const after = shared.run('k', r.read);
    expect(r.started).toHaveLength(2);
    r.ends[0].resolve('old');
    r.ends[1].resolve('new');
    expect(await before).toBe('old');
    expect(await after).toBe('new');
  });

  it('a caller that aborts leaves with a cancellation; the read stops only when the last one leaves', async () => {
    const shared = reads();
    const r = controlledRead();
    const first = new AbortController();
    const second = new AbortController();
    const a = shared.run('k', r.read, { signal: first.signal });
    const b = shared.run('k', r.read, { signal: second.signal });
    first.abort();
    await expect(a).rejects.toSatisfy(axios.isCancel);
    expect(r.started[0].aborted).toBe(false);
    second.abort();
    await expect(b).rejects.toSatisfy(axios.isCancel);
    expect(r.started[0].aborted).toBe(true);
    // The stopped read is not joined by the next caller.
    void shared.run('k', r.read);
    expect(r.started).toHaveLength(2);
    await expect(shared.run('x', r.read, { signal: AbortSignal.abort() })).rejects.toSatisfy(axios.isCancel);
  });

  it('a failure reaches those who waited for it and is never handed to a later caller', async () => {
    const shared = reads();
    const r = controlledRead();
    const a = shared.run('k', r.read, { publish: true });
    const b = shared.run('k', r.read);
    r.ends[0].reject(new Error('Network Error'));
    await expect(a).rejects.toThrow('Network Error');
    await expect(b).rejects.toThrow('Network Error');
    void shared.run('k', r.read);
    expect(r.started).toHaveLength(2);
  });
});

describe('whole lists through the API client', () => {
  const pick = (body: { students?: { _id: string }[] }) => body?.students;
  let sent: SentRequest[];
  let all: { _id: string }[];
  const route = (r: SentRequest): FakeAnswer => {
    if (r.method !== 'GET') return { status: 200, body: { data: {} } };
    const query = new URL(r.url).searchParams;
    const page = Number(query.get('page') ?? 1);
    const limit = Number(query.get('limit'));
    return { status: 200, body: { students: all.slice((page - 1) * limit, page * limit) } };
  };
  const listReads = () => sent.filter((r) => r.method === 'GET').length;

  beforeEach(async () => {
    all = Array.from({ length: 5 }, (_, i) => ({ _id: `s${i + 1}` }));
    sent = installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, route);
    authStore.setState({ accessToken: 'a', refreshToken: 'r', isAuthenticated: true });
    schoolStore.setState({ isOfflineMode: false });
    forgetSharedReads();
    await offlineCache.clearAll();
  });
  afterEach(() => removeFakeHost());

  it('a screen opened during or just after the prefetch takes its pages: one read of each, frozen and cached as read', async () => {
    const prefetch = fetchWholeList('/student', { limit: 2 }, pick, { publish: true });
    const during = fetchWholeList('/student', { limit: 2 }, pick);
    const [a, b] = await Promise.all([prefetch, during]);
    const after = await fetchWholeList('/student', { limit: 2 }, pick);
    expect(listReads()).toBe(3);
    for (const list of [a, b, after]) expect(list.items.map((s) => s._id)).toEqual(['s1', 's2', 's3', 's4', 's5']);
    expect(isDeepFrozen(a.first.data)).toBe(true);
    expect(offlineCache.get(cacheKey('/student', { limit: 2 }))!.data).toBe(a.first.data);
    expect(() => (a.items[0]._id = 'changed')).toThrow(TypeError);
  });

  it('offline, a page kept frozen answers a plain read of the same query with a copy it may change', async () => {
    await fetchWholeList('/student', { limit: 10 }, pick, { publish: true });
    removeFakeHost();
    installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, () => unreachable());
    const answer = await apiClient.get<{ students: { _id: string }[] }>('/student', { limit: 10 });
    expect(answer.statusText).toBe('OK (Offline Cache)');
    answer.data.students.push({ _id: 'new' });
    expect(isDeepFrozen(answer.data.students)).toBe(false);
    const list = await fetchWholeList('/student', { limit: 10 }, pick);
    expect(list.items).toHaveLength(5);
  });

  it('a write between two reads, or another signed-in token, makes the next screen read the list anew', async () => {
    await fetchWholeList('/student', { limit: 10 }, pick, { publish: true });
    await apiClient.post('/student', { firstName: 'Ada' });
    all.push({ _id: 's6' });
    const afterWrite = await fetchWholeList('/student', { limit: 10 }, pick);
    expect(afterWrite.items).toHaveLength(6);

    await fetchWholeList('/student', { limit: 10 }, pick, { publish: true });
    authStore.setState({ accessToken: 'another school' });
    await fetchWholeList('/student', { limit: 10 }, pick);
    expect(listReads()).toBe(4);
  });

  it('a list read again keeps the identity of every record that did not change, across pages', async () => {
    all = Array.from({ length: 5 }, (_, i) => ({ _id: `s${i + 1}`, name: `n${i + 1}` }));
    const first = await fetchWholeList('/student', { limit: 2 }, pick);
    forgetSharedReads();
    all = all.map((s) => (s._id === 's4' ? { ...s, name: 'renamed' } : { ...s }));
    const again = await fetchWholeList('/student', { limit: 2 }, pick);
    expect(listReads()).toBe(6);
    expect(again.items.map((s, i) => s === first.items[i])).toEqual([true, true, true, false, true]);
    expect(again.items[3]).toEqual({ _id: 's4', name: 'renamed' });
    // Page 1 read again unchanged is the very body the cache held.
    expect(again.first.data).toBe(first.first.data);
    expect(offlineCache.get(cacheKey('/student', { limit: 2 }))!.data).toBe(first.first.data);
  });

  it('a page read again as the very text of the page kept is that frozen body, unparsed; any other text, or a cleared cache, is parsed', async () => {
    const parse = vi.spyOn(JSON, 'parse');
    const pageParses = () => parse.mock.calls.filter(([text]) => String(text).includes('"students"')).length;
    const first = await fetchWholeList('/student', { limit: 2 }, pick);
    expect(pageParses()).toBe(3);
    forgetSharedReads();
    all = all.map((s) => (s._id === 's5' ? { ...s, _id: 's5', name: 'late admission' } : s));
    const again = await fetchWholeList('/student', { limit: 2 }, pick);
    // Pages 1 and 2 came as before; page 3 changed.
    expect(pageParses()).toBe(4);
    expect(again.first.data).toBe(first.first.data);
    expect(again.items.slice(0, 4).every((s, i) => s === first.items[i])).toBe(true);
    expect(again.items[4]).toEqual({ _id: 's5', name: 'late admission' });
    // A plain read of the same page still gets its own copy, which it may change.
    const plain = await apiClient.get<{ students: { _id: string }[] }>('/student', { limit: 2 });
    expect(plain.data).not.toBe(first.first.data);
    expect(isDeepFrozen(plain.data)).toBe(false);

    await offlineCache.clearAll();
    forgetSharedReads();
    const parsedBefore = pageParses();
    const afterClear = await fetchWholeList('/student', { limit: 2 }, pick);
    expect(afterClear.first.data).not.toBe(first.first.data);
    expect(afterClear.items.map((s) => s._id)).toEqual(['s1', 's2', 's3', 's4', 's5']);
    expect(pageParses() - parsedBefore).toBe(3);
    parse.mockRestore();
  });
});
