// The client's single gateway to the school API: bearer token, one shared token refresh per burst
// of 401s, offline detection, and the offline cache both fed by reads and answering them offline.
import axios, {
  AxiosError,
  AxiosHeaders,
  type AxiosAdapter,
  type AxiosInstance,
  type AxiosResponse,
  type AxiosResponseHeaders,
  type AxiosResponseTransformer,
  type InternalAxiosRequestConfig,
  type RawAxiosRequestHeaders,
} from 'axios';
import { freezeSharing, isDeepFrozen } from '../frozen';
import { isInsideHost } from '../native';
import { offlineCache } from '../offlineCache';
import { createNativeAdapter, DEFAULT_ACCEPT } from './nativeAdapter';
import { createSharedReads } from './sharedReads';
import { connectedSession, sessionEpoch, sessionTransport } from './session';
import { readWholeList, type WholeList, type WholeListOptions } from './wholeList';

export {
  beginSessionEpoch,
  connectSession,
  hasSessionTransport,
  sessionEpoch,
  setSessionTransport,
  type SessionLink,
} from './session';

declare module 'axios' {
  interface AxiosRequestConfig {
    /** Set once a request has been repeated after a token refresh. */
    _retry?: boolean;
    /** A page of a whole-list read: its body is frozen, and so shared with the offline cache and
     *  every reader of the same page instead of copied. */
    _sharedPage?: boolean;
    /** The session the request was made in (see sessionEpoch). */
    _epoch?: number;
    /** Sent behind an answer already given from the offline copy: its failure answers nobody. */
    _behind?: boolean;
    /** The text of a whole-list page's answer, kept with its body once it is frozen. */
    _pageText?: string;
  }
}

export type QueryParams = Record<string, string | number | boolean | null | undefined>;
export type RequestHeaders = RawAxiosRequestHeaders;

/** What callers pass to `request`. */
export interface ApiRequest {
  method?: string;
  url: string;
  params?: QueryParams;
  data?: unknown;
  headers?: RequestHeaders;
  timeout?: number;
  signal?: AbortSignal;
  _retry?: boolean;
  /** A read a screen can show from its offline copy: while the program knows it is offline it is
   *  answered from that copy at once (see keptFirst). */
  offlineFirst?: boolean;
}

// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type ApiResponse<T = any> = AxiosResponse<T>;
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type ApiError<T = any> = AxiosError<T>;

export const API_BASE_URL: string = __ZENLORA_API_BASE_URL__;
export const MAIN_TIMEOUT_MS = 15_000;
export const REFRESH_TIMEOUT_MS = 10_000;
export const REFRESH_PATH = '/staff/refresh-access-token';

/** Sent without a bearer token and never refreshed-and-repeated. */
export const PUBLIC_PATHS = [
  '/staff/login',
  '/staff/forget-password',
  '/staff/verify-email-otp',
  '/staff/reset-password',
  REFRESH_PATH,
  '/public',
];

export const isPublicPath = (url: string | undefined) => !!url && PUBLIC_PATHS.some((p) => url.includes(p));

// ---- URL building -------------------------------------------------------------------------

/** URI component encoding with ":", "$" and "," left literal and a space as "+". */
export const encodeQueryValue = (value: string) =>
  encodeURIComponent(value).replace(/%3A/gi, ':').replace(/%24/g, '$').replace(/%2C/gi, ',').replace(/%20/g, '+');

/** name=value pairs in the record's order; null and absent values are left out. */
// Query values are text, numbers and flags; anything else is written as JSON would write it.
const primitiveText = (value: unknown): string =>
  typeof value === 'string' || typeof value === 'number' || typeof value === 'boolean' || typeof value === 'bigint'
    ? String(value)
    : (JSON.stringify(value) ?? '');

