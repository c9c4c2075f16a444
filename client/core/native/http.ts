// Native HTTP binding (on-demand module). Contract used by apiClient's native transport.
// Requests go through the host's HTTP service, which is not bound by the web view's
// cross-origin rules and checks every address against its scope when the request is created.
// Where the host offers it, the answer is then collected by the web view's own fetch from the
// host's loopback server, at a one-time address of that request (one fetch sends it and takes
// status, headers and body): the web view's networking moves a body in large pieces. Otherwise
// the bridge sends the request and the body arrives as a stream at an address of the program's
// own scheme, 8 KiB per message between the processes.
import { hostOffers, invoke, REQUEST_CANCELLED } from './bridge';

export interface NativeHttpRequest {
  method: string;
  url: string;
  headers: Array<[string, string]>;
  /** Absent when there is no body. */
  body?: Uint8Array;
  /** Abort before or during sending rejects with "Request cancelled"; during the body it fails the read. */
  signal?: AbortSignal;
  /** Settings the client itself never sets; the host honours them when given. */
  maxRedirections?: number;
  connectTimeout?: number;
  proxy?: string;
  acceptInvalidCerts?: boolean;
}

export interface NativeHttpResponse {
  status: number;
  statusText: string;
  /** Final URL after redirections. */
  url: string;
  headers: Array<[string, string]>;
  /** The whole (remaining) body. Empty for 101, 103, 204, 205 and 304, which are never read. */
  bytes(): Promise<Uint8Array>;
  text(): Promise<string>;
}

// Kept beside the bridge so that callers can name it without pulling this module into their chunk.
export { REQUEST_CANCELLED };

/**
 * How a body address is read: the host hands a body only to a POST fetch with this header, which
 * no navigation, image or form can send (src/shell/scheme.hpp names it too).
 */
export const BODY_READ: RequestInit = { method: 'POST', headers: { 'X-Zenlora-Read': 'body' } };

/** Statuses whose answers carry no body; the body is never read for them. */
export const NO_BODY_STATUSES: ReadonlySet<number> = new Set([101, 103, 204, 205, 304]);

interface SendAnswer {
  status: number;
  statusText: string;
  url: string;
  headers: Array<[string, string]>;
  /** Body handle, for stopping the body; 0 when the host has nothing to read. */
  rid: number;
  /** Address of the body on the program's own scheme, streamed by the host; read once. */
  body?: string;
}

/** A request created to be answered over the loopback server. */
interface LoopbackCreated {
  rid: number;
  /** http://127.0.0.1:<port>/<one-time token> */
  address: string;
}

type Answer = Omit<SendAnswer, 'rid' | 'body'>;

// The headers of the loopback server's answer (src/services/loopback_server.hpp names them too).
const ANSWER_HEADER = 'X-Zenlora-Answer';
const ERROR_HEADER = 'X-Zenlora-Error';

// Set once the loopback server could not be reached: every later request goes over the bridge.
let loopbackUnreachable = false;

const cancelled = () => new Error(REQUEST_CANCELLED);
// Failures of the two cancel operations change nothing for the caller.
const quietly = (command: string, rid: number) => {
  void invoke(command, { rid }).catch(() => undefined);
};

// A response dropped without its body being read still holds a connection in the host: close it
// when the response is collected (the host also closes bodies nobody claims for a minute).
const unread =
  typeof FinalizationRegistry === 'function'
    ? new FinalizationRegistry<number>((rid) => quietly('http_cancel_body', rid))
    : undefined;

