import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AxiosError, AxiosHeaders, CanceledError, type InternalAxiosRequestConfig } from 'axios';
import { IDBFactory } from 'fake-indexeddb';
import { nativeFetch } from '../native/http';
import { apiClient, API_BASE_URL, type ApiRequest } from '../apiClient';
import { installFakeHost, removeFakeHost, unreachable, type Route, type SentRequest } from '../apiClient/fakeHost';
import { authStore } from '../authStore';
import { schoolStore } from '../schoolStore';
import {
  createMutationQueue,
  IF_MATCH_HEADER,
  MUTATION_QUEUE_KEY,
  newLocalId,
  QUEUE_DB_NAME,
  QUEUE_STORE_NAME,
  replayedAnswers,
  SET_ASIDE_KEY,
  WRITE_NOT_KEPT_TEXT,
  WriteNotKeptError,
  type MutationMeta,
  type QueuedMutation,
} from './index';
import { beginReadingQueue } from './queueDatabase';

vi.mock('../native/http', () => ({ nativeFetch: vi.fn() }));

const LOCAL_ID = /^offline-mut-(\d+)-[0-9a-z]{5}$/;

const meta = (path: string, extra: Partial<MutationMeta> = {}): MutationMeta => ({
  feature: 'students',
  operation: 'CREATE',
  method: 'POST',
  path,
  payload: { path },
  ...extra,
});

// Errors shaped as the API client gives them.
const config = { headers: new AxiosHeaders() } as InternalAxiosRequestConfig;
const refusal = (status: number, body: unknown = {}) =>
  new AxiosError(
    `Request failed with status code ${status}`,
    status >= 500 ? 'ERR_BAD_RESPONSE' : 'ERR_BAD_REQUEST',
    config,
    {},
    {
      status,
      statusText: '',
      data: body,
      headers: {},
      config,
    },
  );
const networkError = () => new AxiosError('Network Error', 'ERR_NETWORK', config);

/** A replay client whose answer is chosen per path; records what it was asked. */
function fakeClient(answer: (record: ApiRequest) => 'ok' | Error) {
  const calls: ApiRequest[] = [];
  return {
    calls,
    async request(record: ApiRequest) {
      calls.push(record);
      const outcome = answer(record);
      if (outcome instanceof Error) throw outcome;
      return { data: {}, status: 200, statusText: 'OK', headers: {}, config };
    },
  };
}

// Each test gets its own database facility: a "restart" is a new queue over the same one.
let idb: IDBFactory;
let queue: ReturnType<typeof createMutationQueue>;
const restart = async () => {
  const q = createMutationQueue({ indexedDB: idb });
  await q.getState().hydrate();
  return q;
};
beforeEach(async () => {
  localStorage.clear();
  idb = new IDBFactory();
  queue = await restart();
});

const seed = (...paths: string[]) => paths.map((p) => queue.getState().addMutation(meta(p)));
const statuses = () => queue.getState().mutations.map((m) => [m.path, m.status, m.errorMessage]);

/** A client whose every request ends the same way. */
const answering = (outcome: () => unknown) => ({
  calls: [] as ApiRequest[],
  async request(record: ApiRequest) {
    this.calls.push(record);
    const result = outcome();
    if (result instanceof Error) throw result;
    return { data: result, status: 200, statusText: 'OK', headers: {}, config };
  },
});

describe('run', () => {
  it("sends the write itself: the queued record's method, path and body, keyed; accepted writes are not queued", async () => {
    const client = answering(() => ({ data: { _id: 's1' } }));
    const write = meta('/student/create', { payload: { firstName: 'Ada' } });
    const result = await queue.getState().run(write, client);
    expect(result).toMatchObject({ pending: false, data: { status: 200, data: { data: { _id: 's1' } } } });
    const [sent] = client.calls;
    expect(sent).toEqual({
      method: 'POST',
      url: '/student/create',
      data: { firstName: 'Ada' },
      headers: { 'Idempotency-Key': expect.stringMatching(LOCAL_ID) },
    });
    expect(queue.getState().mutations).toEqual([]);
  });

  it.each([400, 401, 404, 409, 500])(
    'a write refused with %i fails with that error, nothing queued',
    async (status) => {
      const error = refusal(status, { message: 'no' });
      await expect(
        queue.getState().run(
          meta('/student/create'),
          answering(() => error),
        ),
      ).rejects.toBe(error);
      expect(queue.getState().mutations).toEqual([]);
    },
  );

  it('a write its caller cancelled fails with the cancellation, nothing queued', async () => {
    const cancelled = new CanceledError(undefined, undefined, config);
    await expect(
      queue.getState().run(
        meta('/student/create'),
        answering(() => cancelled),
      ),
    ).rejects.toBe(cancelled);
    expect(queue.getState().mutations).toEqual([]);
  });

  it.each([
    ['unreachable server', () => networkError()],
    ['a time-out', () => new AxiosError('timeout of 15000ms exceeded', 'ECONNABORTED', config)],
    ['a failure before any request', () => new TypeError('send blew up')],
  ])(
    '%s: queued as PENDING under the key it was sent with, and the screen is told it is pending',
    async (_name, makeError) => {
      const before = Date.now();
      const snapshot = { name: 'Ada' };
      const client = answering(makeError);
      const result = await queue
        .getState()
        .run(meta('/student/create', { entityId: 'e1', displaySnapshot: snapshot }), client);
      expect(result).toMatchObject({ pending: true, data: snapshot });
      const localId = (result as { localId: string }).localId;
      expect(client.calls[0].headers).toEqual({ 'Idempotency-Key': localId });
      const ms = Number(LOCAL_ID.exec(localId)?.[1]);
      expect(ms).toBeGreaterThanOrEqual(before);
      expect(ms).toBeLessThanOrEqual(Date.now());
      const [entry] = queue.getState().mutations;
      expect(entry).toEqual({
        localId,
        feature: 'students',
        operation: 'CREATE',
        method: 'POST',
        path: '/student/create',
        payload: { path: '/student/create' },
        entityId: 'e1',
        displaySnapshot: snapshot,
        createdAt: expect.any(String),
        status: 'PENDING',
      });
      expect(new Date(entry.createdAt).toISOString()).toBe(entry.createdAt);
      expect(queue.getState().getPendingCount()).toBe(1);
    },
  );

  it('each write gets a key of its own', async () => {
    const client = answering(() => ({}));
    for (let i = 0; i < 50; i++) await queue.getState().run(meta('/x'), client);
    const keys = new Set(client.calls.map((c) => (c.headers as Record<string, string>)['Idempotency-Key']));
    expect(keys.size).toBe(50);
    for (const key of keys) expect(key).toMatch(LOCAL_ID);
  });
});

