// The curriculum's spreadsheet read and its writes against a fake network behind the real queue.
import * as XLSX from '@e965/xlsx';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { API_BASE_URL } from '../../core/apiClient';
import {
  installFakeHost,
  removeFakeHost,
  unreachable,
  type FakeAnswer,
  type SentRequest,
} from '../../core/apiClient/fakeHost';
import { authStore } from '../../core/authStore';
import { mutationQueue } from '../../core/mutationQueue';
import { nativeFetch } from '../../core/native/http';
import { offlineCache } from '../../core/offlineCache';
import { schoolStore } from '../../core/schoolStore';
import { SpreadsheetReadError } from '../../workspace/kit';
import { importSubjects, readSubjectsFile } from './curriculum';
import { checkImport, TEXTS } from './rules';

vi.mock('../../core/native/http', () => ({ nativeFetch: vi.fn() }));

const sections = [{ _id: 'j', name: 'Junior Secondary School' }];

/** A sheet whose code cells are numbers shown with leading zeros, as schools number subjects. */
function workbook(): ArrayBuffer {
  const sheet = XLSX.utils.aoa_to_sheet([
    ['Subject Name', 'Subject Code', 'Section'],
    ['  Basic Science ', 7, 'Junior Secondary School'],
    [undefined, 12, undefined],
  ]);
  sheet.B2.z = '000';
  sheet.B3.z = '000';
  // The second row names its subject under "Name" only.
  sheet.D1 = { t: 's', v: 'Name' };
  sheet.D3 = { t: 's', v: 'Music' };
  sheet['!ref'] = 'A1:D3';
  const book = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(book, sheet, 'Curriculum');
  return XLSX.write(book, { type: 'array', bookType: 'xlsx' }) as ArrayBuffer;
}

let route: (r: SentRequest) => FakeAnswer;
beforeEach(async () => {
  installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, (r) => route(r));
  authStore.setState({ accessToken: 'a', refreshToken: 'r', isAuthenticated: true });
  schoolStore.setState({ isOfflineMode: false });
  mutationQueue.getState().clearQueue();
  await offlineCache.clearAll();
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
});
afterEach(() => removeFakeHost());

describe('reading a curriculum spreadsheet', () => {
  it('reads codes as the shown text, trims names, and falls back to Name and the first section', async () => {
    const rows = await readSubjectsFile(workbook(), sections);
    expect(rows).toEqual([
      { subjectName: 'Basic Science', subjectCode: '007', section: 'Junior Secondary School' },
      { subjectName: 'Music', subjectCode: '012', section: 'Junior Secondary School' },
    ]);
    expect(checkImport(rows, sections)).toMatchObject({ kind: 'ready', rows });
  });

  it('refuses a file that is not a workbook', async () => {
    await expect(
      readSubjectsFile(new TextEncoder().encode('Subject Name\nMaths').buffer, sections),
    ).rejects.toBeInstanceOf(SpreadsheetReadError);
  });
});

describe('writes', () => {
  it('an import offline is queued whole with its notice; a refusal lists the bad rows', async () => {
    const rows = [{ subjectName: 'Music', section: 'Junior Secondary School' }];
    route = () => unreachable();
    expect(await importSubjects(rows)).toMatchObject({ outcome: 'queued', notice: TEXTS.queuedImport });
    expect(mutationQueue.getState().mutations).toMatchObject([{ path: '/subject/bulk', payload: { subjects: rows } }]);

    mutationQueue.getState().clearQueue();
    route = () => ({
      status: 400,
      body: { message: '1 subject(s) could not be saved.', errors: ['Row 1: Music already exists'] },
    });
    expect(await importSubjects(rows)).toMatchObject({
      outcome: 'refused',
      message: '1 subject(s) could not be saved.',
      lines: ['Row 1: Music already exists'],
    });
  });
});
