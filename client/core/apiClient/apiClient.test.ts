import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { waitFor } from '@testing-library/dom';
import { nativeFetch } from '../native/http';
import { authStore } from '../authStore';
import { offlineCache } from '../offlineCache';
import { schoolStore } from '../schoolStore';
import {
  apiClient,
  cacheKey,
  fetchWholeList,
  isUnreachable,
  refreshClient,
  API_BASE_URL,
  type ApiError,
} from './index';
import {
  installFakeHost,
  removeFakeHost,
  sleep,
  unreachable,
  type FakeAnswer,
  type Route,
  type SentRequest,
} from './fakeHost';

vi.mock('../native/http', () => ({ nativeFetch: vi.fn() }));

let route: Route;
let sent: SentRequest[];
const ok = (body: unknown = { data: 'ok' }): FakeAnswer => ({ status: 200, body });

beforeEach(async () => {
  route = () => ok();
  sent = installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, (r) => route(r));
  authStore.setState({ accessToken: 'access-1', refreshToken: 'refresh-1', isAuthenticated: true });
  schoolStore.setState({ isOfflineMode: false });
  await offlineCache.clearAll();
});

afterEach(() => {
  removeFakeHost();
});

const fail = async (promise: Promise<unknown>): Promise<ApiError> => {
  try {
    await promise;
  } catch (err) {
    return err as ApiError;
  }
  throw new Error('expected the request to fail');
};

describe('URL building', () => {
  it.each([
    ['plain path', '/student', undefined, '/student'],
    ['params in order', '/student', { page: 2, limit: 50 }, '/student?page=2&limit=50'],
    [': $ , stay literal', '/x', { at: '10:30', cost: '$5', ids: 'a,b' }, '/x?at=10:30&cost=$5&ids=a,b'],
    ['space becomes +', '/x', { q: 'Ada Obi' }, '/x?q=Ada+Obi'],
    ['other characters encoded', '/x', { q: 'a&b=c/d?#é+' }, '/x?q=a%26b%3Dc%2Fd%3F%23%C3%A9%2B'],
    ['null and absent left out', '/x', { a: null, b: undefined, c: 0, d: '' }, '/x?c=0&d='],
    [
      'joined with & to an existing query',
      '/student/deactivate/7?status=active',
      { page: 1 },
      '/student/deactivate/7?status=active&page=1',
    ],
    ['only null params: no "?"', '/x', { a: null }, '/x'],
  ])('%s', async (_name, url, params, expected) => {
    await apiClient.get(url, params as Record<string, string | number | null | undefined> | undefined);
    expect(sent[0].url).toBe(API_BASE_URL + expected);
  });
});

describe('request hook and headers', () => {
  it.each([
    ['/student', 'Bearer access-1'],
    ['/staff/login', undefined],
    ['/staff/reset-password', undefined],
    ['/public/school/abc', undefined],
  ])('%s gets Authorization %s', async (url, expected) => {
    await apiClient.post(url, {});
    expect(sent[0].headers.authorization).toBe(expected);
  });

  it('sends no token when signed out, and sets the default Accept', async () => {
    authStore.setState({ accessToken: null });
    await apiClient.get('/student');
    expect(sent[0].headers.authorization).toBeUndefined();
    expect(sent[0].headers.accept).toBe('application/json, text/plain, */*');
  });

  it("keeps the caller's headers and the refresh client adds no token", async () => {
    await apiClient.post('/x', { a: 1 }, { 'X-Trace': 'abc', Accept: 'text/csv' });
    expect(sent[0].headers['x-trace']).toBe('abc');
    expect(sent[0].headers.accept).toBe('text/csv');
    await refreshClient.get('/test');
    expect(sent[1].headers.authorization).toBeUndefined();
  });
});