export async function nativeFetch(request: NativeHttpRequest): Promise<NativeHttpResponse> {
  const { signal } = request;
  if (signal?.aborted) throw cancelled();

  const args: Record<string, unknown> = {
    method: request.method,
    url: request.url,
    headers: request.headers,
  };
  if (request.body && request.body.length > 0) args.body = request.body;
  if (request.maxRedirections !== undefined) args.maxRedirections = request.maxRedirections;
  if (request.connectTimeout !== undefined) args.connectTimeout = request.connectTimeout;
  if (request.proxy !== undefined) args.proxy = request.proxy;
  if (request.acceptInvalidCerts !== undefined) args.acceptInvalidCerts = request.acceptInvalidCerts;

  if (!loopbackUnreachable && hostOffers('http-loopback')) args.answerAt = 'loopback';

  const created = await invoke<number | LoopbackCreated>('http_create', args);
  const rid = typeof created === 'number' ? created : created.rid;
  if (signal?.aborted) {
    quietly('http_cancel', rid);
    throw cancelled();
  }
  if (typeof created === 'object' && typeof created.address === 'string')
    return overLoopback(rid, created.address, signal);
  const onAbort = () => quietly('http_cancel', rid);
  signal?.addEventListener('abort', onAbort, { once: true });
  let answer: SendAnswer;
  try {
    answer = await invoke<SendAnswer>('http_send', { rid });
  } catch (err) {
    if (signal?.aborted) throw cancelled();
    throw err;
  } finally {
    signal?.removeEventListener('abort', onAbort);
  }
  const bodyRid = NO_BODY_STATUSES.has(answer.status) ? 0 : answer.rid;
  if (signal?.aborted) {
    // The abort came as the answer arrived: nothing of it is used.
    if (bodyRid) quietly('http_cancel_body', bodyRid);
    throw cancelled();
  }

  const address = bodyRid ? answer.body : undefined;
  if (bodyRid && !address) {
    quietly('http_cancel_body', bodyRid);
    throw new Error('The host sent no address for the response body');
  }
  // An abort before the body is read closes it in the host; once the read runs, the read's own
  // abort does.
  let reading = false;
  const onIdleAbort = () => {
    if (!reading) quietly('http_cancel_body', bodyRid);
  };
  if (bodyRid) signal?.addEventListener('abort', onIdleAbort, { once: true });

  let body: Promise<Uint8Array> | undefined;
  const readBody = async (): Promise<Uint8Array> => {
    if (!address) return new Uint8Array(0);
    signal?.removeEventListener('abort', onIdleAbort);
    if (signal?.aborted) throw cancelled();
    reading = true;
    unread?.unregister(token);
    try {
      // The web view reads the host's open network stream itself.
      const res = await fetch(address, { ...BODY_READ, signal });
      if (!res.ok) throw new Error('The response body is no longer available');
      return new Uint8Array(await res.arrayBuffer());
    } catch (err) {
      if (signal?.aborted) throw cancelled();
      quietly('http_cancel_body', bodyRid);
      throw err;
    }
  };
  // The body is read once; bytes() and text() share that read.
  const bytes = () => (body ??= readBody());

  const token = {};
  const response: NativeHttpResponse = {
    status: answer.status,
    statusText: answer.statusText,
    url: answer.url,
    headers: answer.headers,
    bytes,
    text: async () => new TextDecoder().decode(await bytes()),
  };
  if (bodyRid) unread?.register(response, bodyRid, token);
  return response;
}

// The host sends the request as it creates it; one fetch of its loopback address brings the answer.
async function overLoopback(
  rid: number,
  address: string,
  signal: AbortSignal | undefined,
): Promise<NativeHttpResponse> {
  let res: Response;
  try {
    res = await fetch(address, { cache: 'no-store', credentials: 'omit', signal });
  } catch (err) {
    quietly('http_cancel', rid);
    if (signal?.aborted) throw cancelled();
    // This machine's loopback does not answer the web view: this request fails like a lost
    // connection, and every later one goes over the bridge.
    loopbackUnreachable = true;
    throw err instanceof Error ? err : new Error(String(err));
  }
  const failure = res.headers.get(ERROR_HEADER);
  const raw = res.headers.get(ANSWER_HEADER);
  let answer: Answer | undefined;
  try {
    const parsed = raw === null ? undefined : (JSON.parse(decodeURIComponent(raw)) as Answer);
    if (parsed && typeof parsed.status === 'number' && Array.isArray(parsed.headers)) answer = parsed;
  } catch {
    answer = undefined;
  }
  if (failure !== null || !res.ok || !answer) {
    void res.body?.cancel().catch(() => undefined);
    if (signal?.aborted) throw cancelled();
    throw new Error(failure !== null ? decodeURIComponent(failure) : 'The answer is no longer available');
  }

  const noBody = NO_BODY_STATUSES.has(answer.status);
  if (noBody) void res.body?.cancel().catch(() => undefined);
  let body: Promise<Uint8Array> | undefined;
  // The read shares the fetch's signal: an abort stops it, and the host stops the request.
  const readBody = async (): Promise<Uint8Array> => {
    if (noBody) return new Uint8Array(0);
    if (signal?.aborted) throw cancelled();
    try {
      return new Uint8Array(await res.arrayBuffer());
    } catch (err) {
      if (signal?.aborted) throw cancelled();
      throw err;
    }
  };
  const bytes = () => (body ??= readBody());
  return {
    status: answer.status,
    statusText: answer.statusText,
    url: answer.url,
    headers: answer.headers,
    bytes,
    text: async () => new TextDecoder().decode(await bytes()),
  };
}