describe('processQueue', () => {
  it('three writes, the server refuses the second: 2 succeeded, 1 failed with its message', async () => {
    seed('/a', '/b', '/c');
    const client = fakeClient((r) =>
      r.url === '/b' ? refusal(409, { message: 'Admission number already used' }) : 'ok',
    );
    await expect(queue.getState().processQueue(client)).resolves.toEqual({ success: 2, failed: 1 });
    expect(client.calls.map((c) => c.url)).toEqual(['/a', '/b', '/c']);
    expect(statuses()).toEqual([['/b', 'FAILED', 'Admission number already used']]);
    expect(queue.getState()).toMatchObject({ isSyncing: false, lastSyncResult: { successCount: 2, failCount: 1 } });
    expect(queue.getState().getPendingCount()).toBe(0);
  });

  it('a refusal without a message is "Rejected by server (<status>)"', async () => {
    seed('/a');
    await queue.getState().processQueue(fakeClient(() => refusal(500, 'Internal error page')));
    expect(statuses()).toEqual([['/a', 'FAILED', 'Rejected by server (500)']]);
  });

  it.each([
    ['the network fails', () => networkError()],
    ['the session is refused (401)', () => refusal(401)],
  ])('%s at the second: first removed, second back to PENDING, third not tried', async (_name, failure) => {
    seed('/a', '/b', '/c');
    const client = fakeClient((r) => (r.url === '/b' ? failure() : 'ok'));
    await expect(queue.getState().processQueue(client)).resolves.toEqual({ success: 1, failed: 0 });
    expect(client.calls.map((c) => c.url)).toEqual(['/a', '/b']);
    expect(statuses()).toEqual([
      ['/b', 'PENDING', undefined],
      ['/c', 'PENDING', undefined],
    ]);
    expect(queue.getState().isSyncing).toBe(false);
  });

  it('replays path, method and payload as stored, each with its own key', async () => {
    queue
      .getState()
      .addMutation(
        meta('/student/deactivate/7?status=inactive', { method: 'PATCH', operation: 'UPDATE', payload: undefined }),
      );
    queue.getState().addMutation(meta('/class/9', { method: 'DELETE', operation: 'DELETE', payload: undefined }));
    const ids = queue.getState().mutations.map((m) => m.localId);
    const client = fakeClient(() => 'ok');
    await queue.getState().processQueue(client);
    expect(client.calls).toEqual([
      {
        method: 'PATCH',
        url: '/student/deactivate/7?status=inactive',
        data: undefined,
        headers: { 'Idempotency-Key': ids[0] },
      },
      { method: 'DELETE', url: '/class/9', data: undefined, headers: { 'Idempotency-Key': ids[1] } },
    ]);
  });

  it('shows SYNCING while an entry is being sent', async () => {
    seed('/a', '/b');
    const seen: string[][] = [];
    const client = fakeClient(() => {
      seen.push(queue.getState().mutations.map((m) => m.status));
      return 'ok';
    });
    await queue.getState().processQueue(client);
    expect(seen).toEqual([['SYNCING', 'PENDING'], ['SYNCING']]);
  });

  it('FAILED entries are skipped until retried; retry clears the reason and keeps the entry', async () => {
    const [id] = seed('/a');
    await queue.getState().processQueue(fakeClient(() => refusal(422, { message: 'bad' })));
    expect(queue.getState().mutations[0]).toMatchObject({ status: 'FAILED', errorMessage: 'bad', errorStatus: 422 });
    const skipped = fakeClient(() => 'ok');
    await expect(queue.getState().processQueue(skipped)).resolves.toEqual({ success: 0, failed: 0 });
    expect(skipped.calls).toEqual([]);

    queue.getState().retryMutation(id);
    const [retried] = queue.getState().mutations;
    expect(retried).not.toHaveProperty('errorMessage');
    expect(retried).not.toHaveProperty('errorStatus');
    expect(retried).toMatchObject({ localId: id, status: 'PENDING' });
    await expect(queue.getState().processQueue(skipped)).resolves.toEqual({ success: 1, failed: 0 });
  });

  // A 4xx proves the write was not applied, and a keyed server keeps its refusal under the old key;
  // after a 5xx or a gateway's answer the write may have been applied, so only the old key is safe.
  it.each([
    [400, 'new'],
    [404, 'new'],
    [409, 'new'],
    [422, 'new'],
    [500, 'same'],
    [502, 'same'],
    [503, 'same'],
    [504, 'same'],
  ])('a retry after a %i refusal is sent under the %s key, and stays the same entry', async (status, which) => {
    const [id] = seed('/a');
    await queue.getState().processQueue(fakeClient(() => refusal(status)));
    queue.getState().retryMutation(id);

    // The key the retry chose is saved with the entry: a restart before the replay keeps it.
    const restarted = await restart();
    const replay = fakeClient(() => 'ok');
    await restarted.getState().processQueue(replay);
    const key = replay.calls[0].headers?.['Idempotency-Key'];
    expect(key).toMatch(LOCAL_ID);
    expect(key === id).toBe(which === 'same');
    expect(replay.calls).toHaveLength(1);
    expect(restarted.getState().mutations).toEqual([]);
    expect(queue.getState().mutations.map((m) => m.localId)).toEqual([id]);
  });

  it('a FAILED entry saved without its refusal status keeps its key on retry', async () => {
    const [id] = seed('/a');
    queue.setState((s) => ({
      mutations: s.mutations.map((m) => ({ ...m, status: 'FAILED' as const, errorMessage: 'old' })),
    }));
    queue.getState().retryMutation(id);
    const client = fakeClient(() => 'ok');
    await queue.getState().processQueue(client);
    expect(client.calls[0].headers?.['Idempotency-Key']).toBe(id);
  });

  it('retrying an entry that is not FAILED keeps its key', () => {
    const [id] = seed('/a');
    queue.getState().retryMutation(id);
    expect(queue.getState().mutations[0]).toEqual(expect.not.objectContaining({ idempotencyKey: expect.anything() }));
    expect(queue.getState().mutations[0].localId).toBe(id);
  });

  /** A client holding the answers `holds` picks (every one by default) until released; it records
   *  the paths and If-Match it was sent. */
  const gated = (answer: (record: ApiRequest) => unknown = () => ({}), holds = (_: ApiRequest) => true) => {
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const calls: string[] = [];
    const client = {
      async request(record: ApiRequest) {
        const match = (record.headers as Record<string, string> | undefined)?.[IF_MATCH_HEADER];
        calls.push(match ? `${record.url} ${match}` : record.url);
        if (holds(record)) await gate;
        const data = answer(record);
        if (data instanceof Error) throw data;
        return { data, status: 200, statusText: 'OK', headers: {}, config };
      },
    };
    return { client, calls, release };
  };

  it.each([
    ['asked for again meanwhile: the running replay goes round again for it', true, ['/a', '/b', '/late'], []],
    ['not asked for: it waits for the next', false, ['/a', '/b'], [['/late', 'PENDING', undefined]]],
  ])('one replay at a time; a write queued during it, %s', async (_, askAgain, sent, left) => {
    seed('/a', '/b');
    const { client, calls, release } = gated();
    const first = queue.getState().processQueue(client);
    expect(queue.getState().isSyncing).toBe(true);
    const second = askAgain ? queue.getState().processQueue(client) : null;
    seed('/late');
    // Never two sends at once.
    expect(calls).toEqual(['/a']);
    release();
    const done = { success: sent.length, failed: 0 };
    await expect(first).resolves.toEqual(done);
    if (second) await expect(second).resolves.toEqual(done);
    expect(calls).toEqual(sent);
    expect(statuses()).toEqual(left);
    expect(queue.getState().isSyncing).toBe(false);
  });

  it('a clash settled while the replay is still sending the rest is sent by that replay, on the new version', async () => {
    const base = { version: 'v1', fields: { lastName: { value: 'Obi' } } };
    const held = queue.getState().addMutation(
      meta('/student/update/s1', {
        method: 'PUT',
        operation: 'UPDATE',
        entityId: 's1',
        payload: { lastName: 'Mine' },
        base,
      }),
    );
    seed('/b');
    const { client, calls, release } = gated(
      (record) =>
        record.url === '/student/update/s1' && calls.length === 1
          ? refusal(412, { version: 'v2', data: { _id: 's1', lastName: 'Theirs', updatedAt: 'v2' } })
          : {},
      (record) => record.url === '/b',
    );
    const replay = queue.getState().processQueue(client);
    await vi.waitFor(() => expect(queue.getState().mutations[0].clash).toBeDefined());
    // The footer's choice while '/b' is still on its way: what ClashChoice does.
    queue.getState().applyMine(held);
    const asked = queue.getState().processQueue(client);
    release();
    await expect(asked).resolves.toEqual({ success: 2, failed: 1 });
    await expect(replay).resolves.toEqual({ success: 2, failed: 1 });
    expect(calls).toEqual(['/student/update/s1 "v1"', '/b', '/student/update/s1 "v2"']);
    expect(queue.getState().mutations).toEqual([]);
  });

  it('a write to a record whose earlier write still waits goes behind it; other records go straight out', async () => {
    let reachable = false;
    const client = fakeClient(() => (reachable ? 'ok' : networkError()));
    const edit = (id: string, name: string) => meta(`/student/update/${id}`, { entityId: id, payload: { name } });
    await expect(queue.getState().run(edit('s1', 'first'), client)).resolves.toMatchObject({ pending: true });

    // The server is back, but the first edit has not been replayed yet.
    reachable = true;
    await expect(queue.getState().run(edit('s2', 'other'), client)).resolves.toMatchObject({ pending: false });
    await expect(queue.getState().run(edit('s1', 'second'), client)).resolves.toMatchObject({ pending: true });
    await vi.waitFor(() => expect(queue.getState().mutations).toEqual([]));
    expect(client.calls.map((c) => [c.url, (c.data as { name: string }).name])).toEqual([
      ['/student/update/s1', 'first'], // the attempt that found the server gone
      ['/student/update/s2', 'other'],
      ['/student/update/s1', 'first'],
      ['/student/update/s1', 'second'],
    ]);
  });

  it('writes of one order scope wait behind each other whatever record they name', async () => {
    // Activating one term ends another's active state: the later choice must reach the server last.
    let reachable = false;
    const client = fakeClient(() => (reachable ? 'ok' : networkError()));
    const activate = (id: string) =>
      meta(`/term/${id}?status=active`, { entityId: id, orderScope: 'active-period', payload: { status: 'active' } });
    await expect(queue.getState().run(activate('t1'), client)).resolves.toMatchObject({ pending: true });

    reachable = true;
    await expect(queue.getState().run(activate('t2'), client)).resolves.toMatchObject({ pending: true });
    await vi.waitFor(() => expect(queue.getState().mutations).toEqual([]));
    expect(client.calls.map((c) => c.url)).toEqual([
      '/term/t1?status=active', // the attempt that found the server gone
      '/term/t1?status=active',
      '/term/t2?status=active',
    ]);
  });

  it('entries dropped during a replay (sign-out) are not sent', async () => {
    seed('/a', '/b');
    const client = fakeClient(() => {
      queue.getState().clearQueue();
      return 'ok';
    });
    await queue.getState().processQueue(client);
    expect(client.calls.map((c) => c.url)).toEqual(['/a']);
    expect(queue.getState().mutations).toEqual([]);
  });

  it('an empty queue does nothing', async () => {
    await expect(queue.getState().processQueue(fakeClient(() => 'ok'))).resolves.toEqual({ success: 0, failed: 0 });
    expect(queue.getState().lastSyncResult).toBeNull();
  });
});