export function serializeParams(params: Record<string, unknown> | null | undefined): string {
  if (!params) return '';
  const pairs: string[] = [];
  for (const [name, value] of Object.entries(params)) {
    if (value === null || value === undefined) continue;
    const text =
      value instanceof Date
        ? value.toISOString()
        : typeof value === 'object'
          ? JSON.stringify(value)
          : primitiveText(value);
    pairs.push(`${encodeQueryValue(name)}=${encodeQueryValue(text)}`);
  }
  return pairs.join('&');
}

/** Offline-cache key of a read: the url as given, a colon, the JSON text of its params. */
export const cacheKey = (url: string, params?: unknown) => `${url}:${JSON.stringify(params ?? {})}`;

const cutQuery = (url: string) => {
  const at = url.indexOf('?');
  return at === -1 ? url : url.slice(0, at);
};

// ---- body encoding ------------------------------------------------------------------------

const BODY_METHODS = new Set(['POST', 'PUT', 'PATCH', 'DELETE']);

const isFormData = (value: unknown): value is FormData => typeof FormData !== 'undefined' && value instanceof FormData;

const isRecordBody = (value: unknown) =>
  typeof value === 'object' &&
  value !== null &&
  (Array.isArray(value) || Object.getPrototypeOf(value) === Object.prototype || Object.getPrototypeOf(value) === null);

// Replaces axios' own request transform, which would quote non-JSON strings and turn forms
// into JSON whenever the default Content-Type is JSON.
function transformRequest(this: InternalAxiosRequestConfig, data: unknown, headers: AxiosHeaders): unknown {
  const method = (this?.method || 'get').toUpperCase();
  if (!BODY_METHODS.has(method) || data === undefined || data === null) return undefined;
  if (isFormData(data)) {
    // The form encoder sets the content type and boundary.
    headers.delete('Content-Type');
    return data;
  }
  if (typeof data === 'string') return data;
  if (isRecordBody(data)) {
    headers.setContentType('application/json');
    return JSON.stringify(data);
  }
  return data;
}

// ---- answers -------------------------------------------------------------------------------

// The text each frozen whole-list page the offline cache holds came as. A page read again whose
// text is the very same is that body: it is not parsed, nor walked against the body kept, nor
// frozen (about 8 ms a page of 500 students on the page's thread, most of a list read again).
// Kept by body, so a text goes with its body when the cache lets it go.
const pageTexts = new WeakMap<object, string>();

const parseAnswer = (axios.defaults.transformResponse as AxiosResponseTransformer[])[0];

function transformResponse(
  this: InternalAxiosRequestConfig,
  data: unknown,
  headers: AxiosResponseHeaders,
  status?: number,
): unknown {
  if (this._sharedPage && typeof data === 'string' && status !== undefined && status >= 200 && status <= 299) {
    const kept = offlineCache.frozenBody(cacheKey(this.url ?? '', this.params));
    if (typeof kept === 'object' && kept !== null && pageTexts.get(kept) === data) return kept;
    this._pageText = data;
  }
  return parseAnswer.call(this, data, headers, status);
}

// ---- the two instances --------------------------------------------------------------------

const browserAdapter: AxiosAdapter = axios.getAdapter(['xhr', 'fetch']);

/** Test builds only: Web Storage item of the sandbox a test pointed the client at, kept across
 *  restarts, so that a start's very first request goes there too (core/automation sets it). */
export const TEST_BASE_URL_ITEM = 'zenlora-automation-api-base-url';

function testBaseUrl(): string | null {
  if (!__ZENLORA_AUTOMATION__) return null;
  try {
    return localStorage.getItem(TEST_BASE_URL_ITEM);
  } catch {
    return null;
  }
}

function baseConfig(timeout: number) {
  return {
    baseURL: testBaseUrl() ?? API_BASE_URL,
    timeout,
    headers: { 'Content-Type': 'application/json', Accept: DEFAULT_ACCEPT },
    paramsSerializer: { serialize: (params: Record<string, unknown>) => serializeParams(params) },
    transformRequest: [transformRequest],
    transformResponse: [transformResponse],
  };
}

