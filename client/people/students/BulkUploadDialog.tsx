// "Bulk Student Admissions": a class list from a spreadsheet, checked here, admitted in one request.
import { FileSpreadsheet } from 'lucide-react';
import { useMemo, useRef, useState, type DragEvent } from 'react';
import {
  Button,
  ErrorBanner,
  Modal,
  readSpreadsheet,
  sheetRowNumber,
  SPREADSHEET_ACCEPT,
  useFormWrite,
  type ClassRecord,
  type SentOrQueued,
} from '../../workspace/kit';
import { admitMany } from './directory';
import {
  checkImport,
  IMPORT_TEXT_COLUMNS,
  importPlan,
  importRowOf,
  previewClassText,
  skippedRowText,
  TEXTS,
  type ImportRow,
  type ParsedRow,
} from './rules';

const REQUIRED_COLUMNS = [
  'First Name',
  'Last Name',
  'Gender',
  'Registration Number',
  'Class',
  'Guardian Name',
  'Guardian Phone',
  'Relationship',
  'Address',
  'City',
  'State',
];
const OPTIONAL_COLUMNS = ['Email', 'Guardian Email'];

export interface BulkUploadDialogProps {
  classes: readonly ClassRecord[];
  /** The class list was read; without it no row's class can be checked. */
  classesLoaded: boolean;
  onClose: () => void;
  /** Sent or queued, with the rows that went. */
  onImported: (result: SentOrQueued<unknown>, rows: ImportRow[]) => void;
}

const code = (name: string) => (
  <code key={name} className="rounded bg-page px-1 py-0.5 text-xs text-ink-dark">
    {name}
  </code>
);

const joined = (names: string[], after?: (name: string) => string | undefined) =>
  names.flatMap((name, i) => [...(i > 0 ? [', '] : []), code(name), ...(after?.(name) ? [after(name)] : [])]);

export function BulkUploadDialog({ classes, classesLoaded, onClose, onImported }: BulkUploadDialogProps) {
  const [rows, setRows] = useState<ParsedRow[]>([]);
  const [reading, setReading] = useState(false);
  const write = useFormWrite();
  const saving = write.busy;
  const input = useRef<HTMLInputElement>(null);
  const plan = useMemo(() => importPlan(rows), [rows]);

  const read = async (file: File | undefined) => {
    if (!file) return;
    setReading(true);
    write.setError(null);
    try {
      const sheet = await readSpreadsheet(file, { textColumns: IMPORT_TEXT_COLUMNS });
      setRows(sheet.map((r, i) => importRowOf(r, classes, sheetRowNumber(r, i))));
    } catch {
      setRows([]);
      write.setError(TEXTS.failedParse);
    } finally {
      setReading(false);
    }
  };

  const drop = (e: DragEvent) => {
    e.preventDefault();
    void read(e.dataTransfer.files[0]);
  };

  const submit = () => {
    if (saving) return;
    const check = checkImport(rows, classesLoaded);
    if (check.kind === 'nothing') return;
    if (check.kind === 'refused') {
      write.setError(check.error);
      return;
    }
    void write.run(
      () => admitMany(check.rows),
      (result) => {
        setRows([]);
        onImported(result, check.rows);
      },
    );
  };

  return (
    <Modal
      open
      title="Bulk Student Admissions"
      onClose={onClose}
      busy={saving}
      wide
      footer={
        rows.length > 0 ? (
          <>
            <Button onClick={() => setRows([])} disabled={saving}>
              Clear
            </Button>
            <Button tone="primary" busy={saving} disabled={plan.kept.length === 0} onClick={submit}>
              Import {plan.kept.length} Students
            </Button>
          </>
        ) : undefined
      }
    >
      <div className="flex flex-col gap-4">
        <p className="text-sm leading-relaxed text-ink">
          Upload an Excel (.xlsx or .xls) file. Columns:{' '}
          {joined(REQUIRED_COLUMNS, (n) => (n === 'Class' ? ' (e.g. JSS1 A)' : undefined))}; optional{' '}
          {joined(OPTIONAL_COLUMNS)}.
        </p>
        <button
          type="button"
          className="flex flex-col items-center gap-2 rounded-2xl border-2 border-dashed border-line bg-page/50 px-6 py-8 text-center hover:border-primary"
          onClick={() => input.current?.click()}
          onDragOver={(e) => e.preventDefault()}
          onDrop={drop}
          disabled={reading || saving}
        >
          <FileSpreadsheet className="h-8 w-8 text-primary" aria-hidden="true" />
          <span className="text-sm font-semibold text-ink-dark">Click to browse spreadsheet file</span>
          <span className="text-xs text-ink-muted">.xlsx or .xls files only</span>
        </button>
        <input
          ref={input}
          type="file"
          accept={SPREADSHEET_ACCEPT}
          className="hidden"
          data-testid="bulk-upload-file"
          aria-label="Spreadsheet file"
          onChange={(e) => {
            void read(e.target.files?.[0]);
            // The same file may be chosen again after a fix.
            e.target.value = '';
          }}
        />
        {!classesLoaded && <ErrorBanner message={TEXTS.importNeedsClasses} />}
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
        {plan.skipped.length > 0 && (
          <ul
            className="max-h-40 list-disc overflow-y-auto rounded-xl border border-amber-200 bg-amber-50 py-2 pl-8 pr-3 text-sm text-amber-800"
            aria-label="Rows left out of the import"
          >
            {plan.skipped.map((row, i) => (
              <li key={i}>{skippedRowText(row)}</li>
            ))}
          </ul>
        )}
        {rows.length > 0 && (
          <div className="max-h-72 overflow-y-auto rounded-xl border border-line">
            <table className="w-full text-left text-sm">
              <thead className="sticky top-0 bg-page text-xs uppercase tracking-wide text-ink">
                <tr>
                  <th className="px-3 py-2">Name</th>
                  <th className="px-3 py-2">Reg No</th>
                  <th className="px-3 py-2">Class</th>
                </tr>
              </thead>
              <tbody>
                {plan.kept.map((r, i) => (
                  <tr key={i} className="border-t border-line">
                    <td className="px-3 py-2 text-ink-dark">
                      {r.firstName} {r.lastName}
                    </td>
                    <td className="px-3 py-2">{r.registrationNumber}</td>
                    <td className={`px-3 py-2 ${r.sectionName ? '' : 'font-semibold text-red-600'}`}>
                      {previewClassText(r)}
                    </td>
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