describe('a restart', () => {
  it('keeps the queued writes in order; entries left SYNCING are sent again', async () => {
    seed('/a', '/b', '/c');
    // The program closed in the middle of a replay of /a.
    queue.setState((s) => ({
      mutations: s.mutations.map((m, i) => (i === 0 ? { ...m, status: 'SYNCING' as const } : m)),
    }));
    const before = queue.getState().mutations;

    const restarted = await restart();
    expect(restarted.getState().mutations).toEqual(before);
    expect(restarted.getState()).toMatchObject({ isSyncing: false, lastSyncResult: null });
    expect(restarted.getState().getPendingCount()).toBe(3);

    const client = fakeClient(() => 'ok');
    await restarted.getState().processQueue(client);
    expect(client.calls.map((c) => [c.url, c.headers?.['Idempotency-Key']])).toEqual(
      before.map((m) => [m.path, m.localId]),
    );
  });

  it('a damaged saved Web Storage queue, a list that is not one: nothing is taken', async () => {
    localStorage.setItem(MUTATION_QUEUE_KEY, JSON.stringify({ state: { mutations: 'oops' }, version: 0 }));
    expect((await restart()).getState().mutations).toEqual([]);
  });
});

describe('a saved queue read back', () => {
  // Each of these would be replayed with the signed-in staff member's token: to another server,
  // outside the API, with a header of its own, or (one the client cannot even send) at the head of
  // every replay, which stops there.
  const bad: Array<[string, Record<string, unknown>, string]> = [
    ['no method', { method: undefined }, 'it has no method'],
    ['a read', { method: 'GET' }, 'its method "GET" is not POST, PUT, PATCH or DELETE'],
    ['another server', { path: 'https://elsewhere.example/steal' }, 'its path is not a path under the API'],
    ['a protocol-relative path', { path: '//elsewhere.example/x' }, 'its path is not a path under the API'],
    ['climbing out of the API', { path: '/student/../../admin' }, 'its path is not a path under the API'],
    ['an escaped climb', { path: '/%2e%2e/admin' }, 'its path is not a path under the API'],
    ['a line break in the path', { path: '/student\r\nX: 1' }, 'its path is not a path under the API'],
    ['a key with a line break', { idempotencyKey: 'k\r\nAuthorization: x' }, 'its idempotencyKey is not a key text'],
    ['a localId that is no text', { localId: 7 }, 'its localId is not a key text'],
    ['an unknown status', { status: 'DONE' }, 'its status is not a queue status'],
    ['an entity that is no text', { entityId: { $ne: '' } }, 'its entityId is not a text'],
  ];
  const good = (n: number, extra: Record<string, unknown> = {}) =>
    saved({ localId: `offline-mut-${n}-good${n}`, path: `/student/update/${n}?status=active`, ...extra });
  // Fields the queue does not know (a base version, a later field) pass as they are.
  const keep = [good(1), good(2, { base: { version: 'v1', fields: { firstName: 'A' } }, laterField: [1] }), good(3)];
  const badEntries = bad.map(([, over], i) => ({ ...saved({ localId: `offline-mut-9-bad${i}` }), ...over }));
  const reasons = () =>
    (JSON.parse(localStorage.getItem(SET_ASIDE_KEY) ?? '[]') as Array<{ reason: string }>).map((e) => e.reason);

  it('from Web Storage of an earlier version: bad entries are set aside with a warning, the rest replays in order', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const entries = [keep[0], ...badEntries, keep[1], null, keep[2]];
    localStorage.setItem(MUTATION_QUEUE_KEY, JSON.stringify({ state: { mutations: entries }, version: 0 }));

    const q = await restart();
    expect(q.getState().mutations).toEqual(keep);
    expect(reasons()).toEqual([...bad.map(([, , reason]) => reason), 'it is not a record']);
    expect(warn).toHaveBeenCalledWith(
      '[mutationQueue] A saved write was set aside and will not be sent: its path is not a path under the API',
      expect.objectContaining({ path: 'https://elsewhere.example/steal' }),
    );
    const client = fakeClient(() => 'ok');
    await q.getState().processQueue(client);
    expect(client.calls.map((c) => c.url)).toEqual(keep.map((m) => m.path));
    // Set aside once: the next start finds nothing more to set aside.
    await restart();
    expect(reasons()).toHaveLength(bad.length + 1);
  });

  it('from the database: bad entries, such as bodies JSON cannot hold, are set aside and removed from it', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const stored = [
      keep[0],
      { ...keep[0], localId: 'offline-mut-8-date0', payload: { when: new Date(0) } },
      badEntries[1],
      keep[1],
      { ...keep[0], localId: 'offline-mut-8-inf00', payload: { n: Infinity } },
      keep[2],
    ];
    await new Promise<void>((resolve, reject) => {
      const open = idb.open(QUEUE_DB_NAME);
      open.onsuccess = () => {
        const tx = open.result.transaction(QUEUE_STORE_NAME, 'readwrite');
        stored.forEach((m, i) => tx.objectStore(QUEUE_STORE_NAME).put(m, i + 1));
        tx.oncomplete = () => {
          open.result.close();
          resolve();
        };
        tx.onerror = () => reject(tx.error);
      };
    });
    const q = await restart();
    expect(q.getState().mutations).toEqual(keep);
    expect(reasons()).toEqual([
      'its body is not a JSON value',
      'its method "GET" is not POST, PUT, PATCH or DELETE',
      'its body is not a JSON value',
    ]);
    expect(await readDatabase(idb)).toEqual(keep);
  });
});

