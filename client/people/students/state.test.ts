import { describe, expect, it } from 'vitest';
import { directoryReducer, initialDirectoryState, type DirectoryAction } from './state';

describe('the directory screen state', () => {
  const withNotice = () =>
    directoryReducer(initialDirectoryState(), { type: 'written', notice: 'Saved on this computer.' });

  // The green notice speaks of the last action only: the user's next one clears it.
  it.each<[string, DirectoryAction, string | null]>([
    ['a search', { type: 'filter', change: { search: 'ada' } }, null],
    ['another page', { type: 'page', page: 2 }, null],
    ['a dialog opened', { type: 'open', dialog: { kind: 'enroll' } }, null],
    ['a row action started', { type: 'rowBusy', id: 's1', on: true }, null],
    ['an export started', { type: 'exporting', on: true }, null],
    ['a row action ending', { type: 'rowBusy', id: 's1', on: false }, 'Saved on this computer.'],
    ['the sessions arriving', { type: 'sessions', firstId: 'ss1' }, 'Saved on this computer.'],
  ])('%s', (_, action, notice) => {
    expect(directoryReducer(withNotice(), action).notice).toBe(notice);
  });

  it('an admission empties the form but gender and class; the first session is chosen once', () => {
    let state = initialDirectoryState();
    state = directoryReducer(state, { type: 'open', dialog: { kind: 'enroll' } });
    state = directoryReducer(state, {
      type: 'admission',
      form: { ...state.admission, firstName: 'Ada', gender: 'female', classId: 'c1' },
    });
    state = directoryReducer(state, { type: 'admitted', notice: null });
    expect(state).toMatchObject({ dialog: null, admission: { firstName: '', gender: 'female', classId: 'c1' } });

    state = directoryReducer(state, { type: 'sessions', firstId: 'ss1' });
    state = directoryReducer(state, { type: 'sessions', firstId: 'ss2' });
    expect(state.promotion.sessionId).toBe('ss1');
  });
});
