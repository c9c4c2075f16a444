// The import dialog every spreadsheet import shares: the columns it reads, a drop area that opens
// the file chooser, the rows left out with their reasons, a preview of the rows to send, and
// "Clear" beside the import button, whose write waits in the dialog like a form's.
import { FileSpreadsheet } from 'lucide-react';
import { useCallback, useState, type DragEvent, type ReactNode } from 'react';
import { ErrorBanner } from './frame';
import { useFormWrite, type FormWrite } from './formDialog';
import { Button } from './forms';
import { Modal } from './Modal';
import { SPREADSHEET_ACCEPT } from './spreadsheet';
import { TableHead } from './toolbar';

/** A column name as the import text sets it apart. */
export function ColumnName({ name }: { name: string }) {
  return <code className="rounded bg-page px-1 py-0.5 text-xs text-ink-dark">{name}</code>;
}

/** Column names separated by commas, each followed by its hint when it has one. */
export function columnNames(names: readonly string[], hint?: (name: string) => string | undefined): ReactNode[] {
  return names.flatMap((name, i) => {
    const after = hint?.(name);
    return [...(i > 0 ? [', '] : []), <ColumnName key={name} name={name} />, ...(after ? [after] : [])];
  });
}

export interface SheetImport<R> {
  /** The rows read from the file chosen last. */
  rows: R[];
  setRows: (rows: R[]) => void;
  /** Drops the rows read. */
  clear: () => void;
  /** The file is being read. */
  reading: boolean;
  /** Reads a chosen file; one that cannot be read leaves no rows and says `failedText`. */
  read: (file: File | undefined) => Promise<void>;
  /** The import's write: waiting, refused in the dialog. */
  write: FormWrite;
}

/** The state of an import dialog: the rows read by `parse` and the write that sends them. */
export function useSheetImport<R>(parse: (file: File) => Promise<R[]>, failedText: string): SheetImport<R> {
  const [rows, setRows] = useState<R[]>([]);
  const [reading, setReading] = useState(false);
  const write = useFormWrite();
  const { setError } = write;
  const read = useCallback(
    async (file: File | undefined) => {
      if (!file) return;
      setReading(true);
      setError(null);
      try {
        setRows(await parse(file));
      } catch {
        setRows([]);
        setError(failedText);
      } finally {
        setReading(false);
      }
    },
    [parse, failedText, setError],
  );
  const clear = useCallback(() => setRows([]), []);
  return { rows, setRows, reading, read, clear, write };
}

/** A preview cell with a class of its own (a row whose class matched nothing, in red). */
export interface PreviewCell {
  value: ReactNode;
  className: string;
}

export interface SheetPreview<R> {
  columns: readonly string[];
  /** The rows to send; no table while there are none. */
  rows: readonly R[];
  cells: (row: R) => ReadonlyArray<ReactNode | PreviewCell>;
  testId?: string;
}

export interface SheetImportDialogProps<R> {
  title: string;
  /** The sentence naming the columns read. */
  intro: ReactNode;
  sheet: Pick<SheetImport<unknown>, 'rows' | 'reading' | 'read' | 'clear' | 'write'>;
  /** For tests and automation to choose a file. */
  fileTestId: string;
  /** E.g. "Import 3 Staff". */
  importLabel: string;
  /** No row would be sent. */
  importDisabled?: boolean;
  onImport: () => void;
  onClose: () => void;
  /** Shown above the error (a warning that the import cannot be checked yet). */
  notice?: ReactNode;
  /** One line per row left out, with its reason. */
  leftOut?: readonly string[];
  leftOutTestId?: string;
  preview: SheetPreview<R>;
}

const isPreviewCell = (cell: unknown): cell is PreviewCell =>
  typeof cell === 'object' && cell !== null && 'className' in cell && 'value' in cell;

export function SheetImportDialog<R>({
  title,
  intro,
  sheet,
  fileTestId,
  importLabel,
  importDisabled = false,
  onImport,
  onClose,
  notice,
  leftOut = [],
  leftOutTestId,
  preview,
}: SheetImportDialogProps<R>) {
  const { write, reading, read } = sheet;
  const saving = write.busy;
  const [input, setInput] = useState<HTMLInputElement | null>(null);

  const drop = (e: DragEvent) => {
    e.preventDefault();
    void read(e.dataTransfer.files[0]);
  };

  return (
    <Modal
      open
      title={title}
      onClose={onClose}
      busy={saving}
      wide
      footer={
        sheet.rows.length > 0 ? (
          <>
            <Button onClick={sheet.clear} disabled={saving}>
              Clear
            </Button>
            <Button tone="primary" busy={saving} disabled={importDisabled} onClick={onImport}>
              {importLabel}
            </Button>
          </>
        ) : undefined
      }
    >
      <div className="flex flex-col gap-4">
        <p className="text-sm leading-relaxed text-ink">{intro}</p>
        <button
          type="button"
          className="flex flex-col items-center gap-2 rounded-2xl border-2 border-dashed border-line bg-page/50 px-6 py-8 text-center hover:border-primary"
          onClick={() => input?.click()}
          onDragOver={(e) => e.preventDefault()}
          onDrop={drop}
          disabled={reading || saving}
        >
          <FileSpreadsheet className="h-8 w-8 text-primary" aria-hidden="true" />
          <span className="text-sm font-semibold text-ink-dark">Click to browse spreadsheet file</span>
          <span className="text-xs text-ink-muted">.xlsx or .xls files only</span>
        </button>
        <input
          ref={setInput}
          type="file"
          accept={SPREADSHEET_ACCEPT}
          className="hidden"
          data-testid={fileTestId}
          aria-label="Spreadsheet file"
          onChange={(e) => {
            void read(e.target.files?.[0]);
            // The same file may be chosen again after a fix.
            e.target.value = '';
          }}
        />
        {notice}
        <ErrorBanner message={write.error} />
        {write.errorLines.length > 0 && (
          <ul
            className="max-h-40 list-disc overflow-y-auto pl-6 text-sm text-red-700"
            aria-label="Rows refused by the server"
          >
            {write.errorLines.map((line, i) => (
              <li key={i}>{line}</li>
            ))}
          </ul>
        )}
        {leftOut.length > 0 && (
          <ul
            className="max-h-40 list-disc overflow-y-auto rounded-xl border border-amber-200 bg-amber-50 py-2 pl-8 pr-3 text-sm text-amber-800"
            aria-label="Rows left out of the import"
            data-testid={leftOutTestId}
          >
            {leftOut.map((line, i) => (
              <li key={i}>{line}</li>
            ))}
          </ul>
        )}
        {preview.rows.length > 0 && (
          <div className="max-h-72 overflow-y-auto rounded-xl border border-line [&_thead]:sticky [&_thead]:top-0">
            <table className="w-full text-left text-sm" data-testid={preview.testId}>
              <TableHead columns={preview.columns} />
              <tbody>
                {preview.rows.map((row, i) => (
                  <tr key={i} className="border-t border-line">
                    {preview.cells(row).map((cell, c) =>
                      isPreviewCell(cell) ? (
                        <td key={c} className={`px-4 py-2 ${cell.className}`}>
                          {cell.value}
                        </td>
                      ) : (
                        <td key={c} className="px-4 py-2">
                          {cell}
                        </td>
                      ),
                    )}
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        )}
      </div>
    </Modal>
  );
}