function withTransport(instance: AxiosInstance, own = false): AxiosInstance {
  const native = createNativeAdapter((config) => instance.getUri(config));
  // Decided per request: the bridge is the sign that the documents run inside the desktop host.
  instance.defaults.adapter = (config) => {
    const transport = own ? sessionTransport() : null;
    return transport ? transport(config) : isInsideHost() ? native(config) : browserAdapter(config);
  };
  return instance;
}

/** No hooks: no bearer token, nothing cached, no effect on offline mode. For the token refresh
 *  and the connectivity probe only. */
export const refreshClient: AxiosInstance = withTransport(axios.create(baseConfig(REFRESH_TIMEOUT_MS)));

const http: AxiosInstance = withTransport(axios.create(baseConfig(MAIN_TIMEOUT_MS)), true);

// Whether the program knows it is offline: the school context's flag, which this client's own
// failures and the connectivity monitor keep. The store connects itself, as the session does.
let knownOffline: () => boolean = () => false;

export function connectOfflineMode(isOffline: () => boolean): void {
  knownOffline = isOffline;
}

// ---- token refresh (single flight) ----------------------------------------------------------

let pendingRefresh: Promise<string | null> | null = null;

const nonEmpty = (value: unknown): value is string => typeof value === 'string' && value !== '';

/** The token fields a refresh answer may carry, at the top or under `data`. */
interface TokenFields {
  token?: unknown;
  accessToken?: unknown;
  refresh_token?: unknown;
  refreshToken?: unknown;
}

async function refreshOnce(): Promise<string | null> {
  const refreshToken = connectedSession().refreshToken();
  if (!refreshToken) return null;
  try {
    const response = await refreshClient.get<unknown>(REFRESH_PATH, {
      headers: { Authorization: `Bearer ${refreshToken}` },
    });
    const body = response.data as (TokenFields & { data?: TokenFields }) | null | undefined;
    const payload = body?.data ?? body ?? {};
    const accessToken = nonEmpty(payload.token)
      ? payload.token
      : nonEmpty(payload.accessToken)
        ? payload.accessToken
        : null;
    if (!accessToken) return null;
    const nextRefresh = nonEmpty(payload.refresh_token)
      ? payload.refresh_token
      : nonEmpty(payload.refreshToken)
        ? payload.refreshToken
        : refreshToken;
    connectedSession().setTokens(accessToken, nextRefresh);
    return accessToken;
  } catch (err) {
    if (axios.isAxiosError(err) && err.response?.status === 401) {
      // The refresh token is refused: the session is over. The waiting requests do not wait for it.
      void Promise.resolve()
        .then(() => connectedSession().logout())
        .catch(() => undefined);
    }
    return null;
  }
}

/** Every caller during a refresh shares its outcome: the new access token, or null. */
export function refreshAccessToken(): Promise<string | null> {
  if (!pendingRefresh) {
    pendingRefresh = refreshOnce().finally(() => {
      pendingRefresh = null;
    });
  }
  return pendingRefresh;
}

// ---- hooks ----------------------------------------------------------------------------------

// ---- shared page reads ----------------------------------------------------------------------

/** How long a page of a whole-list read, once answered, answers the same page asked again. */
export const SHARED_READ_REUSE_MS = 10_000;
const sharedPages = createSharedReads({ reuseMs: SHARED_READ_REUSE_MS });
const READ_METHODS = new Set(['GET', 'HEAD', 'OPTIONS']);
const isWrite = (config: { method?: string }) => !READ_METHODS.has((config.method || 'get').toUpperCase());

/** Every page read so far is read again when next asked for (the benchmarks' cold reads). */
export const forgetSharedReads = () => sharedPages.invalidate();

