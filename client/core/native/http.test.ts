import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nativeFetch } from './http';

type Handler = (args: Record<string, unknown>) => unknown;

// A fake host: each command answers from the table; calls are recorded in order.
function installBridge(handlers: Record<string, Handler>) {
  const calls: Array<[string, Record<string, unknown>]> = [];
  window.__ZENLORA_BRIDGE__ = {
    invoke: async (command: string, args: Record<string, unknown> = {}) => {
      calls.push([command, args]);
      const h = handlers[command];
      if (!h) throw `${command} not allowed`;
      return h(args);
    },
  };
  return calls;
}

const answer = (status: number, rid = 7) => ({
  status,
  statusText: 'X',
  url: 'https://api.test/final',
  headers: [['a', 'b']],
  rid,
  body: `zenlora://app/~body/token${rid}`,
});

// The web view's own fetch of the body address, answered from a table of bodies.
let served: Record<string, string | ((init?: RequestInit) => Promise<Response>)>;
let fetched: string[];
beforeEach(() => {
  served = {};
  fetched = [];
  vi.stubGlobal('fetch', async (url: string, init?: RequestInit) => {
    fetched.push(url);
    const b = served[url];
    if (typeof b === 'function') return b(init);
    return b === undefined ? new Response('', { status: 404 }) : new Response(b);
  });
});

afterEach(() => {
  delete window.__ZENLORA_BRIDGE__;
  vi.unstubAllGlobals();
});

describe('nativeFetch', () => {
  let calls: Array<[string, Record<string, unknown>]>;
  beforeEach(() => {
    calls = installBridge({
      http_create: () => 5,
      http_send: () => answer(200),
      http_cancel: () => null,
      http_cancel_body: () => null,
    });
  });

  it('sends the request over the bridge and reads the body once from its address', async () => {
    served['zenlora://app/~body/token7'] = '{"data":[1,2]}';
    const body = new TextEncoder().encode('{"x":1}');
    const res = await nativeFetch({
      method: 'POST',
      url: 'https://api.test/a',
      headers: [['Content-Type', 'application/json']],
      body,
    });
    expect(res).toMatchObject({ status: 200, statusText: 'X', url: 'https://api.test/final', headers: [['a', 'b']] });
    expect(await res.text()).toBe('{"data":[1,2]}');
    expect(await res.text()).toBe('{"data":[1,2]}'); // read once, shared
    expect(fetched).toEqual(['zenlora://app/~body/token7']);
    const [create] = calls;
    expect(create[0]).toBe('http_create');
    expect(create[1]).toEqual({
      method: 'POST',
      url: 'https://api.test/a',
      headers: [['Content-Type', 'application/json']],
      body,
    });
    expect(ArrayBuffer.isView(create[1].body)).toBe(true); // bytes, never an array of numbers
    expect(calls.map((c) => c[0])).toEqual(['http_create', 'http_send']);
  });

  it.each([101, 103, 204, 205, 304])('never reads the body of a %i answer', async (status) => {
    installBridge({ http_create: () => 5, http_send: () => ({ ...answer(status), rid: 0, body: undefined }) });
    const res = await nativeFetch({ method: 'GET', url: 'https://api.test/a', headers: [] });
    expect(res.status).toBe(status);
    expect((await res.bytes()).length).toBe(0);
    expect(fetched).toEqual([]);
  });

  it('a body the host no longer has fails the read and closes the handle', async () => {
    const res = await nativeFetch({ method: 'GET', url: 'https://api.test/a', headers: [] });
    await expect(res.text()).rejects.toThrow('no longer available');
    expect(calls).toContainEqual(['http_cancel_body', { rid: 7 }]);
  });

  it('passes the host error texts on', async () => {
    installBridge({
      http_create: () => {
        throw 'url not allowed on the configured scope: file:///etc/passwd';
      },
    });
    await expect(nativeFetch({ method: 'GET', url: 'file:///etc/passwd', headers: [] })).rejects.toThrow(
      'url not allowed on the configured scope: file:///etc/passwd',
    );
  });

  it('an abort before sending rejects with "Request cancelled" and sends nothing', async () => {
    const controller = new AbortController();
    controller.abort();
    await expect(
      nativeFetch({ method: 'GET', url: 'https://api.test/a', headers: [], signal: controller.signal }),
    ).rejects.toThrow('Request cancelled');
    expect(calls).toEqual([]);
  });

  it('an abort while sending cancels the request and rejects with "Request cancelled"', async () => {
    let failSend: (e: unknown) => void = () => undefined;
    calls = installBridge({
      http_create: () => 5,
      http_send: () => new Promise((_, reject) => (failSend = reject)),
      http_cancel: () => {
        failSend('Request cancelled');
        return null;
      },
    });
    const controller = new AbortController();
    const pending = nativeFetch({ method: 'GET', url: 'https://api.test/a', headers: [], signal: controller.signal });
    await vi.waitFor(() => expect(calls.map((c) => c[0])).toContain('http_send'));
    controller.abort();
    await expect(pending).rejects.toThrow('Request cancelled');
    expect(calls).toContainEqual(['http_cancel', { rid: 5 }]);
  });

  it('an abort while the body is read stops the reading and fails the read', async () => {
    let reading: AbortSignal | undefined;
    served['zenlora://app/~body/token8'] = (init) =>
      new Promise((_, reject) => {
        reading = init?.signal ?? undefined;
        reading?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
      });
    installBridge({ http_create: () => 5, http_send: () => answer(200, 8), http_cancel_body: () => null });
    const controller = new AbortController();
    const res = await nativeFetch({ method: 'GET', url: 'https://api.test/a', headers: [], signal: controller.signal });
    const body = res.bytes();
    await vi.waitFor(() => expect(reading).toBeDefined());
    controller.abort();
    await expect(body).rejects.toThrow('Request cancelled');
    expect(reading?.aborted).toBe(true);
  });

  it('an abort before the body is read closes the body handle in the host', async () => {
    calls = installBridge({ http_create: () => 5, http_send: () => answer(200, 9), http_cancel_body: () => null });
    const controller = new AbortController();
    const res = await nativeFetch({ method: 'GET', url: 'https://api.test/a', headers: [], signal: controller.signal });
    expect(calls).not.toContainEqual(['http_cancel_body', { rid: 9 }]);
    controller.abort();
    expect(calls).toContainEqual(['http_cancel_body', { rid: 9 }]);
    await expect(res.bytes()).rejects.toThrow('Request cancelled');
    expect(fetched).toEqual([]);
  });
});
