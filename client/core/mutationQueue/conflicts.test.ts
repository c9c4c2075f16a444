// Conflict-safe writes: the field-by-field merge after a 412, and the queue's handling of it
// against a small server that keeps versions the way the sandbox does.
import { AxiosError, AxiosHeaders, type InternalAxiosRequestConfig } from 'axios';
import { IDBFactory } from 'fake-indexeddb';
import { beforeEach, describe, expect, it } from 'vitest';
import type { ApiRequest } from '../apiClient';
import { baseFromRecord, keepServers, mergeStale, rebaseFollower, type WriteBase } from './conflicts';
import { createMutationQueue, type MutationMeta } from './index';

const student = {
  _id: 's1',
  updatedAt: 'v1',
  firstName: 'Adaeze',
  middleName: '',
  lastName: 'Okonkwo',
  gender: 'female',
  status: 'active',
  class: { _id: 'c-jss2b', code: 'JSS2', subclass: 'B' },
  nextOfKin: { fullName: 'Mrs. Ngozi Okonkwo', phoneNumber: '0803' },
};
const AT = { nextOfKinFullname: 'nextOfKin.fullName', nextOfKinPhoneNumber: 'nextOfKin.phoneNumber' };
const form = {
  firstName: 'Adaeze',
  middleName: '',
  lastName: 'Okonkwo',
  gender: 'female',
  class: 'c-jss2b',
  nextOfKinFullname: 'Mrs. Ngozi Okonkwo',
  nextOfKinPhoneNumber: '0803',
};
const editOf = (change: Record<string, unknown>) => {
  const payload = { ...form, ...change };
  return { path: '/student/update/s1', payload, base: baseFromRecord(student, Object.keys(payload), { at: AT })! };
};
const now = (change: Record<string, unknown>) => ({ ...student, ...change, updatedAt: 'v2' });

describe('mergeStale, one record', () => {
  it.each([
    [
      'a colleague changed another field: both changes kept',
      { lastName: 'Okafor' },
      now({ firstName: 'Ada' }),
      { firstName: 'Ada', lastName: 'Okafor' },
      [],
    ],
    [
      'the same field to the same value',
      { lastName: 'Okafor' },
      now({ lastName: 'Okafor' }),
      { lastName: 'Okafor' },
      [],
    ],
    [
      'a reference expanded into a record on the server compares as its id',
      { lastName: 'Okafor' },
      now({ class: { _id: 'c-jss3a', code: 'JSS3', subclass: 'A' } }),
      { class: 'c-jss3a', lastName: 'Okafor' },
      [],
    ],
    [
      'a nested field changed by the colleague',
      { firstName: 'Ada' },
      now({ nextOfKin: { fullName: 'Mr. Emeka Okonkwo', phoneNumber: '0803' } }),
      { firstName: 'Ada', nextOfKinFullname: 'Mr. Emeka Okonkwo' },
      [],
    ],
    [
      'the same field to different values: a clash, the rest merged',
      { lastName: 'Okafor', gender: 'male' },
      now({ lastName: 'Eze', firstName: 'Ada' }),
      { lastName: 'Okafor', firstName: 'Ada', gender: 'male' },
      [{ field: 'lastName', yours: 'Okafor', server: 'Eze' }],
    ],
  ])('%s', (_, change, server, sent, clashes) => {
    const merged = mergeStale(editOf(change), server, 'v2');
    expect(merged.payload).toEqual({ ...form, ...sent });
    expect(merged.clashes).toEqual(clashes.map((c) => expect.objectContaining(c)));
    expect(merged.base.version).toBe('v2');
    // The new base is the server's record: a second 412 is weighed against what was seen now.
    expect(merged.base.fields!.firstName.value).toBe(server.firstName);
  });

  it('weighs a status carried in the path, and ignores fields the server does not show', () => {
    const write = {
      path: '/student/deactivate/s1?status=inactive',
      base: baseFromRecord(student, ['status', 'missing'])!,
    };
    expect(mergeStale(write, now({ firstName: 'Ada' }), 'v2')).toMatchObject({
      path: '/student/deactivate/s1?status=inactive',
      clashes: [],
    });
    expect(mergeStale(write, now({ status: 'graduated' }), 'v2').clashes).toEqual([
      expect.objectContaining({ field: 'status', yours: 'inactive', server: 'graduated' }),
    ]);
  });

  it("sends a choice named in the path to the server's record when the merge takes the server's value", () => {
    const setMain = (shownMain: string) => ({
      path: '/branches/b2/set-main',
      payload: { mainBranch: { _id: 'b2', name: 'East' } },
      base: { version: 'v1', fields: { mainBranch: { value: shownMain, inPath: true } } },
    });
    // b2 was already made main by an earlier write of the user's, and a colleague then chose b3:
    // this write is no change of the user's any more, and must not make b2 main again.
    expect(mergeStale(setMain('b2'), { _id: 'b2', mainBranch: { _id: 'b3', name: 'West' } }, 'v2')).toMatchObject({
      path: '/branches/b3/set-main',
      payload: { mainBranch: 'b3' },
      clashes: [],
    });
    // Still the user's change: sent as made while the server holds what they saw, else a clash.
    expect(mergeStale(setMain('b1'), { _id: 'b2', mainBranch: { _id: 'b1' } }, 'v2').path).toBe(
      '/branches/b2/set-main',
    );
    expect(mergeStale(setMain('b1'), { _id: 'b2', mainBranch: { _id: 'b3' } }, 'v2')).toMatchObject({
      path: '/branches/b2/set-main',
      clashes: [expect.objectContaining({ field: 'mainBranch' })],
    });
  });

  it('gives no base for a record without a version (sent without a precondition)', () => {
    expect(baseFromRecord({ _id: 'x', name: 'a' }, ['name'])).toBeUndefined();
  });

  it('bases an edit of a record never changed since it was made on its creation time', () => {
    // As the server versions it: the first edit of such a record, made on an old copy, must meet
    // a colleague's newer change as a 412, not be applied over it.
    const made = { _id: 'x', name: 'a', createdAt: '2025-01-01T00:00:00.000Z' };
    expect(baseFromRecord(made, ['name'])?.version).toBe('2025-01-01T00:00:00.000Z');
    expect(baseFromRecord({ ...made, updatedAt: '2025-02-01T00:00:00.000Z' }, ['name'])?.version).toBe(
      '2025-02-01T00:00:00.000Z',
    );
  });
});