describe('body encoding', () => {
  it.each([
    ['record as JSON', 'POST', { name: 'Ada', tags: [1, 2] }, '{"name":"Ada","tags":[1,2]}'],
    ['list as JSON', 'PUT', [{ a: 1 }], '[{"a":1}]'],
    ['string unchanged, even when not JSON', 'PATCH', 'plain text, not "json"', 'plain text, not "json"'],
    ['string that is JSON unchanged (not trimmed)', 'POST', ' {"a":1} ', ' {"a":1} '],
    ['DELETE carries a body', 'DELETE', { reason: 'x' }, '{"reason":"x"}'],
    ['GET never carries a body', 'GET', { a: 1 }, undefined],
    ['no data, no body', 'POST', undefined, undefined],
  ])('%s', async (_name, method, data, expected) => {
    await apiClient.request({ method, url: '/x', data });
    expect(sent[0].body).toBe(expected);
    if (expected?.startsWith('{') || expected?.startsWith('['))
      expect(sent[0].headers['content-type']).toBe('application/json');
  });

  it('method is compared case-insensitively and sent in upper case', async () => {
    await apiClient.request({ method: 'post', url: '/x', data: { a: 1 } });
    expect(sent[0].method).toBe('POST');
    expect(sent[0].body).toBe('{"a":1}');
  });

  it("sends a form as multipart with its own boundary, dropping the caller's Content-Type", async () => {
    const form = new FormData();
    form.append('file', new File(['hello\nworld'], 'logo.png', { type: 'image/png' }));
    form.append('note', 'line1\nline2');
    await apiClient.post('/upload/single', form, { 'Content-Type': 'application/json' });

    const contentTypes = sent[0].raw.headers.filter(([n]) => n.toLowerCase() === 'content-type');
    expect(contentTypes).toHaveLength(1);
    const boundary = /^multipart\/form-data; boundary=(.+)$/.exec(contentTypes[0][1])?.[1];
    expect(boundary).toBeTruthy();
    expect(sent[0].body).toBe(
      `--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="logo.png"\r\nContent-Type: image/png\r\n\r\nhello\nworld\r\n` +
        `--${boundary}\r\nContent-Disposition: form-data; name="note"\r\n\r\nline1\r\nline2\r\n` +
        `--${boundary}--\r\n`,
    );
  });
});

