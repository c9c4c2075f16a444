import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { IDBFactory } from 'fake-indexeddb';
import { deepFreeze } from '../frozen';
import { createOfflineCache, DB_NAME, STORE_NAME, type CacheEntry } from './index';

// Each test gets its own database facility: a "restart" is a new cache over the same facility.
let idb: IDBFactory;
beforeEach(() => {
  idb = new IDBFactory();
  localStorage.clear();
});
afterEach(() => {
  vi.useRealTimers();
});

const entry = (data: unknown, cachedAt: string, endpoint: string): CacheEntry => ({ data, cachedAt, endpoint });

/** Database writes are started without waiting; give them time to land. */

function readDatabase(factory: IDBFactory): Promise<Map<string, CacheEntry>> {
  return new Promise((resolve, reject) => {
    const open = factory.open(DB_NAME, 1);
    open.onsuccess = () => {
      const db = open.result;
      const out = new Map<string, CacheEntry>();
      const cursor = db.transaction(STORE_NAME, 'readonly').objectStore(STORE_NAME).openCursor();
      cursor.onsuccess = () => {
        const c = cursor.result;
        if (!c) {
          db.close();
          resolve(out);
          return;
        }
        out.set(c.key as string, c.value as CacheEntry);
        c.continue();
      };
      cursor.onerror = () => reject(cursor.error);
    };
    open.onerror = () => reject(open.error);
  });
}

function seedDatabase(factory: IDBFactory, records: Record<string, CacheEntry>): Promise<void> {
  return new Promise((resolve, reject) => {
    const open = factory.open(DB_NAME, 1);
    open.onupgradeneeded = () => open.result.createObjectStore(STORE_NAME);
    open.onsuccess = () => {
      const db = open.result;
      const tx = db.transaction(STORE_NAME, 'readwrite');
      for (const [key, value] of Object.entries(records)) tx.objectStore(STORE_NAME).put(value, key);
      tx.oncomplete = () => {
        db.close();
        resolve();
      };
      tx.onerror = () => reject(tx.error);
    };
  });
}

describe('reads and writes', () => {
  it('put stores {data, cachedAt, endpoint cut at "?"} and get answers from memory', () => {
    const cache = createOfflineCache({ indexedDB: idb, writeQuietMs: 0 });
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-03-01T08:00:00.123Z'));
    cache.put('/student:{"page":2}', { data: [1] }, '/student?page=2');
    cache.put('students_list', [1, 2]);
    expect(cache.get('/student:{"page":2}')).toEqual(entry({ data: [1] }, '2026-03-01T08:00:00.123Z', '/student'));
    expect(cache.get('students_list')).toEqual(entry([1, 2], '2026-03-01T08:00:00.123Z', ''));
    expect(cache.get('missing')).toBeNull();
  });

  it('a put under an existing key replaces the entry, which then is the newest of its endpoint', () => {
    const cache = createOfflineCache({ indexedDB: idb, writeQuietMs: 0 });
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-03-01T08:00:00.000Z'));
    cache.put('/class:{"limit":100}', 'A1', '/class');
    vi.setSystemTime(new Date('2026-03-01T08:00:01.000Z'));
    cache.put('/class:{"limit":200}', 'B', '/class');
    expect(cache.newestForEndpoint('/class')?.data).toBe('B');
    vi.setSystemTime(new Date('2026-03-01T08:00:02.000Z'));
    cache.put('/class:{"limit":100}', 'A2', '/class');
    expect(cache.get('/class:{"limit":100}')).toEqual(entry('A2', '2026-03-01T08:00:02.000Z', '/class'));
    expect(cache.newestForEndpoint('/class')?.data).toBe('A2');
  });

  it('newestForEndpoint cuts the query, ignores other endpoints, and keeps the first of equal times', () => {
    const cache = createOfflineCache({ indexedDB: idb, writeQuietMs: 0 });
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-03-01T08:00:00.000Z'));
    cache.put('first', 'first', '/student');
    cache.put('second', 'second', '/student?limit=500');
    cache.put('prefix', 'other', '/student/7');
    vi.setSystemTime(new Date('2026-03-01T09:00:00.000Z'));
    cache.put('elsewhere', 'later but elsewhere', '/students');
    expect(cache.newestForEndpoint('/student?page=2')?.data).toBe('first');
    expect(cache.newestForEndpoint('/nothing')).toBeNull();
  });
});