http.interceptors.request.use((config) => {
  // A write, and again its answer, ends the sharing of pages read before it.
  if (isWrite(config)) sharedPages.invalidate();
  config._epoch ??= sessionEpoch();
  const accessToken = connectedSession().accessToken();
  if (accessToken && !isPublicPath(config.url)) config.headers.set('Authorization', `Bearer ${accessToken}`);
  return config;
});

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

function offlineAnswer(config: InternalAxiosRequestConfig): AxiosResponse | null {
  const url = config.url as string;
  let entry = offlineCache.get(cacheKey(url, config.params));
  let approximate = false;
  if (!entry) {
    entry = offlineCache.newestForEndpoint(cutQuery(url));
    approximate = true;
  }
  if (!entry) return null;
  console.log(`[apiClient] Offline Fallback: Serving cached data for ${url} (cached at ${entry.cachedAt})`);
  // A page kept frozen by a whole-list read is shared only with whole-list reads; any other caller
  // gets a copy it may change, as it would from the server.
  const body = !config._sharedPage && isDeepFrozen(entry.data) ? structuredClone(entry.data) : entry.data;
  // Lists stay as they were stored; records say where they came from.
  const data = isRecord(body)
    ? { ...body, _fromOfflineCache: true, _offlineApproximate: approximate, _cachedAt: entry.cachedAt }
    : body;
  return {
    data,
    status: 200,
    statusText: 'OK (Offline Cache)',
    headers: { [OFFLINE_COPY_HEADER]: approximate ? 'approximate' : 'exact' },
    config,
  };
}

// Marks an answer served from the offline cache, also for list bodies, which carry no marker fields.
const OFFLINE_COPY_HEADER = 'x-zenlora-offline-copy';

/** Whether an answer came from the offline cache: 'exact' for this very query, 'approximate' for the
 *  newest copy of another query to the same path, null for an answer from the server. */
export function offlineCopyOf(response: ApiResponse): 'exact' | 'approximate' | null {
  const mark = (response.headers as Record<string, unknown> | undefined)?.[OFFLINE_COPY_HEADER];
  return mark === 'exact' || mark === 'approximate' ? mark : null;
}

// Whether the server answered the last request. The school store listens (it keeps the offline
// flag); the client itself knows nothing of the stores that care.
type ReachabilityListener = (reachable: boolean) => void;
const reachabilityListeners = new Set<ReachabilityListener>();

/** Calls `listener` after every answer (true) and every failure to reach the server (false). */
export function onReachability(listener: ReachabilityListener): () => void {
  reachabilityListeners.add(listener);
  return () => reachabilityListeners.delete(listener);
}

function reportReachability(reachable: boolean): void {
  for (const listener of reachabilityListeners) listener(reachable);
}