describe('a write that cannot be kept', () => {
  const unreachable = () => answering(() => networkError());

  it.each([
    [
      'the database refuses it (full)',
      () => {
        vi.spyOn(IDBDatabase.prototype, 'transaction').mockImplementation(() => {
          throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
        });
        return queue;
      },
    ],
    [
      'Web Storage is full and there is no database',
      async () => {
        const q = createMutationQueue({ indexedDB: null });
        await q.getState().hydrate();
        vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
          throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
        });
        return q;
      },
    ],
  ])('%s: the caller is told it was not kept, and the queue does not hold it', async (_name, prepare) => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const q = await prepare();
    const outcome = q.getState().run(meta('/student/create'), unreachable());
    await expect(outcome).rejects.toBeInstanceOf(WriteNotKeptError);
    await expect(outcome).rejects.toThrow(WRITE_NOT_KEPT_TEXT);
    expect(q.getState().mutations).toEqual([]);
    expect(q.getState().getPendingCount()).toBe(0);
  });
});

/** What the queue's database holds, in key order. */
function readDatabase(factory: IDBFactory): Promise<QueuedMutation[]> {
  return new Promise((resolve, reject) => {
    const open = factory.open(QUEUE_DB_NAME);
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result;
      if (!db.objectStoreNames.contains(QUEUE_STORE_NAME)) {
        db.close();
        resolve([]);
        return;
      }
      const all = db.transaction(QUEUE_STORE_NAME, 'readonly').objectStore(QUEUE_STORE_NAME).getAll();
      all.onerror = () => reject(all.error);
      all.onsuccess = () => {
        db.close();
        resolve(all.result as QueuedMutation[]);
      };
    };
  });
}