describe('mergeStale, a sheet', () => {
  const base: WriteBase = {
    version: 'v1',
    rows: {
      list: 'assignments',
      key: 'registrationNumber',
      at: 'assignments',
      keyAt: 'studentId.registrationNumber',
      labels: { exam: 'Exam' },
      rows: { R1: { firstCA: 10, exam: 40 }, R2: { firstCA: 12, exam: 30 } },
    },
  };
  const sheet = (rows: Array<[string, number, number]>) => ({
    version: 'v2',
    assignments: rows.map(([reg, firstCA, exam]) => ({ studentId: { registrationNumber: reg }, firstCA, exam })),
  });
  const mine = (rows: Array<[string, number, number]>) => ({
    assignments: rows.map(([registrationNumber, firstCA, exam]) => ({
      registrationNumber,
      term: 'First Term',
      firstCA,
      exam,
    })),
  });

  it("takes a colleague's cells of other rows and holds the one cell typed on both sides", () => {
    const write = {
      path: '/result/add-assignment/a1',
      payload: mine([
        ['R1', 15, 40],
        ['R2', 12, 30],
      ]),
      base,
    };
    const merged = mergeStale(
      write,
      sheet([
        ['R1', 10, 40],
        ['R2', 12, 55],
      ]),
      'v2',
    );
    expect(merged.clashes).toEqual([]);
    expect(merged.payload).toEqual(
      mine([
        ['R1', 15, 40],
        ['R2', 12, 55],
      ]),
    );

    const clashing = mergeStale(
      write,
      sheet([
        ['R1', 18, 41],
        ['R2', 12, 30],
      ]),
      'v2',
    );
    expect(clashing.clashes).toEqual([{ field: 'firstCA', label: 'firstCA', row: 'R1', yours: 15, server: 18 }]);
    expect(clashing.payload).toEqual(
      mine([
        ['R1', 15, 41],
        ['R2', 12, 30],
      ]),
    );
    // Keeping the server's cell leaves nothing of the user's: the entry goes.
    expect(keepServers(clashing, { version: 'v2', clashes: clashing.clashes })).toBeNull();
  });
});

