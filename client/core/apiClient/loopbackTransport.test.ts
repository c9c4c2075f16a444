// The API client over the real native binding, with the host answering over its loopback server:
// what the client does with a server it cannot reach, or a request it gives up on, stays the same.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { authStore } from '../authStore';
import { offlineCache } from '../offlineCache';
import { schoolStore } from '../schoolStore';
import { apiClient, type ApiError } from './index';

const ADDRESS = 'http://127.0.0.1:4100/0123456789abcdef0123456789abcdef';
let reply: (init?: RequestInit) => Promise<Response>;
let invoked: string[];

beforeEach(async () => {
  invoked = [];
  window.__ZENLORA_BRIDGE__ = {
    offers: ['http-loopback'],
    invoke: async (command: string) => {
      invoked.push(command);
      if (command === 'http_create') return { rid: 3, address: ADDRESS };
      if (command === 'http_cancel') return null;
      throw new Error(`${command} not allowed`);
    },
  };
  vi.stubGlobal('fetch', async (url: string, init?: RequestInit) => {
    if (url !== ADDRESS) throw new TypeError('Load failed');
    return reply(init);
  });
  authStore.setState({ accessToken: 'access-1', refreshToken: 'refresh-1', isAuthenticated: true });
  schoolStore.setState({ isOfflineMode: false });
  await offlineCache.clearAll();
});

afterEach(() => {
  delete window.__ZENLORA_BRIDGE__;
  vi.unstubAllGlobals();
});

const answer = (status: number, body: string) =>
  new Response(body, {
    headers: {
      'X-Zenlora-Answer': encodeURIComponent(JSON.stringify({ status, statusText: 'OK', url: 'x', headers: [] })),
    },
  });

describe('apiClient over the loopback answers', () => {
  it('reads an answer, and stores it for the offline copy', async () => {
    reply = async () => answer(200, '{"data":{"noOfCa":3}}');
    const response = await apiClient.get('/school-settings');
    expect(response.data).toEqual({ data: { noOfCa: 3 } });
    expect(offlineCache.get('/school-settings:{}')?.data).toEqual({ data: { noOfCa: 3 } });
    expect(invoked).toEqual(['http_create']);
  });

  it('a server the host cannot reach serves the offline copy and turns offline mode on', async () => {
    offlineCache.put('/school-settings:{}', { data: { noOfCa: 3 } }, '/school-settings');
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    reply = async () =>
      new Response(null, {
        status: 502,
        headers: { 'X-Zenlora-Error': encodeURIComponent('Could not connect to api: Connection refused') },
      });
    const response = await apiClient.get('/school-settings');
    expect(response.statusText).toBe('OK (Offline Cache)');
    expect(response.data).toMatchObject({ data: { noOfCa: 3 }, _fromOfflineCache: true });
    expect(schoolStore.getState().isOfflineMode).toBe(true);
  });

  it('a write the server never answers in time fails as unreachable and is cancelled in the host', async () => {
    reply = (init) =>
      new Promise((_, reject) =>
        init?.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))),
      );
    let error: ApiError | undefined;
    await apiClient
      .request({ method: 'POST', url: '/expense', data: { amount: 1 }, timeout: 30 })
      .catch((e: ApiError) => (error = e));
    expect(error).toMatchObject({ code: 'ERR_NETWORK', message: 'timeout of 30ms exceeded' });
    expect(error?.response).toBeUndefined();
    expect(invoked).toContain('http_cancel');
    expect(schoolStore.getState().isOfflineMode).toBe(true);
  });
});
