// The API client over the real native binding, with only the host's bridge faked: checks that the
// two sides agree on the request and answer shapes.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { apiClient, API_BASE_URL, type ApiError } from './index';
import { createSlots, MAX_IN_FLIGHT } from './nativeAdapter';
import { authStore } from '../authStore';
import { schoolStore } from '../schoolStore';

interface Created {
  method: string;
  url: string;
  headers: Array<[string, string]>;
  body?: Uint8Array;
}

let created: Created[];
let answer: { status: number; statusText: string; body: string; headers: Array<[string, string]> } | Error;

beforeEach(() => {
  created = [];
  authStore.setState({ accessToken: 'tok', refreshToken: 'ref' });
  schoolStore.setState({ isOfflineMode: false });
  const bodies = new Map<string, string>();
  // The body's address is read by the web view's own fetch.
  vi.stubGlobal(
    'fetch',
    async (url: string) => new Response(bodies.get(url) ?? null, { status: bodies.has(url) ? 200 : 404 }),
  );
  window.__ZENLORA_BRIDGE__ = {
    async invoke(command, args = {}) {
      switch (command) {
        case 'http_create':
          created.push(args as unknown as Created);
          return created.length;
        case 'http_send': {
          if (answer instanceof Error) throw answer;
          const rid = args.rid as number;
          bodies.set(`zenlora://app/~body/t${rid}`, answer.body);
          return {
            status: answer.status,
            statusText: answer.statusText,
            url: 'x',
            headers: answer.headers,
            rid: 100 + rid,
            body: `zenlora://app/~body/t${rid}`,
          };
        }
        default:
          return undefined;
      }
    },
  };
});
afterEach(() => {
  delete window.__ZENLORA_BRIDGE__;
  vi.unstubAllGlobals();
});

describe('native transport over the bridge', () => {
  it('sends method, full URL, headers and body bytes; parses the JSON answer', async () => {
    answer = {
      status: 201,
      statusText: 'Created',
      body: '{"data":{"_id":"s1","name":"Ádá"}}',
      headers: [['Content-Type', 'application/json']],
    };
    const response = await apiClient.post(
      '/student/create',
      { name: 'Ádá' },
      { 'Idempotency-Key': 'k1' },
      { branch: 'main hall' },
    );
    expect(response.status).toBe(201);
    expect(response.data).toEqual({ data: { _id: 's1', name: 'Ádá' } });
    const [sent] = created;
    expect(sent.method).toBe('POST');
    expect(sent.url).toBe(`${API_BASE_URL}/student/create?branch=main+hall`);
    expect(new TextDecoder().decode(sent.body)).toBe('{"name":"Ádá"}');
    const headers = Object.fromEntries(sent.headers.map(([n, v]) => [n.toLowerCase(), v]));
    expect(headers).toMatchObject({
      authorization: 'Bearer tok',
      'idempotency-key': 'k1',
      'content-type': 'application/json',
      accept: 'application/json, text/plain, */*',
    });
  });

  it('a refusal carries the parsed answer', async () => {
    answer = { status: 422, statusText: 'Unprocessable', body: '{"message":"Surname is required"}', headers: [] };
    const error = (await apiClient.post('/student/create', {}).catch((e) => e)) as ApiError;
    expect(error.code).toBe('ERR_BAD_REQUEST');
    expect(error.response?.data).toEqual({ message: 'Surname is required' });
  });

  it('a host error text becomes a network error', async () => {
    answer = new Error('error sending request: connection refused');
    const error = (await apiClient.post('/student/create', {}).catch((e) => e)) as ApiError;
    expect(error.code).toBe('ERR_NETWORK');
    expect(error.message).toBe('error sending request: connection refused');
    expect(error.response).toBeUndefined();
    expect(schoolStore.getState().isOfflineMode).toBe(true);
  });
});

describe('requests in flight', () => {
  it('a burst waits its turn: never more than MAX_IN_FLIGHT between send and the end of the body', async () => {
    answer = { status: 200, statusText: 'OK', body: '{"data":[]}', headers: [] };
    let open = 0;
    let most = 0;
    const bridge = window.__ZENLORA_BRIDGE__!;
    window.__ZENLORA_BRIDGE__ = {
      async invoke(command, args) {
        if (command === 'http_send') {
          open++;
          most = Math.max(most, open);
        }
        return bridge.invoke(command, args);
      },
    };
    // The body read is slow, so unread bodies would pile up without the limit.
    const slowFetch = globalThis.fetch;
    vi.stubGlobal('fetch', async (url: string) => {
      await new Promise((r) => setTimeout(r, 5));
      open--;
      return slowFetch(url);
    });
    const answers = await Promise.all(Array.from({ length: 40 }, (_, i) => apiClient.get(`/student/${i}`)));
    expect(answers.every((a) => a.status === 200)).toBe(true);
    expect(most).toBe(MAX_IN_FLIGHT);
  });

  it('a request cancelled while it waits for a slot leaves the queue and the others go on', async () => {
    const slots = createSlots(1);
    await slots.acquire();
    const controller = new AbortController();
    const cancelled = slots.acquire(controller.signal);
    const next = slots.acquire();
    controller.abort();
    await expect(cancelled).rejects.toThrow('Request cancelled');
    slots.release();
    await expect(next).resolves.toBeUndefined();
    expect(slots.inFlight).toBe(1);
    slots.release();
    expect(slots.inFlight).toBe(0);
  });
});