describe('copies', () => {
  it('put keeps a copy of its own and every read hands out a fresh one', () => {
    const cache = createOfflineCache({ indexedDB: idb, writeQuietMs: 0 });
    const body = { data: { data: [{ _id: 'b' }, { _id: 'a' }] } };
    cache.put('/student:{}', body, '/student');
    body.data.data.pop();

    const first = cache.get('/student:{}')!;
    (first.data as typeof body).data.data.sort((x, y) => x._id.localeCompare(y._id)).splice(0, 1);
    const newest = cache.newestForEndpoint('/student')!;
    (newest.data as typeof body).data.data.length = 0;

    const fresh = { data: { data: [{ _id: 'b' }, { _id: 'a' }] } };
    expect(cache.get('/student:{}')!.data).toEqual(fresh);
    expect(cache.newestForEndpoint('/student')!.data).toEqual(fresh);
    expect(cache.get('/student:{}')).not.toBe(cache.get('/student:{}'));
  });

  it('a body frozen all the way down is kept and handed out without a copy, and cannot be changed', async () => {
    const cache = createOfflineCache({ indexedDB: idb, writeQuietMs: 0 });
    const body = deepFreeze({ data: { data: [{ _id: 'a', tags: ['x'] }] } });
    cache.put('/student:{}', body, '/student');
    expect(cache.get('/student:{}')!.data).toBe(body);
    expect(cache.newestForEndpoint('/student')!.data).toBe(body);
    expect(() => body.data.data[0].tags.push('y')).toThrow(TypeError);
    // A shallow freeze is not enough: its insides could still change, so it is copied.
    const shallow = Object.freeze({ data: [{ _id: 'b' }] });
    cache.put('/class:{}', shallow, '/class');
    expect(cache.get('/class:{}')!.data).not.toBe(shallow);
    await cache.stored();
    expect((await readDatabase(idb)).get('/student:{}')?.data).toEqual(body);
  });

  it('the very frozen body put again is confirmed in memory, not written to the database again', async () => {
    const cache = createOfflineCache({ indexedDB: idb, writeQuietMs: 0 });
    const body = deepFreeze({ students: [{ _id: 'a' }] });
    cache.put('/student:{}', body, '/student');
    await cache.stored();
    const first = cache.get('/student:{}')!.cachedAt;
    const spy = vi.spyOn(IDBObjectStore.prototype, 'put');
    // Only this entry's writes: an earlier test's cache may still be writing its own gathered puts.
    const puts = () => spy.mock.calls.filter((call) => call[1] === '/student:{}');
    await new Promise((resolve) => setTimeout(resolve, 5));
    cache.put('/student:{}', body, '/student');
    await cache.stored();
    expect(cache.get('/student:{}')!.cachedAt > first).toBe(true);
    expect(puts()).toHaveLength(0);
    // An equal body that is another value (not read through the shared path) is written.
    cache.put('/student:{}', deepFreeze({ students: [{ _id: 'a' }] }), '/student');
    await cache.stored();
    expect(puts()).toHaveLength(1);
  });

  it('a value that cannot be copied is not stored, with a warning, and put does not throw', () => {
    const cache = createOfflineCache({ indexedDB: idb, writeQuietMs: 0 });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    expect(() => cache.put('odd', { onClick: () => undefined })).not.toThrow();
    expect(cache.get('odd')).toBeNull();
    expect(warn).toHaveBeenCalledWith(
      '[offlineCache] Not stored, the value cannot be copied:',
      'odd',
      expect.anything(),
    );
  });
});