describe('mergeStale, a whole list (rows only added and removed)', () => {
  type Row = [id: string, day: string, subject: string];
  const period = ([_id, dayOfWeek, subject]: Row) => ({ _id, dayOfWeek, subject });
  const base: WriteBase = {
    version: 'v1',
    rows: {
      list: 'timeSlots',
      key: '_id',
      whole: true,
      names: { b: 'Tuesday Mathematics' },
      rows: { a: { dayOfWeek: 'Monday', subject: 'maths' }, b: { dayOfWeek: 'Tuesday', subject: 'maths' } },
    },
  };
  const week = (rows: Row[]) => ({ timeSlots: rows.map(period) });
  // The user removed b and added n.
  const write = {
    path: '/timetable/manage',
    payload: week([
      ['a', 'Monday', 'maths'],
      ['n', 'Friday', 'art'],
    ]),
    base,
  };
  const ids = (payload: unknown) => (payload as { timeSlots: Array<{ _id: string }> }).timeSlots.map((r) => r._id);

  it.each<[string, Row[], string[]]>([
    [
      "a colleague added a row: kept beside the user's",
      [
        ['a', 'Monday', 'maths'],
        ['b', 'Tuesday', 'maths'],
        ['c', 'Wednesday', 'english'],
      ],
      ['a', 'n', 'c'],
    ],
    ['a colleague removed a row the user left alone: it stays removed', [['b', 'Tuesday', 'maths']], ['n']],
    [
      "an earlier save of the user's already put their row there: sent once",
      [
        ['a', 'Monday', 'maths'],
        ['n', 'Friday', 'art'],
      ],
      ['a', 'n'],
    ],
  ])('%s', (_, server, expected) => {
    const merged = mergeStale(write, week(server), 'v2');
    expect(merged.clashes).toEqual([]);
    expect(ids(merged.payload)).toEqual(expected);
    // The next merge starts from the server's rows, so a row kept here is no new row of the user's.
    for (const id of expected.filter((i) => i !== 'n')) expect(merged.base.rows?.rows[id]).toBeDefined();
  });

  it("a later save of the same old copy: the rows an earlier save of the user's added or removed are the user's own", () => {
    // Both saves were made offline on v1: the first added n, the second (on the week as shown) removed it again.
    const first = write;
    const second = { ...write, payload: week([['a', 'Monday', 'maths']]) };
    const rebased = rebaseFollower(first, second);
    expect(Object.keys(rebased?.rows?.rows ?? {}).sort()).toEqual(['a', 'n']);
    const onServer = week([
      ['a', 'Monday', 'maths'],
      ['n', 'Friday', 'art'],
    ]);
    const merged = mergeStale({ ...second, base: rebased! }, onServer, 'v2');
    expect(merged.clashes).toEqual([]);
    expect(ids(merged.payload)).toEqual(['a']);
    // Without the rebase the first save's row would pass for a colleague's and come back.
    expect(ids(mergeStale(second, onServer, 'v2').payload)).toEqual(['a', 'n']);
  });

  // Two saves made offline on v1 (the second on the week showing the first). The first met a 412
  // and was sent merged with the server's week; the second is rebased on it, then merged in turn.
  it.each<[string, Row[], Row[], Row[], string[]]>([
    [
      "a colleague's row the first save kept only because the server had it: the second never saw it, so it stays",
      [
        ['a', 'Monday', 'maths'],
        ['b', 'Tuesday', 'maths'],
        ['c', 'Wednesday', 'english'],
      ],
      // The second save removes a.
      [['n', 'Friday', 'art']],
      [
        ['n', 'Friday', 'art'],
        ['c', 'Wednesday', 'english'],
      ],
      ['n', 'c'],
    ],
    [
      "the first save's own row already on the server (an answer lost): still the user's, so removing it next stands",
      [
        ['a', 'Monday', 'maths'],
        ['b', 'Tuesday', 'maths'],
        ['n', 'Friday', 'art'],
      ],
      // The second save removes n again.
      [['a', 'Monday', 'maths']],
      [['a', 'Monday', 'maths']],
      ['a'],
    ],
  ])('a rebase on a merged save: %s', (_, firstMetServer, second, serverAfter, expected) => {
    const first = mergeStale(write, week(firstMetServer), 'v2');
    expect(first.clashes).toEqual([]);
    const later = { ...write, payload: week(second) };
    const rebased = rebaseFollower(first, later) ?? later.base;
    const merged = mergeStale({ ...later, base: rebased }, week(serverAfter), 'v3');
    expect(merged.clashes).toEqual([]);
    expect(ids(merged.payload)).toEqual(expected);
  });

  it("a row the user removed that a colleague changed is a clash; keeping the server's puts it back", () => {
    const merged = mergeStale(
      write,
      week([
        ['a', 'Monday', 'maths'],
        ['b', 'Tuesday', 'physics'],
      ]),
      'v2',
    );
    expect(merged.clashes).toEqual([
      expect.objectContaining({
        row: 'b',
        rowName: 'Tuesday Mathematics',
        field: 'subject',
        yours: null,
        server: 'physics',
      }),
    ]);
    expect(ids(merged.payload)).toEqual(['a', 'n']);
    const rest = keepServers(merged, { version: 'v2', clashes: merged.clashes });
    expect(ids(rest?.payload)).toEqual(['a', 'n', 'b']);
    // Nothing left of the user's but the removal, and they kept the server's row: the entry goes.
    const removalOnly = { ...write, payload: week([['a', 'Monday', 'maths']]) };
    const held = mergeStale(
      removalOnly,
      week([
        ['a', 'Monday', 'maths'],
        ['b', 'Tuesday', 'physics'],
      ]),
      'v2',
    );
    expect(keepServers(held, { version: 'v2', clashes: held.clashes })).toBeNull();
  });
});

