// Native HTTP binding (on-demand module). Contract used by apiClient's native transport.
import { invoke } from './index';

export interface NativeHttpRequest {
  method: string;
  url: string;
  headers: Array<[string, string]>;
  /** Absent when there is no body. */
  body?: Uint8Array;
  /** Abort before or during sending rejects with "Request cancelled"; during the body it fails the read. */
  signal?: AbortSignal;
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

export async function nativeFetch(_request: NativeHttpRequest): Promise<NativeHttpResponse> {
  // Filled in together with the host's HTTP service.
  void invoke;
  throw new Error('native HTTP binding not built yet');
}
