// axios adapter over the host's native HTTP binding. Inside the desktop host the documents'
// origin is not the API server's, so the web view's own networking would be blocked by CORS.
import { AxiosError, AxiosHeaders, type AxiosResponse, type InternalAxiosRequestConfig } from 'axios';
import { loadHttp, REQUEST_CANCELLED } from '../native';
import type { NativeHttpRequest } from '../native/http';
import { blobBytes, encodeMultipart } from './multipart';

export const DEFAULT_ACCEPT = 'application/json, text/plain, */*';

const BODY_METHODS = new Set(['POST', 'PUT', 'PATCH', 'DELETE']);

type HttpModule = Awaited<ReturnType<typeof loadHttp>>;
let httpModule: Promise<HttpModule> | null = null;

// Loaded on first use; a failed load is retried by the next request.
function http(): Promise<HttpModule> {
  if (!httpModule) {
    httpModule = loadHttp().catch((err) => {
      httpModule = null;
      throw err;
    });
  }
  return httpModule;
}

const isFormData = (value: unknown): value is FormData => typeof FormData !== 'undefined' && value instanceof FormData;

async function encodeBody(data: unknown): Promise<{ body?: Uint8Array; contentType?: string }> {
  if (data === undefined || data === null) return {};
  if (isFormData(data)) return encodeMultipart(data);
  if (typeof data === 'string') return { body: new TextEncoder().encode(data) };
  if (data instanceof Uint8Array) return { body: data };
  if (data instanceof ArrayBuffer) return { body: new Uint8Array(data) };
  if (ArrayBuffer.isView(data)) return { body: new Uint8Array(data.buffer, data.byteOffset, data.byteLength) };
  if (typeof Blob !== 'undefined' && data instanceof Blob) return { body: await blobBytes(data) };
  // Records have already been turned into JSON text by the request transform.
  return { body: new TextEncoder().encode(JSON.stringify(data)) };
}

function requestHeaders(config: InternalAxiosRequestConfig, form: boolean): Array<[string, string]> {
  const headers: Array<[string, string]> = [];
  let hasAccept = false;
  const source = AxiosHeaders.from(config.headers).toJSON(true) as Record<string, unknown>;
  for (const [name, value] of Object.entries(source)) {
    if (value === null || value === undefined) continue;
    if (typeof value !== 'string' && typeof value !== 'number' && typeof value !== 'boolean') continue;
    const text = String(value);
    // AxiosHeaders turns record values into this text; records are not headers.
    if (text === '[object Object]') continue;
    if (form && name.toLowerCase() === 'content-type') continue;
    if (name.toLowerCase() === 'accept') hasAccept = true;
    headers.push([name, text]);
  }
  if (!hasAccept) headers.push(['Accept', DEFAULT_ACCEPT]);
  return headers;
}

function responseHeaders(pairs: Array<[string, string]>): AxiosHeaders {
  const record: Record<string, string> = {};
  for (const [name, value] of pairs) {
    const key = name.toLowerCase();
    record[key] = key in record ? `${record[key]}, ${value}` : value;
  }
  return new AxiosHeaders(record);
}

function networkError(err: unknown, config: InternalAxiosRequestConfig, request: unknown): AxiosError {
  const message = err instanceof Error ? err.message : typeof err === 'string' ? err : '';
  const error = new AxiosError(message || 'Network Error', AxiosError.ERR_NETWORK, config, request);
  if (err instanceof Error) error.cause = err;
  return error;
}

/**
 * The host refuses a request while too many answered bodies wait to be read (so that unread bodies
 * cannot take every connection to a host). The API client keeps its own traffic under that cap: at
 * most this many requests are between sending and the end of their body, and a burst waits its turn
 * instead of being refused.
 */
export const MAX_IN_FLIGHT = 8;