describe('native transport: answers and failures', () => {
  it.each<
    [string, FakeAnswer | (() => never), Partial<{ data: unknown; status: number; code: string; message: string }>]
  >([
    ['JSON body parsed', { status: 200, body: { data: [1, 2] } }, { status: 200, data: { data: [1, 2] } }],
    ['text body kept as text', { status: 200, body: 'pong' }, { status: 200, data: 'pong' }],
    ['JSON text of a string parsed once', { status: 200, body: '"42"' }, { status: 200, data: '42' }],
    ['empty body is the empty text', { status: 204 }, { status: 204, data: '' }],
    [
      '404',
      { status: 404, body: { message: 'No such student' } },
      {
        code: 'ERR_BAD_REQUEST',
        message: 'Request failed with status code 404',
        status: 404,
        data: { message: 'No such student' },
      },
    ],
    [
      '302 not followed counts as a refusal',
      { status: 302 },
      { code: 'ERR_BAD_REQUEST', message: 'Request failed with status code 302', status: 302 },
    ],
    [
      '500',
      { status: 500, body: 'oops' },
      { code: 'ERR_BAD_RESPONSE', message: 'Request failed with status code 500', status: 500, data: 'oops' },
    ],
    ['503', { status: 503 }, { code: 'ERR_BAD_RESPONSE', message: 'Request failed with status code 503' }],
    ['no connection', () => unreachable('Connection refused'), { code: 'ERR_NETWORK', message: 'Connection refused' }],
    ['failure without a message', () => unreachable(''), { code: 'ERR_NETWORK', message: 'Network Error' }],
    [
      'broken body',
      { status: 200, brokenBody: 'connection reset' },
      { code: 'ERR_NETWORK', message: 'connection reset' },
    ],
  ])('%s', async (_name, answer, expected) => {
    route = () => (typeof answer === 'function' ? answer() : answer);
    // POST: never answered from the offline cache, so the transport's outcome shows as it is.
    const outcome = await apiClient.post('/x', {}).then(
      (r) => ({ data: r.data, status: r.status }),
      (e: ApiError) => ({
        code: e.code,
        message: e.message,
        status: e.response?.status,
        data: e.response?.data,
        hasResponse: !!e.response,
      }),
    );
    expect(outcome).toMatchObject(expected);
    if (expected.code === 'ERR_NETWORK') expect(outcome).toMatchObject({ hasResponse: false });
  });

  it('gives response headers with lower-case names', async () => {
    route = () => ({
      status: 200,
      body: {},
      headers: [
        ['X-Total-Count', '7'],
        ['Content-Type', 'application/json'],
      ],
    });
    const response = await apiClient.get('/x');
    expect(response.headers['x-total-count']).toBe('7');
  });

  it('a time-out aborts a request whose headers do not arrive', async () => {
    route = ({ raw }) =>
      new Promise((_resolve, reject) => {
        raw.signal?.addEventListener('abort', () => reject(new Error('Request cancelled')));
      });
    const error = await fail(apiClient.request({ method: 'POST', url: '/slow', timeout: 30 }));
    expect(error.code).toBe('ERR_NETWORK');
    expect(error.response).toBeUndefined();
    expect(sent[0].raw.signal?.aborted).toBe(true);
  });

  it('the time-out stops once headers are in: a slow body is still read', async () => {
    route = () => ({ status: 200, body: { data: 'late' }, bodyDelayMs: 80 });
    const response = await apiClient.request({ method: 'GET', url: '/slow-body', timeout: 30 });
    expect(response.data).toEqual({ data: 'late' });
    expect(sent[0].raw.signal?.aborted).toBe(false);
  });

  it("with the caller's own signal the time-out still holds, and the caller's abort still stops it", async () => {
    // A page of a whole list always carries a signal: a server that never answers must not hold it forever.
    route = ({ raw }) =>
      new Promise((_resolve, reject) =>
        raw.signal?.addEventListener('abort', () => reject(new Error('Request cancelled'))),
      );
    const controller = new AbortController();
    const silent = await fail(apiClient.request({ method: 'GET', url: '/x', timeout: 30, signal: controller.signal }));
    expect(silent).toMatchObject({ code: 'ERR_NETWORK', message: 'timeout of 30ms exceeded' });
    expect(sent[0].raw.signal?.aborted).toBe(true);
    expect(controller.signal.aborted).toBe(false);
    expect(schoolStore.getState().isOfflineMode).toBe(true);

    schoolStore.setState({ isOfflineMode: false });
    const mine = new AbortController();
    const pending = fail(apiClient.request({ method: 'GET', url: '/y', timeout: 10_000, signal: mine.signal }));
    await sleep(5);
    mine.abort();
    expect((await pending).code).toBe('ERR_CANCELED');
    expect(sent[1].raw.signal?.aborted).toBe(true);
    expect(schoolStore.getState().isOfflineMode).toBe(false);
  });

  it("the caller's abort during a slow body stops its read; the time-out no longer counts there", async () => {
    route = () => ({ status: 200, body: { data: 'late' }, bodyDelayMs: 120 });
    const controller = new AbortController();
    const pending = fail(
      apiClient.request({ method: 'GET', url: '/slow-body', timeout: 30, signal: controller.signal }),
    );
    await sleep(60);
    expect(sent[0].raw.signal?.aborted).toBe(false);
    controller.abort();
    expect(sent[0].raw.signal?.aborted).toBe(true);
    expect((await pending).code).toBe('ERR_CANCELED');
  });

  it('a request its caller cancelled leaves offline mode alone', async () => {
    route = ({ raw }) =>
      new Promise((_resolve, reject) =>
        raw.signal?.addEventListener('abort', () => reject(new Error('Request cancelled'))),
      );
    const controller = new AbortController();
    const pending = fail(apiClient.request({ method: 'GET', url: '/x', signal: controller.signal }));
    await sleep(5);
    controller.abort();
    const error = await pending;
    expect(error.code).toBe('ERR_CANCELED');
    expect(schoolStore.getState().isOfflineMode).toBe(false);
  });
});