http.interceptors.response.use(
  (response) => {
    // The session's own answers say nothing of the server and are no school's offline copy.
    if ((response.headers as Record<string, unknown> | undefined)?.['x-zenlora-demo'] !== undefined) return response;
    reportReachability(true);
    const { method, url } = response.config;
    if (isWrite(response.config)) sharedPages.invalidate();
    const params = response.config.params as QueryParams | undefined;
    const key = url ? cacheKey(url, params) : '';
    // Frozen, the offline cache keeps the very body the readers get: no copy of the page. What is
    // unchanged since the page was last read keeps the earlier copy's identity, so a list read again
    // unchanged shows as unchanged to a screen comparing its records.
    if (response.config._sharedPage)
      response.data = freezeSharing<unknown>(response.data, offlineCache.frozenBody(key));
    const current = response.config._epoch === undefined || response.config._epoch === sessionEpoch();
    if (current && (method || 'get').toUpperCase() === 'GET' && url) {
      offlineCache.put(key, response.data, url);
      const { _pageText: text } = response.config;
      const body: unknown = response.data;
      if (text !== undefined && typeof body === 'object' && body !== null && offlineCache.frozenBody(key) === body)
        pageTexts.set(body, text);
    }
    return response;
  },
  async (error: unknown) => {
    if (axios.isAxiosError(error) && error.config && isWrite(error.config)) sharedPages.invalidate();
    if (!axios.isAxiosError(error) || !error.config) throw error;
    // A request its caller cancelled says nothing about the network.
    if (axios.isCancel(error)) throw error;
    const config = error.config;

    if (error.response?.status === 401 && !isPublicPath(config.url) && !config._retry) {
      config._retry = true;
      // A 401 that straggles in after a refresh this request did not wait for carries a token that
      // is already replaced: repeat it with the new one rather than start another refresh, so a
      // burst of 401s costs one refresh however its answers are spread.
      const current = connectedSession().accessToken();
      const replaced =
        current !== null && AxiosHeaders.from(config.headers).get('Authorization') !== `Bearer ${current}`;
      const accessToken = replaced ? current : await refreshAccessToken();
      if (accessToken) {
        config.headers = AxiosHeaders.from(config.headers);
        config.headers.set('Authorization', `Bearer ${accessToken}`);
        return http.request(config);
      }
    }

    const unreachable = !error.response || error.code === 'ERR_NETWORK' || error.code === 'ECONNABORTED';
    if (unreachable) {
      reportReachability(false);
      if (!config._behind && (config.method || 'get').toUpperCase() === 'GET' && config.url) {
        const answer = offlineAnswer(config);
        if (answer) return answer;
      }
    }
    throw error;
  },
);

// ---- reads while offline ----------------------------------------------------------------------

type ReadConfig = ApiRequest & { _sharedPage?: boolean; _behind?: boolean };

/**
 * A read that may be shown from its offline copy, while the program knows it is offline: answered
 * from the copy at once (or failed as unreachable when there is none) instead of after a network
 * attempt, which without a network may take until the time-out. The server is still tried behind
 * it: when it answers, offline mode ends and the open screens read again.
 */
function keptFirst(config: ReadConfig, send: (config: ReadConfig) => Promise<ApiResponse>): Promise<ApiResponse> {
  if (!answeredKept(config)) return send(config);
  if (config.signal?.aborted) return Promise.reject(new axios.CanceledError('The read was cancelled'));
  const kept = keptAnswer(config);
  // Once the screen's next frame is painted, so the answer is drawn first; not at all once the
  // server is found.
  afterFrame(() => {
    if (knownOffline()) void send({ ...config, _behind: true }).catch(() => undefined);
  });
  return kept.answer
    ? Promise.resolve(kept.answer)
    : Promise.reject(new AxiosError('Network Error', AxiosError.ERR_NETWORK, kept.config));
}

/** Runs `work` once the frame being prepared has been painted, or after a tenth of a second where
 *  no frame comes (a hidden window). */
function afterFrame(work: () => void): void {
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    work();
  };
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => setTimeout(once, 0));
  setTimeout(once, 100);
}

/** Whether a read is answered from this computer at once: marked so, while known to be offline. */
const answeredKept = (config: ReadConfig) =>
  config.offlineFirst === true && knownOffline() && (config.method || 'GET').toUpperCase() === 'GET';

/** What such a read answers: its offline copy, or null when there is none. */
function keptAnswer(config: ReadConfig): { answer: ApiResponse | null; config: InternalAxiosRequestConfig } {
  const internal = { ...config, method: 'get', headers: new AxiosHeaders() } as InternalAxiosRequestConfig;
  return { answer: offlineAnswer(internal), config: internal };
}

// ---- the exported API -----------------------------------------------------------------------

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type Body = any;