const saved = (m: Partial<QueuedMutation> & { localId: string }): QueuedMutation => ({
  feature: 'students',
  operation: 'CREATE',
  method: 'POST',
  path: '/student/create',
  createdAt: '2026-01-01T00:00:00.000Z',
  status: 'PENDING',
  ...m,
});

describe('kept on disk', () => {
  it('run reports a write pending only once its strictly durable transaction has completed', async () => {
    const writes: Array<{ options: unknown; complete: boolean }> = [];
    const db = await new Promise<IDBDatabase>((resolve) => {
      const r = idb.open(QUEUE_DB_NAME);
      r.onsuccess = () => resolve(r.result);
    });
    const prototype = Object.getPrototypeOf(db) as IDBDatabase;
    db.close();
    // Called below with the database it belongs to as `this`.
    // eslint-disable-next-line @typescript-eslint/unbound-method
    const original = prototype.transaction;
    vi.spyOn(prototype, 'transaction').mockImplementation(function (
      this: IDBDatabase,
      ...args: Parameters<IDBDatabase['transaction']>
    ) {
      const tx = original.apply(this, args);
      if (args[1] === 'readwrite') {
        const seen = { options: args[2], complete: false };
        writes.push(seen);
        tx.addEventListener('complete', () => (seen.complete = true));
      }
      return tx;
    });

    const result = await queue.getState().run(
      meta('/student/create'),
      answering(() => networkError()),
    );
    expect(result.pending).toBe(true);
    expect(writes.length).toBeGreaterThan(0);
    expect(writes).toEqual(writes.map(() => ({ options: { durability: 'strict' }, complete: true })));
    expect(await readDatabase(idb)).toEqual(queue.getState().mutations);
  });

  it('every change reaches the disk in order: status changes, removals, retries and clearQueue survive a restart', async () => {
    seed('/a', '/b', '/c');
    await queue
      .getState()
      .processQueue(fakeClient((r) => (r.url === '/b' ? refusal(409, { message: 'taken' }) : 'ok')));
    seed('/d');
    const expected = queue.getState().mutations;
    expect(expected.map((m) => [m.path, m.status])).toEqual([
      ['/b', 'FAILED'],
      ['/d', 'PENDING'],
    ]);
    expect((await restart()).getState().mutations).toEqual(expected);

    queue.getState().retryMutation(expected[0].localId);
    expect((await restart()).getState().mutations).toEqual(queue.getState().mutations);

    queue.getState().clearQueue();
    seed('/e');
    expect((await restart()).getState().mutations.map((m) => m.path)).toEqual(['/e']);
    // The database, not Web Storage, holds the queue.
    expect(localStorage.getItem(MUTATION_QUEUE_KEY)).toBeNull();
  });

  it('a queue saved in Web Storage by an earlier version is moved into the database, after what it already holds', async () => {
    await queue.getState().run(
      meta('/in-db'),
      answering(() => networkError()),
    );
    const [first] = queue.getState().mutations;
    const old = [
      saved({ localId: 'offline-mut-2-bbbbb', path: '/old-1' }),
      saved({ localId: first.localId, path: '/in-db' }),
      saved({ localId: 'offline-mut-3-ccccc', path: '/old-2', status: 'FAILED', errorMessage: 'taken' }),
    ];
    localStorage.setItem(MUTATION_QUEUE_KEY, JSON.stringify({ state: { mutations: old }, version: 0 }));

    const moved = await restart();
    expect(moved.getState().mutations.map((m) => m.path)).toEqual(['/in-db', '/old-1', '/old-2']);
    expect(moved.getState().mutations[2]).toEqual(old[2]);
    expect(localStorage.getItem(MUTATION_QUEUE_KEY)).toBeNull();
    expect(await readDatabase(idb)).toEqual(moved.getState().mutations);
    // The moved entries replay as they were saved, under their own keys.
    moved.getState().retryMutation(old[2].localId);
    const client = fakeClient(() => 'ok');
    await moved.getState().processQueue(client);
    expect(client.calls.map((c) => c.headers?.['Idempotency-Key'])).toEqual([
      first.localId,
      old[0].localId,
      old[2].localId,
    ]);
  });

  it('a saved Web Storage queue of another version is not taken, with the migration error', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    localStorage.setItem(
      MUTATION_QUEUE_KEY,
      JSON.stringify({ state: { mutations: [saved({ localId: 'x' })] }, version: 1 }),
    );
    expect((await restart()).getState().mutations).toEqual([]);
    expect(error).toHaveBeenCalledWith(
      "State loaded from storage couldn't be migrated since no migrate function was provided",
    );
  });

  it.each([
    ['no database facility', () => null, false],
    [
      'a database that cannot be opened',
      () =>
        ({
          open() {
            throw new DOMException('denied', 'SecurityError');
          },
        }) as unknown as IDBFactory,
      true,
    ],
  ])('%s: the queue lives in Web Storage, in the saved format, across restarts', async (_name, factory, warns) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const open = async () => {
      const q = createMutationQueue({ indexedDB: factory() });
      await q.getState().hydrate();
      return q;
    };
    const q = await open();
    await q.getState().run(
      meta('/a'),
      answering(() => networkError()),
    );
    const item = JSON.parse(localStorage.getItem(MUTATION_QUEUE_KEY)!);
    expect(item).toEqual({ state: { mutations: q.getState().mutations }, version: 0 });
    expect((await open()).getState().mutations).toEqual(q.getState().mutations);
    expect(warn).toHaveBeenCalledTimes(warns ? 2 : 0);
  });
  it('a database that never answers: start-up goes on after the limit, with the queue in Web Storage', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const stuck = { open: () => ({}) as IDBOpenDBRequest } as unknown as IDBFactory;
    const q = createMutationQueue({ indexedDB: stuck, openLimitMs: 30 });
    await q.getState().hydrate();
    expect(warn).toHaveBeenCalledWith(
      '[mutationQueue] IndexedDB did not answer within 30 ms, keeping the queue in Web Storage',
    );
    await expect(
      q.getState().run(
        meta('/a'),
        answering(() => networkError()),
      ),
    ).resolves.toMatchObject({ pending: true });
    expect(JSON.parse(localStorage.getItem(MUTATION_QUEUE_KEY)!).state.mutations).toEqual(q.getState().mutations);

    // The next start, with a database that answers, moves the write in.
    const next = await restart();
    expect(next.getState().mutations).toEqual(q.getState().mutations);
    expect(await readDatabase(idb)).toEqual(q.getState().mutations);
  });
});