describe('success hook', () => {
  it.each([
    ['/class', { limit: 200 }, '/class:{"limit":200}', '/class'],
    ['/student', { page: 1, limit: 500 }, '/student:{"page":1,"limit":500}', '/student'],
    ['/student', { limit: 500, page: 1 }, '/student:{"limit":500,"page":1}', '/student'],
    ['/complain/school', undefined, '/complain/school:{}', '/complain/school'],
    ['/result?term=1st', { q: 'a b' }, '/result?term=1st:{"q":"a b"}', '/result'],
  ])('GET %s %j is cached under %s', async (url, params, key, endpoint) => {
    route = () => ok({ data: ['row'] });
    await apiClient.get(url, params);
    expect(cacheKey(url, params)).toBe(key);
    expect(offlineCache.get(key)).toMatchObject({ data: { data: ['row'] }, endpoint });
  });

  it('caches nothing for writes', async () => {
    await apiClient.post('/class', { name: 'JSS 1' });
    await apiClient.put('/class/1', { name: 'JSS 1' });
    expect(offlineCache.get('/class:{}')).toBeNull();
    expect(offlineCache.get('/class/1:{}')).toBeNull();
  });

  it.each([
    [200, false],
    [201, false],
    [404, true],
    [500, true],
  ])('an answer with status %i while offline leaves offline mode %s', async (status, stillOffline) => {
    schoolStore.setState({ isOfflineMode: true });
    route = () => ({ status, body: {} });
    await apiClient.get('/x').catch(() => undefined);
    expect(schoolStore.getState().isOfflineMode).toBe(stillOffline);
  });
});

