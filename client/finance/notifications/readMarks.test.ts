import { afterEach, describe, expect, it, vi } from 'vitest';
import { addReadMarks, loadReadMarks, readMarksKey, saveReadMarks } from './readMarks';

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('read marks', () => {
  it('are kept per staff member on this computer', () => {
    saveReadMarks('staff-1', ['n1', 'n2']);
    saveReadMarks(undefined, ['n3']);
    expect(loadReadMarks('staff-1')).toEqual(['n1', 'n2']);
    expect(loadReadMarks('staff-2')).toEqual([]);
    expect(localStorage.getItem('zenlora-read-notifications-anon')).toBe('["n3"]');
    expect(readMarksKey('staff-1')).toBe('zenlora-read-notifications-staff-1');
  });

  it('keep the last 1000: the first of 1001 marked is unread again', () => {
    let marks: string[] = [];
    for (let i = 1; i <= 1001; i++) marks = addReadMarks(marks, [`n${i}`]);
    saveReadMarks('s', marks);
    const loaded = loadReadMarks('s');
    expect(loaded).toHaveLength(1000);
    expect(loaded).not.toContain('n1');
    expect(loaded).toContain('n2');
    // Marking again what is already read changes nothing.
    expect(addReadMarks(loaded, ['n2', 'n1001'])).toEqual(loaded);
  });

  it.each([['not json {'], ['{"a":1}'], ['[1, "n1", null]']])('an unreadable value %s counts as unread', (raw) => {
    localStorage.setItem(readMarksKey('s'), raw);
    expect(loadReadMarks('s')).toEqual(raw.startsWith('[') ? ['n1'] : []);
  });

  it('a write the storage refuses is let go', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(() => saveReadMarks('s', ['n1'])).not.toThrow();
  });
});