describe('the default database', () => {
  afterEach(
    () =>
      new Promise<void>((resolve) => {
        const req = indexedDB.deleteDatabase(QUEUE_DB_NAME);
        req.onsuccess = req.onerror = () => resolve();
      }),
  );

  it('a start-up loads the queue from the read begun ahead of it, and only the first start-up takes that read', async () => {
    const first = createMutationQueue();
    await first.getState().hydrate();
    first.getState().addMutation(meta('/a'));
    first.getState().addMutation(meta('/b'));
    await vi.waitFor(async () => expect(await readDatabase(indexedDB)).toHaveLength(2));

    const open = vi.spyOn(indexedDB, 'open');
    beginReadingQueue();
    expect(open).toHaveBeenCalledTimes(1);
    const restarted = createMutationQueue();
    await restarted.getState().hydrate();
    expect(open).toHaveBeenCalledTimes(1);
    expect(restarted.getState().mutations.map((m) => m.path)).toEqual(['/a', '/b']);
    // Its writes go to the database that read opened.
    restarted.getState().removeMutation(restarted.getState().mutations[0].localId);
    await vi.waitFor(async () => expect((await readDatabase(indexedDB)).map((m) => m.path)).toEqual(['/b']));

    open.mockClear();
    const again = createMutationQueue();
    await again.getState().hydrate();
    expect(open).toHaveBeenCalledTimes(1);
    expect(again.getState().mutations.map((m) => m.path)).toEqual(['/b']);
  });
});