describe('token refresh', () => {
  const refreshCalls = () => sent.filter((r) => r.path === '/staff/refresh-access-token');

  it('three 401s at once cause one refresh and three repeats with the new token', async () => {
    route = async (r) => {
      if (r.path === '/staff/refresh-access-token') {
        await sleep(10);
        return ok({ data: { token: 'access-2', refresh_token: 'refresh-2' } });
      }
      return r.headers.authorization === 'Bearer access-2'
        ? ok({ data: r.path })
        : { status: 401, body: { message: 'expired' } };
    };
    const answers = await Promise.all([apiClient.get('/a'), apiClient.get('/b'), apiClient.post('/c', { x: 1 })]);

    expect(answers.map((a) => a.data.data)).toEqual(['/a', '/b', '/c']);
    expect(refreshCalls()).toHaveLength(1);
    expect(refreshCalls()[0].headers.authorization).toBe('Bearer refresh-1');
    const repeats = sent.filter((r) => r.headers.authorization === 'Bearer access-2');
    expect(repeats.map((r) => r.path).sort()).toEqual(['/a', '/b', '/c']);
    expect(repeats.find((r) => r.path === '/c')?.body).toBe('{"x":1}');
    expect(authStore.getState()).toMatchObject({ accessToken: 'access-2', refreshToken: 'refresh-2' });
  });

  it('50 requests meeting 401 together, some after the refresh is done: one refresh, each repeated once, as sent', async () => {
    const methods = ['GET', 'POST', 'PUT', 'PATCH', 'DELETE'] as const;
    route = async (r) => {
      if (r.path === '/staff/refresh-access-token') {
        await sleep(5);
        return ok({ data: { token: 'access-2', refreshToken: 'refresh-2' } });
      }
      if (r.headers.authorization === 'Bearer access-2') return ok({ data: r.path });
      // The expired token's answers straggle in over 30 ms, most of them after the refresh.
      await sleep(Number(r.path.slice(3)) % 30);
      return { status: 401, body: { message: 'expired' } };
    };
    const requests = Array.from({ length: 50 }, (_, i) => {
      const method = methods[i % methods.length];
      const data = method === 'GET' ? undefined : { n: i };
      return apiClient.request({ method, url: `/r/${i}`, data, headers: { 'Idempotency-Key': `key-${i}` } });
    });
    const answers = await Promise.all(requests);

    expect(answers.map((a) => a.data.data)).toEqual(Array.from({ length: 50 }, (_, i) => `/r/${i}`));
    expect(refreshCalls()).toHaveLength(1);
    for (let i = 0; i < 50; i++) {
      const tries = sent.filter((r) => r.path === `/r/${i}`);
      expect(tries.map((r) => r.headers.authorization)).toEqual(['Bearer access-1', 'Bearer access-2']);
      expect(tries[1].method).toBe(tries[0].method);
      expect(tries[1].body).toBe(tries[0].body);
      expect(tries[1].headers['idempotency-key']).toBe(`key-${i}`);
    }
    expect(authStore.getState()).toMatchObject({ accessToken: 'access-2', refreshToken: 'refresh-2' });
  });

  it.each([
    ['token + refresh_token in data.data', { data: { token: 'n1', refresh_token: 'r1' } }, 'n1', 'r1'],
    ['accessToken + refreshToken at the top', { accessToken: 'n2', refreshToken: 'r2' }, 'n2', 'r2'],
    ['token preferred over accessToken', { token: 'n3', accessToken: 'other' }, 'n3', 'refresh-1'],
    ['no refresh token keeps the old one', { data: { accessToken: 'n4' } }, 'n4', 'refresh-1'],
  ])('%s', async (_name, payload, access, refresh) => {
    route = (r) => {
      if (r.path === '/staff/refresh-access-token') return ok(payload);
      return r.headers.authorization === `Bearer ${access}` ? ok() : { status: 401 };
    };
    await apiClient.get('/x');
    expect(authStore.getState()).toMatchObject({ accessToken: access, refreshToken: refresh });
  });

  it('a refused refresh signs out and rejects with the first 401', async () => {
    const logout = vi.fn(async () => undefined);
    authStore.setState({ logout });
    route = (r) =>
      r.path === '/staff/refresh-access-token'
        ? { status: 401, body: { message: 'refresh refused' } }
        : { status: 401, body: { message: 'access expired' } };
    const error = await fail(apiClient.get('/student'));
    expect(error.response?.status).toBe(401);
    expect(error.response?.data).toEqual({ message: 'access expired' });
    expect(error.config?.url).toBe('/student');
    await sleep(0);
    expect(logout).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['a refresh answer without tokens', () => ok({ data: { message: 'ok' } })],
    ['an unreachable refresh', () => unreachable()],
    ['a refresh refused with 500', () => ({ status: 500 })],
  ])('%s fails the refresh without signing out', async (_name, refreshAnswer) => {
    const logout = vi.fn(async () => undefined);
    authStore.setState({ logout });
    route = (r) => (r.path === '/staff/refresh-access-token' ? refreshAnswer() : { status: 401 });
    const error = await fail(apiClient.get('/student'));
    expect(error.response?.status).toBe(401);
    expect(logout).not.toHaveBeenCalled();
    expect(authStore.getState().accessToken).toBe('access-1');
  });

  it('without a refresh token nothing is asked', async () => {
    authStore.setState({ refreshToken: null });
    route = () => ({ status: 401 });
    await fail(apiClient.get('/student'));
    expect(refreshCalls()).toHaveLength(0);
  });

  it('a 401 on /staff/login is neither refreshed nor repeated', async () => {
    route = () => ({ status: 401, body: { message: 'Invalid credentials' } });
    const error = await fail(apiClient.post('/staff/login', { email: 'a@b.c', password: 'x' }));
    expect(error.response?.data).toEqual({ message: 'Invalid credentials' });
    expect(sent.map((r) => r.path)).toEqual(['/staff/login']);
  });

  it('a repeat that gets 401 again is not repeated a second time', async () => {
    route = (r) => (r.path === '/staff/refresh-access-token' ? ok({ token: 'n' }) : { status: 401 });
    const error = await fail(apiClient.get('/x'));
    expect(error.response?.status).toBe(401);
    expect(sent.map((r) => r.path)).toEqual(['/x', '/staff/refresh-access-token', '/x']);
  });

  it('a new burst after a finished refresh starts a new refresh', async () => {
    let n = 0;
    route = (r) => {
      if (r.path === '/staff/refresh-access-token') return ok({ token: `t${++n}` });
      return n > 0 && r.headers.authorization === `Bearer t${n}` ? ok() : { status: 401 };
    };
    await apiClient.get('/a');
    authStore.setState({ accessToken: 'expired-again' });
    await apiClient.get('/b');
    expect(refreshCalls()).toHaveLength(2);
    expect(authStore.getState().accessToken).toBe('t2');
  });
});