export const apiClient = {
  get<T = Body>(url: string, params?: QueryParams): Promise<ApiResponse<T>> {
    return http.request<T>({ method: 'GET', url, params });
  },
  /** headers: for writes sent through the mutation queue, which carry an Idempotency-Key. */
  delete<T = Body>(url: string, params?: QueryParams, headers?: RequestHeaders): Promise<ApiResponse<T>> {
    return http.request<T>({ method: 'DELETE', url, params, headers });
  },
  post<T = Body>(url: string, body?: unknown, headers?: RequestHeaders, params?: QueryParams): Promise<ApiResponse<T>> {
    return http.request<T>({ method: 'POST', url, data: body, headers, params });
  },
  put<T = Body>(url: string, body?: unknown, headers?: RequestHeaders, params?: QueryParams): Promise<ApiResponse<T>> {
    return http.request<T>({ method: 'PUT', url, data: body, headers, params });
  },
  patch<T = Body>(
    url: string,
    body?: unknown,
    headers?: RequestHeaders,
    params?: QueryParams,
  ): Promise<ApiResponse<T>> {
    return http.request<T>({ method: 'PATCH', url, data: body, headers, params });
  },
  request<T = Body>(record: ApiRequest): Promise<ApiResponse<T>> {
    return keptFirst({ ...record, method: (record.method || 'GET').toUpperCase() }, (config) =>
      http.request(config),
    ) as Promise<ApiResponse<T>>;
  },
  /**
   * What `request(record)` would answer at once, without sending anything: for an `offlineFirst`
   * read while the program knows it is offline, its offline copy (null: there is none, the read
   * fails as unreachable). Undefined whenever the read has to be sent. A screen draws its first
   * frame from it and still makes the read.
   */
  heldAnswer<T = Body>(record: ApiRequest): ApiResponse<T> | null | undefined {
    const config = { ...record, method: (record.method || 'GET').toUpperCase() };
    return answeredKept(config) ? (keptAnswer(config).answer as ApiResponse<T> | null) : undefined;
  },
  /** The underlying axios instance (both hooks installed). */
  instance: http,
};

export type ApiClient = typeof apiClient;

export { IncompleteListError, type WholeList, type WholeListOptions } from './wholeList';
export { failureText, isUnreachable, readableServerMessage, UNREACHABLE_TEXT } from './failures';
/** Whether a failure is the transport's (a request that was sent), not the caller's own. */
export { isAxiosError } from 'axios';

/**
 * Reads a list whole through `apiClient`: the first page with `params` as given, then `page` 2, 3...
 * with the same `limit` until a page comes back short. `pick` finds the list in a page's body.
 *
 *   const { items } = await fetchWholeList('/student', { limit: 500 }, (body) => body?.students);
 */
export function fetchWholeList<T>(
  url: string,
  params: QueryParams & { limit: number },
  pick: (body: Body) => T[] | undefined,
  options?: WholeListOptions & {
    /** The sync prefetch: always read anew, and let screens opened moments later take the pages. */
    publish?: boolean;
  },
): Promise<WholeList<T>> {
  return readWholeList(sharedPageReader(options?.publish ?? false), offlineCopyOf, url, params, pick, options);
}

// The pages of whole lists are read once for everyone asking at about the same time (the sync
// prefetch and a screen opened meanwhile), within one session and token, and arrive frozen.
const sharedPageReader = (publish: boolean) => ({
  kept: (url: string, params: QueryParams) => offlineCache.frozenBody(cacheKey(url, params)),
  request(record: ApiRequest): Promise<ApiResponse> {
    const key = `${sessionEpoch()} ${connectedSession().accessToken() ?? ''} ${cacheKey(record.url, record.params)}`;
    return keptFirst({ ...record, method: 'GET', _sharedPage: true }, (config) =>
      config._behind
        ? http.request(config)
        : sharedPages.run(key, (signal) => http.request({ ...config, signal }), { signal: record.signal, publish }),
    );
  },
});

/** The server's reason for a refusal (`message` of the answer's body), when it gave one. */
export function serverMessage(error: unknown): string | undefined {
  const message = axios.isAxiosError(error)
    ? (error.response?.data as { message?: unknown } | undefined)?.message
    : undefined;
  return typeof message === 'string' && message !== '' ? message : undefined;
}