describe('bookkeeping', () => {
  it('getPendingCount counts PENDING and SYNCING, never FAILED, optionally of one feature', () => {
    const mk = (feature: QueuedMutation['feature'], status: QueuedMutation['status'], i: number): QueuedMutation => ({
      localId: `offline-mut-1-0000${i}`,
      feature,
      operation: 'CREATE',
      method: 'POST',
      path: `/p${i}`,
      createdAt: '2026-01-01T00:00:00.000Z',
      status,
    });
    queue.setState({
      mutations: [
        mk('fees', 'PENDING', 1),
        mk('fees', 'SYNCING', 2),
        mk('fees', 'FAILED', 3),
        mk('students', 'PENDING', 4),
      ],
    });
    expect(queue.getState().getPendingCount()).toBe(3);
    expect(queue.getState().getPendingCount('fees')).toBe(2);
    expect(queue.getState().getPendingCount('students')).toBe(1);
    expect(queue.getState().getPendingCount('results')).toBe(0);
  });

  it('addMutation returns the new localId; removeMutation and clearQueue drop entries', () => {
    const [a, b] = seed('/a', '/b');
    expect(a).toMatch(LOCAL_ID);
    queue.getState().removeMutation(a);
    expect(queue.getState().mutations.map((m) => m.localId)).toEqual([b]);
    queue.getState().clearQueue();
    expect(queue.getState().mutations).toEqual([]);
  });

  it('localIds are "offline-mut-" + ms + 5 base-36 characters', () => {
    expect(newLocalId(1767225600000)).toMatch(/^offline-mut-1767225600000-[0-9a-z]{5}$/);
  });
});