describe('offline read fallback', () => {
  const networkDown = () => {
    route = () => unreachable();
  };

  it('serves the exact key, marked as not approximate, and switches offline mode on', async () => {
    offlineCache.put('/school-settings:{}', { data: { noOfCa: 3 } }, '/school-settings');
    const log = vi.spyOn(console, 'log').mockImplementation(() => undefined);
    networkDown();
    const response = await apiClient.get('/school-settings');
    const cachedAt = offlineCache.get('/school-settings:{}')!.cachedAt;
    expect(response).toMatchObject({ status: 200, statusText: 'OK (Offline Cache)', headers: {} });
    expect(response.data).toEqual({
      data: { noOfCa: 3 },
      _fromOfflineCache: true,
      _offlineApproximate: false,
      _cachedAt: cachedAt,
    });
    expect(response.config.url).toBe('/school-settings');
    expect(log).toHaveBeenCalledWith(
      `[apiClient] Offline Fallback: Serving cached data for /school-settings (cached at ${cachedAt})`,
    );
    expect(schoolStore.getState().isOfflineMode).toBe(true);
  });

  it('other params: the newest entry of the endpoint, marked approximate', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    route = (r) => ok({ data: [r.url.includes('limit=100') ? 'hundred' : 'two hundred'] });
    await apiClient.get('/student', { limit: 200 });
    await sleep(2);
    await apiClient.get('/student', { limit: 100 });
    networkDown();
    const response = await apiClient.get('/student', { limit: 300 });
    expect(response.data).toMatchObject({ data: ['hundred'], _fromOfflineCache: true, _offlineApproximate: true });
  });

  it('a url with a query falls back to the entries of its path', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    offlineCache.put('/student:{"limit":500}', { data: ['s'] }, '/student');
    networkDown();
    const response = await apiClient.get('/student?page=2');
    expect(response.data).toMatchObject({ data: ['s'], _offlineApproximate: true });
  });

  it('a cached list comes back unchanged, without marker fields', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    offlineCache.put('students_list', [{ _id: '1' }], '/student');
    networkDown();
    const response = await apiClient.get('/student');
    expect(response.data).toEqual([{ _id: '1' }]);
  });

  it('the cached copy itself is not changed by the markers', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    offlineCache.put('/x:{}', { data: 1 }, '/x');
    networkDown();
    await apiClient.get('/x');
    expect(offlineCache.get('/x:{}')!.data).toEqual({ data: 1 });
  });

  it('each caller gets its own copy: sorting or splicing an answer changes neither the cache nor the next answer', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    const rows = () => [{ _id: 'b' }, { _id: 'a' }, { _id: 'c' }];
    route = () => ok({ data: rows() });
    const online = await apiClient.get('/student', { limit: 500 });
    online.data.data.sort((x: { _id: string }, y: { _id: string }) => x._id.localeCompare(y._id)).splice(0, 2);

    networkDown();
    for (const params of [{ limit: 500 }, { limit: 300 }]) {
      const first = await apiClient.get('/student', params);
      expect(first.data.data).toEqual(rows());
      first.data.data.splice(0, 3);
      first.data.extra = true;
      const second = await apiClient.get('/student', params);
      expect(second.data.data).toEqual(rows());
      expect(second.data).not.toHaveProperty('extra');
    }
    expect(offlineCache.get('/student:{"limit":500}')!.data).toEqual({ data: rows() });
  });

  it('a cached list body is a copy too', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    offlineCache.put('/class:{}', [{ _id: '1' }, { _id: '2' }], '/class');
    networkDown();
    (await apiClient.get('/class')).data.pop();
    expect((await apiClient.get('/class')).data).toEqual([{ _id: '1' }, { _id: '2' }]);
  });

  it('an unreachable POST is never served from the cache', async () => {
    offlineCache.put('/class:{}', { data: ['cached'] }, '/class');
    networkDown();
    const error = await fail(apiClient.post('/class', { name: 'x' }));
    expect(error.code).toBe('ERR_NETWORK');
    expect(error.response).toBeUndefined();
    expect(schoolStore.getState().isOfflineMode).toBe(true);
  });

  it('without a cached copy the read fails with the network error', async () => {
    networkDown();
    const error = await fail(apiClient.get('/never-read'));
    expect(error.code).toBe('ERR_NETWORK');
    expect(schoolStore.getState().isOfflineMode).toBe(true);
  });

  it('a server that answers with an error is not offline, even with a cached copy', async () => {
    offlineCache.put('/x:{}', { data: 1 }, '/x');
    route = () => ({ status: 503 });
    const error = await fail(apiClient.get('/x'));
    expect(error.response?.status).toBe(503);
    expect(schoolStore.getState().isOfflineMode).toBe(false);
  });
});

