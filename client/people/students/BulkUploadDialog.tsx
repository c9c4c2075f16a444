// "Bulk Student Admissions": a class list from a spreadsheet, checked here, admitted in one request.
import { FileSpreadsheet } from 'lucide-react';
import { useRef, useState, type DragEvent } from 'react';
import { Button, ErrorBanner, Modal, readSpreadsheet, SPREADSHEET_ACCEPT, type ClassRecord } from '../../workspace/kit';
import { admitMany, RefusedWrite, type WriteReport } from './directory';
import { checkImport, IMPORT_TEXT_COLUMNS, importRowOf, previewClassText, TEXTS, type ParsedRow } from './rules';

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
  onClose: () => void;
  onImported: (report: WriteReport) => void;
}

const code = (name: string) => (
  <code key={name} className="rounded bg-page px-1 py-0.5 text-xs text-ink-dark">
    {name}
  </code>
);

const joined = (names: string[], after?: (name: string) => string | undefined) =>
  names.flatMap((name, i) => [...(i > 0 ? [', '] : []), code(name), ...(after?.(name) ? [after(name)] : [])]);

export function BulkUploadDialog({ classes, onClose, onImported }: BulkUploadDialogProps) {
  const [rows, setRows] = useState<ParsedRow[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [errorLines, setErrorLines] = useState<string[]>([]);
  const [saving, setSaving] = useState(false);
  const [reading, setReading] = useState(false);
  const input = useRef<HTMLInputElement>(null);

  const read = async (file: File | undefined) => {
    if (!file) return;
    setReading(true);
    setError(null);
    setErrorLines([]);
    try {
      const sheet = await readSpreadsheet(file, { textColumns: IMPORT_TEXT_COLUMNS });
      setRows(sheet.map((r) => importRowOf(r, classes)));
    } catch {
      setRows([]);
      setError(TEXTS.failedParse);
    } finally {
      setReading(false);
    }
  };

  const drop = (e: DragEvent) => {
    e.preventDefault();
    void read(e.dataTransfer.files[0]);
  };

  const submit = async () => {
    if (saving) return;
    const check = checkImport(rows);
    if (check.kind === 'nothing') return;
    if (check.kind === 'refused') {
      setError(check.error);
      return;
    }
    setSaving(true);
    setError(null);
    setErrorLines([]);
    try {
      const report = await admitMany(check.rows);
      setRows([]);
      onImported(report);
    } catch (err) {
      setError(err instanceof RefusedWrite ? err.message : TEXTS.failedImport);
      setErrorLines(err instanceof RefusedWrite ? err.lines : []);
    } finally {
      setSaving(false);
    }
  };

  return (
    <Modal
      open
      title="Bulk Student Admissions"
      onClose={onClose}
      wide
      footer={
        rows.length > 0 ? (
          <>
            <Button onClick={() => setRows([])} disabled={saving}>
              Clear
            </Button>
            <Button tone="primary" busy={saving} onClick={() => void submit()}>
              Import {rows.length} Students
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
        <ErrorBanner message={error} />
        {errorLines.length > 0 && (
          <ul
            className="max-h-40 list-disc overflow-y-auto pl-6 text-sm text-red-700"
            aria-label="Rows refused by the server"
          >
            {errorLines.map((line, i) => (
              <li key={i}>{line}</li>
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
                {rows.map((r, i) => (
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
