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

describe('nativeFetch over the loopback server', () => {
  const ADDRESS = 'http://127.0.0.1:4100/0123456789abcdef0123456789abcdef';
  const hostAnswer = (status: number, headers: Array<[string, string]> = [['a', 'b']]) =>
    encodeURIComponent(JSON.stringify({ status, statusText: 'X', url: 'https://api.test/final', headers }));
  // The loopback server's answer to the page's fetch of ADDRESS.
  const answered = (body: BodyInit | null, status = 200, headers: Array<[string, string]> = [['a', 'b']]) =>
    new Response(body, { headers: { 'X-Zenlora-Answer': hostAnswer(status, headers) } });

  let calls: Array<[string, Record<string, unknown>]>;
  let fetchInit: RequestInit | undefined;
  // A fresh module each time: one that has found the loopback unreachable stays on the bridge.
  let fetchNative: typeof nativeFetch;
  const host = (handlers: Record<string, Handler>) => {
    calls = installBridge(handlers);
    Object.assign(window.__ZENLORA_BRIDGE__!, { offers: ['http-loopback'] });
  };
  beforeEach(async () => {
    vi.resetModules();
    fetchNative = (await import('./http')).nativeFetch;
    fetchInit = undefined;
    host({ http_create: () => ({ rid: 5, address: ADDRESS }), http_cancel: () => null });
    served[ADDRESS] = async (init) => {
      fetchInit = init;
      return answered('{"data":[1,2]}', 201, [['X-Answer', 'yes']]);
    };
  });

  it('one fetch of the address sends the request and brings status, headers and body', async () => {
    const res = await fetchNative({ method: 'GET', url: 'https://api.test/a', headers: [['Accept', '*/*']] });
    expect(res).toMatchObject({
      status: 201,
      statusText: 'X',
      url: 'https://api.test/final',
      headers: [['X-Answer', 'yes']],
    });
    expect(await res.text()).toBe('{"data":[1,2]}');
    expect(await res.text()).toBe('{"data":[1,2]}');
    expect(calls).toEqual([
      ['http_create', { method: 'GET', url: 'https://api.test/a', headers: [['Accept', '*/*']], answerAt: 'loopback' }],
    ]);
    expect(fetched).toEqual([ADDRESS]);
    // A plain GET: no method, header or credentials of its own that would need a preflight.
    expect(fetchInit).toMatchObject({ credentials: 'omit', cache: 'no-store' });
    expect(fetchInit?.method).toBeUndefined();
    expect(fetchInit?.headers).toBeUndefined();
  });

  it('a host without the loopback server answers over the bridge as before', async () => {
    calls = installBridge({ http_create: () => 5, http_send: () => answer(200) });
    served['zenlora://app/~body/token7'] = 'over the scheme';
    const res = await fetchNative({ method: 'GET', url: 'https://api.test/a', headers: [] });
    expect(await res.text()).toBe('over the scheme');
    expect(calls.map((c) => c[0])).toEqual(['http_create', 'http_send']);
    expect(calls[0][1]).not.toHaveProperty('answerAt');
  });

  it.each([204, 304])('never reads the body of a %i answer', async (status) => {
    served[ADDRESS] = async () => answered('', status);
    const res = await fetchNative({ method: 'GET', url: 'https://api.test/a', headers: [] });
    expect(res.status).toBe(status);
    expect((await res.bytes()).length).toBe(0);
  });

  it.each([
    [
      'the host could not send it',
      () =>
        new Response(null, {
          status: 502,
          headers: { 'X-Zenlora-Error': encodeURIComponent('Could not connect to api.test: Connection refused') },
        }),
      'Could not connect to api.test: Connection refused',
    ],
    ['the address is used or gone', () => new Response(null, { status: 404 }), 'no longer available'],
    [
      'an answer header that is not one',
      () => new Response('x', { headers: { 'X-Zenlora-Answer': '%7B' } }),
      'no longer available',
    ],
  ])('fails with the reason when %s', async (_what, reply, message) => {
    served[ADDRESS] = async () => reply();
    await expect(fetchNative({ method: 'GET', url: 'https://api.test/a', headers: [] })).rejects.toThrow(message);
  });

  // The page's fetch, held until its signal aborts.
  const hanging = () => {
    let started = false;
    served[ADDRESS] = (init) =>
      new Promise((_, reject) => {
        started = true;
        init?.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
      });
    return () => started;
  };

  it('an abort before the answer rejects with "Request cancelled" and cancels the request in the host', async () => {
    const started = hanging();
    const controller = new AbortController();
    const pending = fetchNative({ method: 'GET', url: 'https://api.test/a', headers: [], signal: controller.signal });
    await vi.waitFor(() => expect(started()).toBe(true));
    controller.abort();
    await expect(pending).rejects.toThrow('Request cancelled');
    expect(calls).toContainEqual(['http_cancel', { rid: 5 }]);
  });

  it('an abort as the request is created sends no fetch', async () => {
    const controller = new AbortController();
    host({
      http_create: () => {
        controller.abort();
        return { rid: 5, address: ADDRESS };
      },
      http_cancel: () => null,
    });
    await expect(
      fetchNative({ method: 'GET', url: 'https://api.test/a', headers: [], signal: controller.signal }),
    ).rejects.toThrow('Request cancelled');
    expect(fetched).toEqual([]);
    expect(calls).toContainEqual(['http_cancel', { rid: 5 }]);
  });

  it('an abort while the body is read stops the reading and fails the read', async () => {
    const controller = new AbortController();
    served[ADDRESS] = async (init) => {
      const body = new ReadableStream<Uint8Array>({
        start(c) {
          c.enqueue(new TextEncoder().encode('part'));
          init?.signal?.addEventListener('abort', () => c.error(new DOMException('aborted', 'AbortError')));
        },
      });
      return answered(body);
    };
    const res = await fetchNative({ method: 'GET', url: 'https://api.test/a', headers: [], signal: controller.signal });
    const body = res.bytes();
    controller.abort();
    await expect(body).rejects.toThrow('Request cancelled');
  });

  it('a loopback that does not answer fails this request as unreachable, and the next goes over the bridge', async () => {
    served[ADDRESS] = () => Promise.reject(new TypeError('Load failed'));
    await expect(fetchNative({ method: 'GET', url: 'https://api.test/a', headers: [] })).rejects.toThrow('Load failed');
    expect(calls).toContainEqual(['http_cancel', { rid: 5 }]);

    host({ http_create: () => 6, http_send: () => answer(200), http_cancel: () => null });
    served['zenlora://app/~body/token7'] = 'over the scheme';
    const res = await fetchNative({ method: 'GET', url: 'https://api.test/a', headers: [] });
    expect(await res.text()).toBe('over the scheme');
    expect(calls[0]).toEqual(['http_create', { method: 'GET', url: 'https://api.test/a', headers: [] }]);
  });
});
