import * as XLSX from '@e965/xlsx';
import { describe, expect, it } from 'vitest';
import { buildSpreadsheet, readSpreadsheet, SpreadsheetReadError } from './spreadsheet';

/** A workbook as a school's spreadsheet program saves it: phone numbers typed as numbers with a
 *  leading-zero format, registration numbers typed as plain numbers. */
function schoolSheet(): ArrayBuffer {
  const sheet = XLSX.utils.aoa_to_sheet([
    ['First Name', 'Registration Number', 'Guardian Phone', 'Age'],
    ['Ada', 1024, 8012345678, 12],
    ['Tunde', ' CRW/2025/7 ', '', 11],
  ]);
  sheet.C2.z = '00000000000';
  const book = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(book, sheet, 'Students');
  return XLSX.write(book, { type: 'array', bookType: 'xlsx' }) as ArrayBuffer;
}

describe('readSpreadsheet', () => {
  it('reads text columns as their shown text, trimmed; other numbers stay numbers; empty cells are absent', async () => {
    const rows = await readSpreadsheet(schoolSheet(), { textColumns: ['Registration Number', 'Guardian Phone'] });
    expect(rows).toEqual([
      { 'First Name': 'Ada', 'Registration Number': '1024', 'Guardian Phone': '08012345678', Age: 12 },
      { 'First Name': 'Tunde', 'Registration Number': 'CRW/2025/7', Age: 11 },
    ]);
  });

  it('without text columns numeric cells arrive as numbers (the leading 0 is gone)', async () => {
    const [first] = await readSpreadsheet(schoolSheet());
    expect(first['Guardian Phone']).toBe(8012345678);
  });

  it.each([
    ['a text file', new TextEncoder().encode('First Name,Last Name\nAda,Obi').buffer],
    ['a damaged workbook', new Uint8Array([0x50, 0x4b, 0x03, 0x04, 1, 2, 3, 4, 5]).buffer],
    ['an empty file', new ArrayBuffer(0)],
  ])('refuses %s', async (_, bytes) => {
    await expect(readSpreadsheet(bytes)).rejects.toBeInstanceOf(SpreadsheetReadError);
  });
});

describe('buildSpreadsheet', () => {
  it('writes one named sheet with the headers in the given order, then the rows', async () => {
    const bytes = await buildSpreadsheet(
      [{ Gender: 'female', 'Full Name': 'Ada Obi' }],
      ['Full Name', 'Gender'],
      'Students',
    );
    const book = XLSX.read(bytes, { type: 'array' });
    expect(book.SheetNames).toEqual(['Students']);
    expect(XLSX.utils.sheet_to_json(book.Sheets.Students, { header: 1 })).toEqual([
      ['Full Name', 'Gender'],
      ['Ada Obi', 'female'],
    ]);
    const empty = XLSX.read(await buildSpreadsheet([], ['A', 'B'], 'S'), { type: 'array' });
    expect(XLSX.utils.sheet_to_json(empty.Sheets.S, { header: 1 })).toEqual([['A', 'B']]);
  });
});