describe('keepServers', () => {
  it("keeps the user's other changes and sends them", () => {
    const merged = mergeStale(editOf({ lastName: 'Okafor', gender: 'male' }), now({ lastName: 'Eze' }), 'v2');
    const rest = keepServers(merged, { version: 'v2', clashes: merged.clashes });
    expect(rest?.payload).toEqual({ ...form, lastName: 'Eze', gender: 'male' });
  });
});

// ---- the queue against a server that keeps versions --------------------------------------------

const config = { headers: new AxiosHeaders() } as InternalAxiosRequestConfig;
const answer = (status: number, data: unknown) =>
  new AxiosError(
    `status ${status}`,
    'ERR_BAD_REQUEST',
    config,
    {},
    { status, statusText: '', data, headers: {}, config },
  );

/** One student record with versions, If-Match checked (or ignored), reachable or not. */
function versionedServer() {
  let record: Record<string, unknown> = { ...student };
  let n = 1;
  const server = {
    reachable: true,
    honoursIfMatch: true,
    calls: [] as ApiRequest[],
    get record() {
      return record;
    },
    /** A colleague's change, made online. */
    edit(change: Record<string, unknown>) {
      record = { ...record, ...change, updatedAt: `v${++n}` };
    },
    async request(req: ApiRequest) {
      server.calls.push(req);
      if (!server.reachable) throw new AxiosError('Network Error', 'ERR_NETWORK', config);
      const asked = (req.headers as Record<string, string> | undefined)?.['If-Match'];
      if (server.honoursIfMatch && asked && asked !== `"${String(record.updatedAt)}"`)
        throw answer(412, { message: 'changed', version: record.updatedAt, data: record });
      const [bare, query] = req.url.split('?');
      if (bare.startsWith('/student/deactivate/')) server.edit({ status: new URLSearchParams(query).get('status') });
      else {
        const body = req.data as Record<string, unknown>;
        const { nextOfKinFullname, nextOfKinPhoneNumber, class: cls, ...plain } = body;
        server.edit({
          ...plain,
          class: { _id: cls },
          nextOfKin: { fullName: nextOfKinFullname, phoneNumber: nextOfKinPhoneNumber },
        });
      }
      return { data: { data: record }, status: 200, statusText: 'OK', headers: {}, config };
    },
  };
  return server;
}

const editMeta = (change: Record<string, unknown>): MutationMeta => {
  const { path, payload, base } = editOf(change);
  return { feature: 'students', operation: 'UPDATE', method: 'PUT', path, payload, entityId: 's1', base };
};