describe('reads a screen can show from its offline copy, while the program knows it is offline', () => {
  // The network never answers (a cable pulled: the attempt would wait until its time-out).
  let release: () => void;
  const hang = () => {
    const held = new Promise<FakeAnswer>(
      (_resolve, reject) => (release = () => reject(new Error('Could not connect to server'))),
    );
    // The attempt behind an offline answer starts a frame later: a test may end before it asks.
    held.catch(() => undefined);
    route = () => held;
  };
  beforeEach(() => {
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    release = () => undefined;
  });
  // A test's attempts behind its offline answers start after the next frame (a tenth of a second
  // at most): let them run out here, on this test's network, or the next test's server would
  // answer them and end offline mode there.
  afterEach(async () => {
    await new Promise((resolve) => setTimeout(resolve, 120));
    release();
    for (let i = 0; i < 5; i++) await new Promise((resolve) => setTimeout(resolve, 0));
  });

  it('answers from the copy at once, exact or approximate, and still tries the server behind it', async () => {
    offlineCache.put('/attendance/my-classes:{}', { data: [{ _id: 'c1' }] }, '/attendance/my-classes');
    offlineCache.put(
      '/attendance/register:{"classId":"c1","date":"2025-10-01"}',
      { data: { taken: true } },
      '/attendance/register',
    );
    schoolStore.setState({ isOfflineMode: true });
    hang();
    const exact = await apiClient.request({ url: '/attendance/my-classes', offlineFirst: true });
    expect(exact.data).toMatchObject({ data: [{ _id: 'c1' }], _fromOfflineCache: true, _offlineApproximate: false });
    const other = await apiClient.request({
      url: '/attendance/register',
      params: { classId: 'c1', date: '2025-10-02' },
      offlineFirst: true,
    });
    expect(other.data).toMatchObject({ data: { taken: true }, _offlineApproximate: true });
    await waitFor(() => expect(sent).toHaveLength(2));
    expect(sent.map((r) => r.path)).toEqual([
      '/attendance/my-classes',
      '/attendance/register?classId=c1&date=2025-10-02',
    ]);
  });

  it("a whole list is read from its pages' copies at once, and the server is still tried behind each page", async () => {
    const page = (from: number, n: number) => ({
      students: Array.from({ length: n }, (_, i) => ({ _id: `s${from + i}` })),
      pagination: { totalItems: 3 },
    });
    offlineCache.put(cacheKey('/student', { limit: 2 }), page(0, 2), '/student');
    offlineCache.put(cacheKey('/student', { limit: 2, page: 2 }), page(2, 1), '/student');
    schoolStore.setState({ isOfflineMode: true });
    hang();
    const whole = await fetchWholeList('/student', { limit: 2 }, (b: { students?: unknown[] }) => b?.students, {
      offlineFirst: true,
    });
    expect(whole.items.map((s) => (s as { _id: string })._id)).toEqual(['s0', 's1', 's2']);
    expect(whole.fromOfflineCache).toBe(true);
    // The list shown does not stop the attempts behind it: they are what ends offline mode.
    await waitFor(() => expect(sent).toHaveLength(2));
    expect(sent.map((r) => r.raw.signal?.aborted ?? false)).toEqual([false, false]);
  });

  it('says what such a read answers offline without sending anything, and nothing while it must be sent', async () => {
    offlineCache.put('/x:{}', { data: 'old' }, '/x');
    schoolStore.setState({ isOfflineMode: true });
    hang();
    expect(apiClient.heldAnswer({ url: '/x', offlineFirst: true })?.data).toMatchObject({
      data: 'old',
      _fromOfflineCache: true,
    });
    expect(apiClient.heldAnswer({ url: '/never-read', offlineFirst: true })).toBeNull();
    expect(apiClient.heldAnswer({ url: '/x' })).toBeUndefined();
    expect(apiClient.heldAnswer({ method: 'PUT', url: '/x', offlineFirst: true })).toBeUndefined();
    schoolStore.setState({ isOfflineMode: false });
    expect(apiClient.heldAnswer({ url: '/x', offlineFirst: true })).toBeUndefined();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(sent).toHaveLength(0);
  });

  it('without a copy it fails at once as unreachable', async () => {
    schoolStore.setState({ isOfflineMode: true });
    hang();
    const error = await fail(apiClient.request({ url: '/never-read', offlineFirst: true }));
    expect(isUnreachable(error)).toBe(true);
    expect(error.response).toBeUndefined();
  });

  it('when the server answers the attempt behind it, offline mode ends and the answer is kept', async () => {
    offlineCache.put('/x:{}', { data: 'old' }, '/x');
    schoolStore.setState({ isOfflineMode: true });
    route = () => ok({ data: 'new' });
    const shown = await apiClient.request({ url: '/x', offlineFirst: true });
    expect(shown.data).toMatchObject({ data: 'old', _fromOfflineCache: true });
    await waitFor(() => expect(schoolStore.getState().isOfflineMode).toBe(false));
    expect(offlineCache.get('/x:{}')!.data).toEqual({ data: 'new' });
  });

  it.each([
    ['online, the server is asked first', false, true, 'GET'],
    ['offline, a read not marked waits for the network', true, false, 'GET'],
    ['offline, a write is never answered from the copy', true, true, 'PUT'],
  ])('%s', async (_name, offline, offlineFirst, method) => {
    offlineCache.put('/x:{}', { data: 'old' }, '/x');
    schoolStore.setState({ isOfflineMode: offline });
    route = () => ok({ data: 'new' });
    const answer = await apiClient.request({ method, url: '/x', offlineFirst });
    expect(answer.data).toEqual({ data: 'new' });
    expect(sent).toHaveLength(1);
  });
});

describe('outside the desktop host', () => {
  let server: Server;
  let base: string;
  beforeEach(async () => {
    removeFakeHost();
    // Accepts connections and never answers.
    server = createServer(() => undefined);
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  });
  afterEach(async () => {
    server.closeAllConnections();
    await new Promise((resolve) => server.close(resolve));
  });

  it("uses the web view's own HTTP, where a time-out is ECONNABORTED", async () => {
    const error = await fail(apiClient.request({ method: 'GET', url: `${base}/slow`, timeout: 50 }));
    expect(error.code).toBe('ECONNABORTED');
    expect(nativeFetch).not.toHaveBeenCalled();
    expect(schoolStore.getState().isOfflineMode).toBe(true);
  });

  it('builds the same address as the native transport', () => {
    expect(apiClient.instance.getUri({ url: '/x', params: { t: '10:30', q: 'a b', n: null } })).toBe(
      `${API_BASE_URL}/x?t=10:30&q=a+b`,
    );
  });
});
