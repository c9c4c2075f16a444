// Spreadsheet export and import. The spreadsheet library is large and only some screens need it,
// so it is its own chunk, fetched the first time a screen exports or imports.
import { offerDownload } from './desktop';

const loadXlsx = () => import('@e965/xlsx');

export const XLSX_MEDIA_TYPE = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';
/** For the import file chooser. */
export const SPREADSHEET_ACCEPT = '.xlsx,.xls';

export type SheetRow = Record<string, unknown>;

/**
 * Writes one sheet named `sheetName` whose first row holds `headers` and whose rows are `rows`
 * (keyed by those headers), and offers it for download as `fileName` (XLSX).
 */
export async function exportSpreadsheet(
  rows: readonly SheetRow[],
  headers: readonly string[],
  sheetName: string,
  fileName: string,
): Promise<void> {
  const bytes = await buildSpreadsheet(rows, headers, sheetName);
  offerDownload(bytes, fileName, XLSX_MEDIA_TYPE);
}

export const CSV_MEDIA_TYPE = 'text/csv';

function csvText(value: unknown): string {
  if (value === null || value === undefined) return '';
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean' || typeof value === 'bigint') return String(value);
  return JSON.stringify(value) ?? '';
}

const csvField = (value: unknown) => `"${csvText(value).replace(/"/g, '""')}"`;

/** CSV text: a header row, every field quoted with quotes doubled, CRLF line ends (as spreadsheets expect). */
export function buildCsv(rows: readonly SheetRow[], headers: readonly string[]): string {
  return [headers, ...rows.map((row) => headers.map((h) => row[h]))]
    .map((fields) => fields.map(csvField).join(','))
    .join('\r\n');
}

/** Offers the rows as a CSV file (no spreadsheet library needed). */
export function exportCsv(rows: readonly SheetRow[], headers: readonly string[], fileName: string): void {
  // A byte-order mark, so spreadsheet programs read names with accents as UTF-8.
  offerDownload(`\uFEFF${buildCsv(rows, headers)}`, fileName, CSV_MEDIA_TYPE);
}

/** The XLSX bytes of such a sheet. */
export async function buildSpreadsheet(
  rows: readonly SheetRow[],
  headers: readonly string[],
  sheetName: string,
): Promise<Uint8Array<ArrayBuffer>> {
  const XLSX = await loadXlsx();
  const sheet = XLSX.utils.json_to_sheet(rows as SheetRow[], { header: [...headers] });
  // A list with no rows still gets its header row.
  if (rows.length === 0) XLSX.utils.sheet_add_aoa(sheet, [[...headers]]);
  const book = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(book, sheet, sheetName);
  const out = XLSX.write(book, { type: 'array', bookType: 'xlsx' }) as ArrayBuffer;
  return new Uint8Array(out);
}

/** The file is not a spreadsheet the library can read. Screens show their own text for it. */
export class SpreadsheetReadError extends Error {
  constructor(reason: string) {
    super(reason);
    this.name = 'SpreadsheetReadError';
  }
}

export interface ReadOptions {
  /**
   * Columns holding codes rather than quantities (registration numbers, phone numbers, staff IDs):
   * read as the cell's formatted text, trimmed, so 08012345678 keeps its 0 and a numeric
   * registration number compares equal to its text. Empty texts are left out like empty cells.
   */
  textColumns?: readonly string[];
}

const ZIP = [0x50, 0x4b, 0x03, 0x04];
const CFB = [0xd0, 0xcf, 0x11, 0xe0];
const startsWith = (bytes: Uint8Array, magic: number[]) => magic.every((b, i) => bytes[i] === b);

/** The first of the columns a row fills, as text: numbers as read, other or absent cells empty; trimmed. */
export function sheetText(row: SheetRow, ...columns: string[]): string {
  for (const column of columns) {
    const value = row[column];
    const shown = typeof value === 'string' ? value.trim() : typeof value === 'number' ? String(value) : '';
    if (shown !== '') return shown;
  }
  return '';
}

/**
 * The row's number in the spreadsheet as the user sees it (the header is row 1), so a problem can
 * be reported where it is; rows below blank ones keep their own number. `index` is the row's place
 * in the read list, used when the library gave no number.
 */
export function sheetRowNumber(row: SheetRow, index: number): number {
  const read = (row as { __rowNum__?: unknown }).__rowNum__;
  return typeof read === 'number' ? read + 1 : index + 2;
}

/**
 * Reads the first sheet of an XLSX or XLS file into one record per row below the first, keyed by
 * the header texts. Empty cells are absent; numeric cells arrive as numbers (except textColumns).
 * Rejects with SpreadsheetReadError for anything that is not a readable workbook.
 */
export async function readSpreadsheet(file: Blob | ArrayBuffer, options: ReadOptions = {}): Promise<SheetRow[]> {
  let bytes: Uint8Array;
  try {
    bytes = new Uint8Array(file instanceof ArrayBuffer ? file : await file.arrayBuffer());
  } catch {
    throw new SpreadsheetReadError('The file could not be read.');
  }
  // The library would read almost any bytes as a text table; only workbooks are accepted.
  if (!startsWith(bytes, ZIP) && !startsWith(bytes, CFB))
    throw new SpreadsheetReadError('The file is not an Excel workbook.');

  const XLSX = await loadXlsx();
  let rows: SheetRow[];
  let texts: SheetRow[];
  try {
    const book = XLSX.read(bytes, { type: 'array' });
    const first = book.SheetNames[0];
    const sheet = first === undefined ? undefined : book.Sheets[first];
    if (!sheet) throw new SpreadsheetReadError('The workbook has no sheet.');
    rows = XLSX.utils.sheet_to_json<SheetRow>(sheet, { raw: true });
    texts = options.textColumns?.length ? XLSX.utils.sheet_to_json<SheetRow>(sheet, { raw: false }) : [];
  } catch (err) {
    if (err instanceof SpreadsheetReadError) throw err;
    throw new SpreadsheetReadError(err instanceof Error ? err.message : 'The workbook could not be read.');
  }

  for (const column of options.textColumns ?? []) {
    rows.forEach((row, i) => {
      if (!(column in row)) return;
      const shown = String(texts[i]?.[column] ?? row[column]).trim();
      if (shown === '') delete row[column];
      else row[column] = shown;
    });
  }
  return rows;
}