describe('the database', () => {
  it('entries survive a restart: hydrate loads them into memory', async () => {
    const before = createOfflineCache({ indexedDB: idb, writeQuietMs: 0 });
    before.put('/class:{}', { data: ['JSS 1'] }, '/class');
    before.put('students_list', [{ _id: 's1' }]);
    await before.stored();

    const after = createOfflineCache({ indexedDB: idb, writeQuietMs: 0 });
    expect(after.get('/class:{}')).toBeNull();
    await after.hydrate();
    expect(after.get('/class:{}')).toEqual(before.get('/class:{}'));
    expect(after.get('students_list')?.data).toEqual([{ _id: 's1' }]);
    expect(after.newestForEndpoint('/class')?.data).toEqual({ data: ['JSS 1'] });
  });

  it('stores records under the key text, keys not part of the record', async () => {
    const cache = createOfflineCache({ indexedDB: idb, writeQuietMs: 0 });
    cache.put('/x:{}', 1, '/x');
    await cache.stored();
    const stored = await readDatabase(idb);
    expect([...stored.keys()]).toEqual(['/x:{}']);
    expect(Object.keys(stored.get('/x:{}')!).sort()).toEqual(['cachedAt', 'data', 'endpoint']);
  });

  it('writes wait until the puts stop, but not past their latest moment', async () => {
    await seedDatabase(idb, {});
    // Only the cache's own timers are faked; the database answers as ever.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    const cache = createOfflineCache({ indexedDB: idb, writeQuietMs: 60, writeLatestMs: 150 });
    const stored = () => readDatabase(idb).then((db) => [...db.keys()].sort());
    cache.put('a', 1);
    vi.advanceTimersByTime(30);
    cache.put('b', 2);
    vi.advanceTimersByTime(30);
    expect(await stored()).toEqual([]);
    vi.advanceTimersByTime(40);
    await vi.waitFor(async () => expect(await stored()).toEqual(['a', 'b']));
    // Puts that never stop are written all the same, once the latest moment has come.
    for (let t = 0; t < 150; t += 20) {
      cache.put(`k${t}`, t);
      vi.advanceTimersByTime(20);
    }
    await vi.waitFor(async () => expect((await stored()).length).toBeGreaterThan(2));
  });

  it('puts made together are all written, the last body of each key', async () => {
    await seedDatabase(idb, {});
    const cache = createOfflineCache({ indexedDB: idb, writeQuietMs: 0 });
    for (let page = 1; page <= 5; page++) cache.put(`/student:{"page":${page}}`, { page }, '/student');
    cache.put('/student:{"page":5}', { page: 'again' }, '/student');
    // One key per task: a busy machine may need more than one turn.
    const stored = await vi.waitFor(async () => {
      const now = await readDatabase(idb);
      expect(now.size).toBe(5);
      return now;
    });
    expect(stored.get('/student:{"page":5}')?.data).toEqual({ page: 'again' });
  });

  it('a put made while hydrate is loading is not overwritten by the older stored copy', async () => {
    await seedDatabase(idb, { k: entry('old', '2026-01-01T00:00:00.000Z', '/k') });
    const cache = createOfflineCache({ indexedDB: idb, writeQuietMs: 0 });
    const loading = cache.hydrate();
    cache.put('k', 'new', '/k');
    await loading;
    expect(cache.get('k')?.data).toBe('new');
  });

  it('clearAll empties memory, the database and the legacy items', async () => {
    localStorage.setItem('zenlora-cache:/old:{}', JSON.stringify(entry(1, '2026-01-01T00:00:00.000Z', '/old')));
    localStorage.setItem('zenlora-school-store', '{}');
    const cache = createOfflineCache({ indexedDB: idb, writeQuietMs: 0 });
    cache.put('/x:{}', 1, '/x');
    await cache.clearAll();
    expect(cache.get('/x:{}')).toBeNull();
    expect((await readDatabase(idb)).size).toBe(0);
    expect(localStorage.getItem('zenlora-cache:/old:{}')).toBeNull();
    expect(localStorage.getItem('zenlora-school-store')).toBe('{}');
    const restarted = createOfflineCache({ indexedDB: idb, writeQuietMs: 0 });
    await restarted.hydrate();
    expect(restarted.get('/x:{}')).toBeNull();
  });

  it('without a database facility it works in memory only, silently, and is empty after a restart', async () => {
    const warn = vi.spyOn(console, 'warn');
    const cache = createOfflineCache({ indexedDB: null });
    await cache.hydrate();
    cache.put('/x:{}', { data: 1 }, '/x');
    expect(cache.get('/x:{}')?.data).toEqual({ data: 1 });
    await cache.clearAll();
    cache.put('/y:{}', 2, '/y');
    const restarted = createOfflineCache({ indexedDB: null });
    await restarted.hydrate();
    expect(restarted.get('/y:{}')).toBeNull();
    expect(warn).not.toHaveBeenCalled();
  });

  it('a database that cannot be opened: one warning, then memory only', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const broken = {
      open: () => {
        throw new DOMException('denied', 'SecurityError');
      },
    } as unknown as IDBFactory;
    const cache = createOfflineCache({ indexedDB: broken });
    await cache.hydrate();
    cache.put('/x:{}', 1, '/x');
    await cache.clearAll();
    cache.put('/y:{}', 2, '/y');
    expect(cache.get('/y:{}')?.data).toBe(2);
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn.mock.calls[0][0]).toBe('[offlineCache] IndexedDB unavailable, using memory only:');
    expect(warn.mock.calls[0][1]).toBeInstanceOf(DOMException);
  });

  it('a failed transaction warns and leaves memory answering', async () => {
    // A database of that name and version but without the object store: every transaction fails.
    await new Promise<void>((resolve) => {
      const open = idb.open(DB_NAME, 1);
      open.onsuccess = () => {
        open.result.close();
        resolve();
      };
    });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const cache = createOfflineCache({ indexedDB: idb, writeQuietMs: 0 });
    await cache.hydrate();
    cache.put('/x:{}', 1, '/x');
    await cache.stored();
    expect(cache.get('/x:{}')?.data).toBe(1);
    expect(warn.mock.calls.length).toBeGreaterThanOrEqual(2);
    for (const call of warn.mock.calls) expect(call[0]).toBe('[offlineCache] IndexedDB transaction failed:');
  });
});

