import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { decodeBodyPiece, nativeFetch } from './http';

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

const bytes = (...b: number[]) => new Uint8Array(b);
const text = (s: string, flag = 0) => new Uint8Array([...new TextEncoder().encode(s), flag]);
const answer = (status: number, rid = 7) => ({
  status,
  statusText: 'X',
  url: 'https://api.test/final',
  headers: [['a', 'b']],
  rid,
});

afterEach(() => {
  delete window.__ZENLORA_BRIDGE__;
});

describe('decodeBodyPiece', () => {
  it.each([
    ['a Uint8Array', text('hi'), 'hi', false],
    ['an ArrayBuffer', text('hi').buffer, 'hi', false],
    ['base64 text', btoa('hi\u0000'), 'hi', false],
    ['the end flag, ignoring what precedes it', bytes(9, 9, 1), '', true],
    ['a lone end flag', bytes(1), '', true],
    ['a piece whose data contains 1s', bytes(1, 1, 0), '\u0001\u0001', false],
  ])('reads %s', (_name, piece, data, ended) => {
    const out = decodeBodyPiece(piece);
    expect(new TextDecoder().decode(out.data)).toBe(data);
    expect(out.ended).toBe(ended);
  });

  it('refuses pieces that are not bytes', () => {
    expect(() => decodeBodyPiece(bytes())).toThrow();
    expect(() => decodeBodyPiece([104, 105, 0])).toThrow(/not bytes/);
  });
});

describe('nativeFetch', () => {
  let reads: unknown[];
  let calls: Array<[string, Record<string, unknown>]>;
  beforeEach(() => {
    reads = [text('{"data":'), text('[1,2]'), text('}'), bytes(1)];
    calls = installBridge({
      http_create: () => 5,
      http_send: () => answer(200),
      http_read_body: () => reads.shift(),
      http_cancel: () => null,
      http_cancel_body: () => null,
    });
  });

  it('sends the request and joins the body pieces until the end flag', async () => {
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
    const [create] = calls;
    expect(create[0]).toBe('http_create');
    expect(create[1]).toEqual({
      method: 'POST',
      url: 'https://api.test/a',
      headers: [['Content-Type', 'application/json']],
      body,
    });
    expect(ArrayBuffer.isView(create[1].body)).toBe(true); // bytes, never an array of numbers
    expect(calls.map((c) => c[0])).toEqual([
      'http_create',
      'http_send',
      'http_read_body',
      'http_read_body',
      'http_read_body',
      'http_read_body',
    ]);
    expect(calls.slice(2).every(([, a]) => a.rid === 7)).toBe(true);
  });

  it.each([101, 103, 204, 205, 304])('never reads the body of a %i answer', async (status) => {
    installBridge({
      http_create: () => 5,
      http_send: () => answer(status),
      http_read_body: () => {
        throw new Error('read');
      },
    });
    const res = await nativeFetch({ method: 'GET', url: 'https://api.test/a', headers: [] });
    expect(res.status).toBe(status);
    expect((await res.bytes()).length).toBe(0);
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
    let failRead: (e: unknown) => void = () => undefined;
    let served = 0;
    calls = installBridge({
      http_create: () => 5,
      http_send: () => answer(200, 8),
      http_read_body: () => (served++ === 0 ? text('part') : new Promise((_, reject) => (failRead = reject))),
      http_cancel_body: () => {
        failRead('body reading cancelled');
        return null;
      },
    });
    const controller = new AbortController();
    const res = await nativeFetch({ method: 'GET', url: 'https://api.test/a', headers: [], signal: controller.signal });
    const body = res.bytes();
    await vi.waitFor(() => expect(served).toBe(2));
    controller.abort();
    await expect(body).rejects.toThrow('Request cancelled');
    expect(calls).toContainEqual(['http_cancel_body', { rid: 8 }]);
  });
});