describe('the queue and stale writes', () => {
  let idb: IDBFactory;
  let server: ReturnType<typeof versionedServer>;
  const open = async () => {
    const q = createMutationQueue({ indexedDB: idb });
    await q.getState().hydrate();
    return q;
  };
  beforeEach(() => {
    localStorage.clear();
    idb = new IDBFactory();
    server = versionedServer();
  });

  it("an offline edit replayed after a colleague's change to another field: merged and sent at once", async () => {
    const q = await open();
    server.reachable = false;
    expect(await q.getState().run(editMeta({ lastName: 'Okafor' }), server)).toMatchObject({ pending: true });
    server.reachable = true;
    server.edit({ firstName: 'Ada', class: { _id: 'c-jss3a' } });
    // A restart between: the merge needs nothing but the stored entry.
    const again = await open();
    expect(await again.getState().processQueue(server)).toEqual({ success: 1, failed: 0 });
    expect(server.record).toMatchObject({ firstName: 'Ada', lastName: 'Okafor', class: { _id: 'c-jss3a' } });
    const [first, , merged] = server.calls;
    expect(first.headers).toMatchObject({ 'If-Match': '"v1"' });
    expect(merged.headers).toMatchObject({ 'If-Match': '"v2"' });
    // The refused request applied nothing; the merged one is a new request, under the same key with
    // its round number.
    expect(merged.headers!['Idempotency-Key']).toBe(`${String(server.calls[1].headers!['Idempotency-Key'])}.2`);
    expect(again.getState().mutations).toEqual([]);
  });

  it('a clash is held with both values, survives a restart, and resolves both ways', async () => {
    const q = await open();
    server.reachable = false;
    await q.getState().run(editMeta({ lastName: 'Okafor', gender: 'male' }), server);
    await q.getState().run(
      {
        ...editMeta({}),
        path: '/student/deactivate/s1?status=inactive',
        payload: undefined,
        base: baseFromRecord(student, ['status']),
      },
      server,
    );
    // The second write for the record started a replay of its own (which found no server).
    await expect.poll(() => q.getState().isSyncing).toBe(false);
    server.reachable = true;
    server.edit({ lastName: 'Eze', status: 'graduated' });
    expect(await q.getState().processQueue(server)).toEqual({ success: 0, failed: 2 });
    const [edit, status] = (await open()).getState().mutations;
    expect(edit).toMatchObject({
      status: 'FAILED',
      errorStatus: 412,
      clash: { version: 'v2', clashes: [{ field: 'lastName', yours: 'Okafor', server: 'Eze' }] },
    });
    expect(status.clash?.clashes).toEqual([
      expect.objectContaining({ field: 'status', yours: 'inactive', server: 'graduated' }),
    ]);
    expect(q.getState().getPendingCount()).toBe(0);

    // Apply mine on the edit: sent on the new version, the colleague's status kept.
    q.getState().applyMine(edit.localId);
    // Keep the server's on the status change: nothing of the user's is left, the entry goes.
    q.getState().keepServers(status.localId);
    expect(q.getState().mutations.map((m) => [m.status, m.clash])).toEqual([['PENDING', undefined]]);
    expect(await q.getState().processQueue(server)).toEqual({ success: 1, failed: 0 });
    expect(server.record).toMatchObject({ lastName: 'Okafor', gender: 'male', status: 'graduated' });
  });

  it("keep the server's sends the user's other changes of a held edit", async () => {
    const q = await open();
    server.edit({ lastName: 'Eze' });
    // Online, on a stale copy: the clash is held at once and the screen is told.
    expect(await q.getState().run(editMeta({ lastName: 'Okafor', gender: 'male' }), server)).toMatchObject({
      pending: true,
      conflict: true,
    });
    q.getState().keepServers(q.getState().mutations[0].localId);
    await q.getState().processQueue(server);
    expect(server.record).toMatchObject({ lastName: 'Eze', gender: 'male' });
    expect(q.getState().mutations).toEqual([]);
  });

  it.each([
    [
      'the same field twice: the second value stands',
      { middleName: 'Ifeoma' },
      { middleName: 'Ngozi' },
      { middleName: 'Ngozi' },
    ],
    [
      'two fields, one each: both stand',
      { middleName: 'Ifeoma' },
      { lastName: 'Okafor' },
      { middleName: 'Ifeoma', lastName: 'Okafor' },
    ],
  ])('two offline edits made on the same old copy are not a clash with each other: %s', async (_, one, two, final) => {
    const q = await open();
    server.reachable = false;
    await q.getState().run(editMeta(one), server);
    await q.getState().run(editMeta(two), server);
    await expect.poll(() => q.getState().isSyncing).toBe(false);
    server.reachable = true;
    expect(await q.getState().processQueue(server)).toEqual({ success: 2, failed: 0 });
    expect(server.record).toMatchObject(final);
  });

  it('a state turned off, on and off again offline, each on the last shown in place, ends as last set', async () => {
    const q = await open();
    server.reachable = false;
    // As a screen shows queued changes in place: each toggle starts from the one before it, on the
    // old copy's version.
    let shown = { ...student };
    for (const next of ['inactive', 'active', 'inactive']) {
      await q.getState().run(
        {
          ...editMeta({}),
          path: `/student/deactivate/s1?status=${next}`,
          payload: undefined,
          base: baseFromRecord(shown, ['status']),
        },
        server,
      );
      shown = { ...shown, status: next };
    }
    await expect.poll(() => q.getState().isSyncing).toBe(false);
    server.reachable = true;
    server.edit({ firstName: 'Ada' });
    expect(await q.getState().processQueue(server)).toEqual({ success: 3, failed: 0 });
    expect(server.record).toMatchObject({ firstName: 'Ada', status: 'inactive' });
  });

  it('online on a stale copy without a clash: merged and sent within the same call', async () => {
    const q = await open();
    server.edit({ firstName: 'Ada' });
    expect(await q.getState().run(editMeta({ lastName: 'Okafor' }), server)).toMatchObject({ pending: false });
    expect(server.record).toMatchObject({ firstName: 'Ada', lastName: 'Okafor' });
  });

  it('a server that ignores If-Match simply applies the write; an entry saved without a base is sent without one', async () => {
    const q = await open();
    server.honoursIfMatch = false;
    server.edit({ firstName: 'Ada' });
    expect(await q.getState().run(editMeta({ lastName: 'Okafor' }), server)).toMatchObject({ pending: false });
    expect(server.record).toMatchObject({ lastName: 'Okafor' });

    server.honoursIfMatch = true;
    server.reachable = false;
    const { base: _base, ...old } = editMeta({ lastName: 'Obi' });
    await q.getState().run(old, server);
    server.reachable = true;
    await q.getState().processQueue(server);
    expect(server.calls.at(-1)!.headers).not.toHaveProperty('If-Match');
    expect(server.record).toMatchObject({ lastName: 'Obi' });
  });

  it('a damaged saved base never stops the replay: without a version it goes as before, else it waits as refused', async () => {
    const q = await open();
    server.edit({ firstName: 'Ada' });
    const damaged = [
      { version: 5, fields: 'x' },
      { version: 'v1', fields: { lastName: null } },
    ];
    for (const base of damaged) q.getState().addMutation({ ...editMeta({ lastName: 'Obi' }), base: base as never });
    q.getState().addMutation({ ...editMeta({ middleName: 'Zed' }), base: undefined });
    expect(await q.getState().processQueue(server)).toEqual({ success: 2, failed: 1 });
    expect(server.calls[0].headers).not.toHaveProperty('If-Match');
    expect(q.getState().mutations).toMatchObject([{ status: 'FAILED', errorStatus: 412 }]);
    // The first was applied as sent; the last, saved without a base, too.
    expect(
      server.calls.filter((c) => c.method === 'PUT' && (c.data as { lastName?: string }).lastName === 'Obi'),
    ).not.toHaveLength(0);
    expect(server.record).toMatchObject({ middleName: 'Zed' });
  });

  it('gives up merging a record that keeps changing under it, and says so', async () => {
    const q = await open();
    server.reachable = false;
    await q.getState().run(editMeta({ lastName: 'Okafor' }), server);
    server.reachable = true;
    const request = server.request.bind(server);
    server.request = async (req) => {
      server.edit({ middleName: `M${server.calls.length}` });
      return request(req);
    };
    expect(await q.getState().processQueue(server)).toEqual({ success: 0, failed: 1 });
    expect(q.getState().mutations[0]).toMatchObject({ status: 'FAILED', errorStatus: 412, errorMessage: 'changed' });
  });
});
