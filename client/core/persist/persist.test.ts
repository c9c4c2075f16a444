import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createSchoolStore, initialSchoolData, SCHOOL_STORE_KEY } from '../schoolStore';
import { createMutationQueue, MUTATION_QUEUE_KEY } from '../mutationQueue';

beforeEach(() => {
  localStorage.clear();
});

const saved = (key: string) => JSON.parse(localStorage.getItem(key)!);

describe('save', () => {
  it('writes {state, version: 0} after every change, without operations', () => {
    const store = createSchoolStore();
    store.getState().setNoOfCa('3');
    expect(saved(SCHOOL_STORE_KEY)).toEqual({ state: { ...initialSchoolData(), noOfCa: 3 }, version: 0 });
    store.getState().setClasses([{ _id: 'c1' }]);
    expect(saved(SCHOOL_STORE_KEY).state.classes).toEqual([{ _id: 'c1' }]);
  });

  it('the write queue, where there is no database, saves its mutations only', async () => {
    const queue = createMutationQueue({ indexedDB: null });
    await queue.getState().hydrate();
    queue.getState().addMutation({
      feature: 'fees',
      operation: 'CREATE',
      method: 'POST',
      path: '/schoolfees/create',
      payload: { a: 1 },
    });
    const item = saved(MUTATION_QUEUE_KEY);
    expect(item.version).toBe(0);
    expect(Object.keys(item.state)).toEqual(['mutations']);
    expect(item.state.mutations[0]).toMatchObject({ path: '/schoolfees/create', status: 'PENDING' });
  });

  it('a failed save loses that save only; the store keeps working', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const store = createSchoolStore();
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementationOnce(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(() => store.getState().setLastSyncTime('10:15')).not.toThrow();
    expect(store.getState().lastSyncTime).toBe('10:15');
    expect(warn.mock.calls[0][0]).toContain(SCHOOL_STORE_KEY);
    setItem.mockRestore();
    store.getState().setLastSyncTime('10:20');
    expect(saved(SCHOOL_STORE_KEY).state.lastSyncTime).toBe('10:20');
  });

  it('without Web Storage the store works unsaved and warns naming the item on every change', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const store = createSchoolStore(() => {
      throw new DOMException('disabled', 'SecurityError');
    });
    store.getState().setLastSyncTime('09:00');
    store.getState().setOfflineMode(true);
    expect(store.getState()).toMatchObject({ lastSyncTime: '09:00', isOfflineMode: true });
    expect(warn).toHaveBeenCalledTimes(2);
    for (const call of warn.mock.calls) expect(String(call[0])).toContain(`'${SCHOOL_STORE_KEY}'`);
    expect(localStorage.getItem(SCHOOL_STORE_KEY)).toBeNull();
  });
});

describe('restore at creation', () => {
  const initial = initialSchoolData();

  it.each<[string, string | null, Partial<typeof initial>]>([
    ['missing item: initial state', null, {}],
    ['unreadable JSON: initial state', '{"state": {"noOfCa": 3', {}],
    ['JSON of another shape: initial state', '"just text"', {}],
    ['state that is not a record: initial state', '{"state":"abc","version":0}', {}],
    [
      'version 0: saved fields win',
      JSON.stringify({ state: { noOfCa: 3, lastSyncTime: '08:30' }, version: 0 }),
      { noOfCa: 3, lastSyncTime: '08:30' },
    ],
    ['no version: saved fields win', JSON.stringify({ state: { lastSyncTime: '08:30' } }), { lastSyncTime: '08:30' }],
  ])('%s', (_name, item, expected) => {
    const error = vi.spyOn(console, 'error');
    if (item !== null) localStorage.setItem(SCHOOL_STORE_KEY, item);
    const store = createSchoolStore();
    const { isOfflineMode: _ignored, ...rest } = { ...initial, ...expected };
    expect(store.getState()).toMatchObject(rest);
    expect(error).not.toHaveBeenCalled();
  });

  it('version 1: the migration error, and the initial state', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    localStorage.setItem(SCHOOL_STORE_KEY, JSON.stringify({ state: { noOfCa: 3 }, version: 1 }));
    const store = createSchoolStore();
    expect(store.getState().noOfCa).toBe(2);
    expect(error).toHaveBeenCalledWith(
      "State loaded from storage couldn't be migrated since no migrate function was provided",
    );
  });

  it('a field added since the save gets its initial value; nested records are replaced whole', () => {
    // Saved by an older client that had no examSettings and a smaller dashboard summary.
    const old = {
      school: { _id: 'school-101', schoolName: 'Old Name' },
      dashboardOverview: { summary: { totalStudents: 40 } },
      isOfflineMode: true,
      noOfCa: 3,
    };
    localStorage.setItem(SCHOOL_STORE_KEY, JSON.stringify({ state: old, version: 0 }));
    const store = createSchoolStore();
    const state = store.getState();
    expect(state.examSettings).toBeNull();
    expect(state.classes).toEqual([]);
    expect(state.school).toEqual(old.school);
    expect(state.dashboardOverview).toEqual({ summary: { totalStudents: 40 } });
    expect(state.isOfflineMode).toBe(true);
    expect(typeof state.setSchool).toBe('function');
  });

  it('saved values never replace operations, and a load running at the last close is not running now', () => {
    localStorage.setItem(
      SCHOOL_STORE_KEY,
      JSON.stringify({ state: { setNoOfCa: 'broken', isDashboardLoading: true, dashboardLoadError: 'x' }, version: 0 }),
    );
    const store = createSchoolStore();
    expect(typeof store.getState().setNoOfCa).toBe('function');
    expect(store.getState().isDashboardLoading).toBe(false);
    expect(store.getState().dashboardLoadError).toBe('x');
  });
});