describe('through the API client', () => {
  let route: Route;
  let sent: SentRequest[];
  beforeEach(() => {
    route = () => unreachable();
    sent = installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, (r) => route(r));
    authStore.setState({ accessToken: 'access-1', refreshToken: 'refresh-1' });
    schoolStore.setState({ isOfflineMode: false });
  });
  afterEach(() => removeFakeHost());

  it('the first attempt and the replay carry the same Idempotency-Key', async () => {
    const body = { firstName: 'Ada', surname: 'Obi' };
    const result = await queue.getState().run(meta('/student/create', { payload: body }), apiClient);
    expect(result.pending).toBe(true);
    expect(schoolStore.getState().isOfflineMode).toBe(true);

    route = () => ({ status: 201, body: { data: { _id: 's1' } } });
    await expect(queue.getState().processQueue(apiClient)).resolves.toEqual({ success: 1, failed: 0 });

    const [first, replay] = sent;
    const key = (result as { localId: string }).localId;
    expect(first.headers['idempotency-key']).toBe(key);
    expect(replay.headers['idempotency-key']).toBe(key);
    expect([first.method, first.path, first.body]).toEqual([replay.method, replay.path, replay.body]);
    expect(replay.headers.authorization).toBe('Bearer access-1');
    expect(schoolStore.getState().isOfflineMode).toBe(false);
    expect(queue.getState().mutations).toEqual([]);
  });

  it('an unreachable POST is queued, a refused one reaches the screen', async () => {
    const write = meta('/class', { payload: { name: 'JSS 1' } });
    await expect(queue.getState().run(write, apiClient)).resolves.toMatchObject({ pending: true });
    route = () => ({ status: 400, body: { message: 'Name taken' } });
    await expect(queue.getState().run(write, apiClient)).rejects.toMatchObject({ response: { status: 400 } });
    expect(queue.getState().mutations).toHaveLength(1);
  });

  it('a replay whose 401 is cured by a token refresh goes on', async () => {
    seed('/a', '/b');
    route = (r) => {
      if (r.path === '/staff/refresh-access-token') return { status: 200, body: { token: 'access-2' } };
      return r.headers.authorization === 'Bearer access-2' ? { status: 200, body: {} } : { status: 401 };
    };
    await expect(queue.getState().processQueue(apiClient)).resolves.toEqual({ success: 2, failed: 0 });
  });
});

describe('whose writes', () => {
  it('stamps new writes with the signed-in staff member; a sign-in keeps its own and drops another’s', async () => {
    queue.getState().addMutation(meta('/before-anyone')); // queued before a claim: no owner yet
    queue.getState().claimQueue('ada');
    queue.getState().addMutation(meta('/ada-1'));
    expect(queue.getState().mutations.map((m) => [m.path, m.owner])).toEqual([
      ['/before-anyone', 'ada'],
      ['/ada-1', 'ada'],
    ]);

    // Saved with their owner, so a restart still knows whose they are.
    const restarted = await restart();
    restarted.getState().claimQueue('ada');
    expect(restarted.getState().mutations.map((m) => m.path)).toEqual(['/before-anyone', '/ada-1']);

    // A claim made before the saved queue is loaded holds for what the load finds.
    const early = createMutationQueue({ indexedDB: idb });
    early.getState().claimQueue('bola');
    await early.getState().hydrate();
    expect(early.getState().mutations).toEqual([]);
    expect((await restart()).getState().mutations).toEqual([]);
  });
});

describe('replayed answers carrying sign-in details', () => {
  beforeEach(() => replayedAnswers.getState().keepOnlyOwner(null));

  it('keeps the answers that hold new temporary passwords, with what was sent, until dismissed', async () => {
    seed('/student/create', '/student/update/s1', '/student/bulk-create');
    const answers: Record<string, unknown> = {
      '/student/create': { temporaryPassword: 'Kx7', student: { firstName: 'Ada' } },
      '/student/update/s1': { message: 'Updated' },
      '/student/bulk-create': { credentials: [{ registrationNumber: 'R1', temporaryPassword: '' }] },
    };
    const client = {
      async request(record: ApiRequest) {
        return { data: answers[record.url], status: 200, statusText: 'OK', headers: {}, config };
      },
    };
    await queue.getState().processQueue(client);
    const kept = replayedAnswers.getState().answers;
    // The edit's answer and a credentials list with no password are not kept.
    expect(kept.map((a) => [a.path, a.payload])).toEqual([['/student/create', { path: '/student/create' }]]);
    expect(kept[0].body).toEqual(answers['/student/create']);

    replayedAnswers.getState().dismiss(kept[0].localId);
    expect(replayedAnswers.getState().answers).toEqual([]);
  });

  it("another staff member's sign-in and every sign-out drop them: nobody else sees the passwords", async () => {
    queue.getState().claimQueue('staff-1');
    seed('/student/create');
    await queue.getState().processQueue(answering(() => ({ temporaryPassword: 'p' })));
    expect(replayedAnswers.getState().answers).toHaveLength(1);
    queue.getState().claimQueue('staff-1');
    expect(replayedAnswers.getState().answers).toHaveLength(1);
    queue.getState().claimQueue('staff-2');
    expect(replayedAnswers.getState().answers).toEqual([]);

    seed('/student/create');
    await queue.getState().processQueue(answering(() => ({ temporaryPassword: 'q' })));
    queue.getState().clearQueue();
    expect(replayedAnswers.getState().answers).toEqual([]);
  });
});