describe('legacy Web Storage items', () => {
  const legacy = entry({ data: ['legacy class'] }, '2025-12-01T10:00:00.000Z', '/class');

  it('are moved into memory and the database at hydrate, and removed from Web Storage', async () => {
    localStorage.setItem('zenlora-cache:/class:{}', JSON.stringify(legacy));
    localStorage.setItem('zenlora-cache:empty', '');
    localStorage.setItem('user', '{"keep":true}');
    const cache = createOfflineCache({ indexedDB: idb, writeQuietMs: 0 });
    await cache.hydrate();
    expect(cache.get('/class:{}')).toEqual(legacy);
    expect(cache.get('empty')).toBeNull();
    expect(localStorage.getItem('zenlora-cache:/class:{}')).toBeNull();
    expect(localStorage.getItem('zenlora-cache:empty')).toBeNull();
    expect(localStorage.getItem('user')).toBe('{"keep":true}');
    await cache.stored();
    expect((await readDatabase(idb)).get('/class:{}')).toEqual(legacy);
  });

  it('lose to a database record with the same key', async () => {
    const stored = entry({ data: ['from database'] }, '2026-01-01T00:00:00.000Z', '/class');
    await seedDatabase(idb, { '/class:{}': stored });
    localStorage.setItem('zenlora-cache:/class:{}', JSON.stringify(legacy));
    const cache = createOfflineCache({ indexedDB: idb, writeQuietMs: 0 });
    await cache.hydrate();
    await cache.stored();
    expect(cache.get('/class:{}')).toEqual(stored);
    expect((await readDatabase(idb)).get('/class:{}')).toEqual(stored);
    expect(localStorage.getItem('zenlora-cache:/class:{}')).toBeNull();
  });

  it('an unreadable item ends the move silently; hydrate still completes', async () => {
    const warn = vi.spyOn(console, 'warn');
    localStorage.setItem('zenlora-cache:broken', '{not json');
    const cache = createOfflineCache({ indexedDB: idb, writeQuietMs: 0 });
    await expect(cache.hydrate()).resolves.toBeUndefined();
    expect(cache.get('broken')).toBeNull();
    expect(warn).not.toHaveBeenCalled();
  });

  it('are moved even when there is no database', async () => {
    localStorage.setItem('zenlora-cache:/class:{}', JSON.stringify(legacy));
    const cache = createOfflineCache({ indexedDB: null });
    await cache.hydrate();
    expect(cache.get('/class:{}')).toEqual(legacy);
  });
});
