// Native HTTP binding (on-demand module). Contract used by apiClient's native transport.
// Requests go through the host's HTTP service, which is not bound by the web view's
// cross-origin rules; body pieces arrive as bytes whose last byte says whether the body ended.
import { invoke } from './bridge';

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

export const REQUEST_CANCELLED = 'Request cancelled';

/** Statuses whose answers carry no body; the body is never read for them. */
export const NO_BODY_STATUSES: ReadonlySet<number> = new Set([101, 103, 204, 205, 304]);

interface SendAnswer {
  status: number;
  statusText: string;
  url: string;
  headers: Array<[string, string]>;
  /** Body handle; 0 when the host has nothing to read. */
  rid: number;
}

function bytesOf(piece: unknown): Uint8Array {
  if (piece instanceof Uint8Array) return piece;
  if (piece instanceof ArrayBuffer) return new Uint8Array(piece);
  if (ArrayBuffer.isView(piece)) return new Uint8Array(piece.buffer, piece.byteOffset, piece.byteLength);
  if (typeof piece === 'string') {
    // Base64, for a host that cannot hand over typed arrays.
    const raw = atob(piece);
    const out = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i++) out[i] = raw.charCodeAt(i);
    return out;
  }
  throw new Error('The host sent a body piece that is not bytes');
}

/** One piece of a body read: the data before the flag byte, and whether the body has ended. */
export function decodeBodyPiece(piece: unknown): { data: Uint8Array; ended: boolean } {
  const bytes = bytesOf(piece);
  if (bytes.length === 0) throw new Error('The host sent an empty body piece');
  const ended = bytes[bytes.length - 1] === 1;
  return { data: ended ? new Uint8Array(0) : bytes.subarray(0, bytes.length - 1), ended };
}

function concat(pieces: Uint8Array[], total: number): Uint8Array {
  if (pieces.length === 1) return pieces[0];
  const out = new Uint8Array(total);
  let offset = 0;
  for (const p of pieces) {
    out.set(p, offset);
    offset += p.length;
  }
  return out;
}

const cancelled = () => new Error(REQUEST_CANCELLED);
// Failures of the two cancel operations change nothing for the caller.
const quietly = (command: string, rid: number) => {
  invoke(command, { rid }).catch(() => undefined);
};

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

  const rid = await invoke<number>('http_create', args);
  if (signal?.aborted) {
    quietly('http_cancel', rid);
    throw cancelled();
  }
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

  let body: Promise<Uint8Array> | undefined;
  const readBody = async (): Promise<Uint8Array> => {
    if (!bodyRid) return new Uint8Array(0);
    const pieces: Uint8Array[] = [];
    let total = 0;
    const onBodyAbort = () => quietly('http_cancel_body', bodyRid);
    signal?.addEventListener('abort', onBodyAbort, { once: true });
    try {
      for (;;) {
        if (signal?.aborted) throw cancelled();
        let piece: unknown;
        try {
          piece = await invoke('http_read_body', { rid: bodyRid });
        } catch (err) {
          if (signal?.aborted) throw cancelled();
          throw err;
        }
        const { data, ended } = decodeBodyPiece(piece);
        if (ended) break;
        if (signal?.aborted) throw cancelled();
        pieces.push(data);
        total += data.length;
      }
    } catch (err) {
      if (!signal?.aborted) quietly('http_cancel_body', bodyRid);
      throw err;
    } finally {
      signal?.removeEventListener('abort', onBodyAbort);
    }
    return concat(pieces, total);
  };
  // The body is read once; bytes() and text() share that read.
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