export function createSlots(limit: number) {
  let busy = 0;
  const waiting: Array<() => void> = [];
  return {
    /** Resolves when a slot is free; rejects with "Request cancelled" if the signal aborts first. */
    acquire(signal?: AbortSignal): Promise<void> {
      if (signal?.aborted) return Promise.reject(new Error(REQUEST_CANCELLED));
      if (busy < limit) {
        busy++;
        return Promise.resolve();
      }
      return new Promise<void>((resolve, reject) => {
        const onAbort = () => {
          const at = waiting.indexOf(go);
          if (at !== -1) waiting.splice(at, 1);
          reject(new Error(REQUEST_CANCELLED));
        };
        // The slot is handed over by release, so the busy count stays as it is.
        const go = () => {
          signal?.removeEventListener('abort', onAbort);
          resolve();
        };
        waiting.push(go);
        signal?.addEventListener('abort', onAbort, { once: true });
      });
    },
    release() {
      const next = waiting.shift();
      if (next) next();
      else busy--;
    },
    get inFlight() {
      return busy;
    },
  };
}

/** Full address the request goes to: base URL, path, then the query built by the serializer. */
export type UriBuilder = (config: InternalAxiosRequestConfig) => string;

export function createNativeAdapter(buildUri: UriBuilder, slots = createSlots(MAX_IN_FLIGHT)) {
  return async function nativeAdapter(config: InternalAxiosRequestConfig): Promise<AxiosResponse> {
    const method = (config.method || 'get').toUpperCase();
    let request: NativeHttpRequest | undefined;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let timedOut = false;
    let holding = false;
    let unfollow: (() => void) | undefined;
    const caller = config.signal as AbortSignal | undefined;
    try {
      // Waiting for a slot is not timed: the time-out is the server's, not the queue's.
      await slots.acquire(caller);
      holding = true;
      const form = isFormData(config.data);
      const sendsBody = BODY_METHODS.has(method) && config.data !== undefined && config.data !== null;
      const { body, contentType } = sendsBody ? await encodeBody(config.data) : {};
      const headers = requestHeaders(config, form);
      if (contentType) headers.push(['Content-Type', contentType]);

      // The request stops at the caller's own abort or at the time-out, whichever comes first: a
      // caller's signal does not lift the time-out (a network that drops packets answers nothing).
      let signal = caller;
      if (config.timeout) {
        const controller = new AbortController();
        signal = controller.signal;
        if (caller) {
          const follow = () => controller.abort();
          if (caller.aborted) follow();
          else caller.addEventListener('abort', follow, { once: true });
          unfollow = () => caller.removeEventListener('abort', follow);
        }
        timer = setTimeout(() => {
          timedOut = true;
          controller.abort();
        }, config.timeout);
      }

      request = { method, url: buildUri(config), headers, signal };
      if (body !== undefined) request.body = body;

      const { nativeFetch } = await http();
      const answer = await nativeFetch(request);
      // Status line and headers are in: reading the body is not timed.
      clearTimeout(timer);
      timer = undefined;

      // The raw text goes to axios, whose response transform parses JSON and keeps other text.
      const text = await answer.text();
      const response: AxiosResponse = {
        data: text,
        status: answer.status,
        statusText: answer.statusText,
        headers: responseHeaders(answer.headers),
        config,
        request,
      };
      if (answer.status >= 200 && answer.status <= 299) return response;
      throw new AxiosError(
        `Request failed with status code ${answer.status}`,
        answer.status >= 500 ? AxiosError.ERR_BAD_RESPONSE : AxiosError.ERR_BAD_REQUEST,
        config,
        request,
        response,
      );
    } catch (err) {
      if (err instanceof AxiosError && err.response) throw err;
      // The caller's own cancel stays "Request cancelled", even if the time-out passed meanwhile.
      if (timedOut && !caller?.aborted)
        throw networkError(new Error(`timeout of ${config.timeout}ms exceeded`), config, request);
      throw networkError(err, config, request);
    } finally {
      unfollow?.();
      clearTimeout(timer);
      if (holding) slots.release();
    }
  };
}
