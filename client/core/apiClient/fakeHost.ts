// Test support: pretends to be the desktop host. Install the bridge, and let a route function
// answer what the native HTTP binding would have sent. Tests mock '../native/http' with
// `nativeFetch: vi.fn()` and pass that mock here.
import type { NativeHttpRequest, NativeHttpResponse } from '../native/http';

export interface FakeAnswer {
  status: number;
  statusText?: string;
  /** A record or list is sent as JSON text; a string as it is. */
  body?: unknown;
  headers?: Array<[string, string]>;
  /** Makes reading the body fail with this message. */
  brokenBody?: string;
  /** Delay before the body can be read, after status and headers. */
  bodyDelayMs?: number;
}

export type Route = (request: SentRequest) => FakeAnswer | Promise<FakeAnswer>;

/** What reached the "network", with the body decoded as text and the URL made relative. */
export interface SentRequest {
  method: string;
  url: string;
  /** Path and query after the API base URL. */
  path: string;
  headers: Record<string, string>;
  body?: string;
  raw: NativeHttpRequest;
}

export const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export function installFakeHost(
  nativeFetch: { mockImplementation(fn: (r: NativeHttpRequest) => Promise<NativeHttpResponse>): unknown },
  baseUrl: string,
  route: Route,
): SentRequest[] {
  window.__ZENLORA_BRIDGE__ = { invoke: async () => undefined };
  const sent: SentRequest[] = [];
  nativeFetch.mockImplementation(async (raw) => {
    const headers: Record<string, string> = {};
    for (const [name, value] of raw.headers) headers[name.toLowerCase()] = value;
    const request: SentRequest = {
      method: raw.method,
      url: raw.url,
      path: raw.url.startsWith(baseUrl) ? raw.url.slice(baseUrl.length) : raw.url,
      headers,
      body: raw.body ? new TextDecoder().decode(raw.body) : undefined,
      raw,
    };
    sent.push(request);
    const answer = await route(request);
    const text =
      answer.body === undefined ? '' : typeof answer.body === 'string' ? answer.body : JSON.stringify(answer.body);
    const readBody = async () => {
      if (answer.bodyDelayMs) await sleep(answer.bodyDelayMs);
      if (answer.brokenBody) throw new Error(answer.brokenBody);
      return text;
    };
    return {
      status: answer.status,
      statusText: answer.statusText ?? '',
      url: raw.url,
      headers: answer.headers ?? [['Content-Type', 'application/json']],
      text: readBody,
      bytes: async () => new TextEncoder().encode(await readBody()),
    };
  });
  return sent;
}

export function removeFakeHost(): void {
  delete window.__ZENLORA_BRIDGE__;
}

/** Rejects like the native binding does when the server cannot be reached. */
export function unreachable(message = 'Could not connect to server'): never {
  throw new Error(message);
}

export interface HeldAnswer {
  /** For the route: waits until the test releases the answer. */
  hold: () => Promise<void>;
  /** Resolves once the route holds a request. */
  reached: Promise<void>;
  /**
   * Lets the held answer go; resolves once it has passed the hold and everything it set off
   * without a timer (the client's reading of it, the screen's handling) has run.
   */
  release: () => Promise<void>;
}

/** An answer held by the route until the test lets it go, so "late" means after what the test did. */
export function heldAnswer(): HeldAnswer {
  let open = () => {};
  const gate = new Promise<void>((resolve) => (open = resolve));
  let reach = () => {};
  const reached = new Promise<void>((resolve) => (reach = resolve));
  let pass = () => {};
  const passed = new Promise<void>((resolve) => (pass = resolve));
  return {
    hold: async () => {
      reach();
      await gate;
      pass();
    },
    reached,
    release: async () => {
      open();
      await passed;
      // Promise work runs before the next task: once it starts, the answer's handling is done.
      await sleep(0);
    },
  };
}
