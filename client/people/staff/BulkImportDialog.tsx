// "Bulk Staff & Faculty Admissions": members from a spreadsheet, checked here (every row left out
// is listed with its reason before anything is sent), added in one request.
import { FileSpreadsheet } from 'lucide-react';
import { useMemo, useRef, useState, type DragEvent } from 'react';
import {
  Button,
  ErrorBanner,
  Modal,
  readSpreadsheet,
  sheetRowNumber,
  SPREADSHEET_ACCEPT,
  TableHead,
  useFormWrite,
  type RoleHolder,
  type SentOrQueued,
} from '../../workspace/kit';
import { addStaffMany } from './directory';
import {
  IMPORT_TEXT_COLUMNS,
  importPlan,
  importRowOf,
  refusedRowText,
  TEXTS,
  type ParsedStaffRow,
  type StaffImportRow,
} from './rules';

const COLUMNS = ['Staff ID', 'Email', 'Phone', 'Gender', 'Role'];

export interface BulkImportDialogProps {
  user: RoleHolder | null;
  onClose: () => void;
  /** Sent or queued, with the rows that went. */
  onImported: (result: SentOrQueued<unknown>, rows: StaffImportRow[]) => void;
}

const code = (name: string) => (
  <code key={name} className="rounded bg-page px-1 py-0.5 text-xs text-ink-dark">
    {name}
  </code>
);

export function BulkImportDialog({ user, onClose, onImported }: BulkImportDialogProps) {
  const [parsed, setParsed] = useState<ParsedStaffRow[]>([]);
  const [reading, setReading] = useState(false);
  const write = useFormWrite();
  const saving = write.busy;
  const input = useRef<HTMLInputElement>(null);
  const plan = useMemo(() => importPlan(parsed), [parsed]);

  const read = async (file: File | undefined) => {
    if (!file) return;
    setReading(true);
    write.setError(null);
    try {
      const sheet = await readSpreadsheet(file, { textColumns: IMPORT_TEXT_COLUMNS });
      setParsed(sheet.map((r, i) => importRowOf(r, user, sheetRowNumber(r, i))));
    } catch {
      setParsed([]);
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
    const rows = plan.rows;
    if (saving || rows.length === 0) return;
    void write.run(
      () => addStaffMany(rows),
      (result) => {
        setParsed([]);
        onImported(result, rows);
      },
    );
  };

  return (
    <Modal
      open
      title="Bulk Staff & Faculty Admissions"
      onClose={onClose}
      busy={saving}
      wide
      footer={
        parsed.length > 0 ? (
          <>
            <Button onClick={() => setParsed([])} disabled={saving}>
              Clear
            </Button>
            <Button tone="primary" busy={saving} disabled={plan.rows.length === 0} onClick={submit}>
              Import {plan.rows.length} Staff
            </Button>
          </>
        ) : undefined
      }
    >
      <div className="flex flex-col gap-4">
        <p className="text-sm leading-relaxed text-ink">
          Upload an Excel (.xlsx or .xls) file. Columns: {code('Full Name')} (or {code('First Name')}/{code('Surname')}
          ), {COLUMNS.flatMap((name, i) => [...(i > 0 ? [', '] : []), code(name)])}.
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
          data-testid="staff-import-file"
          aria-label="Spreadsheet file"
          onChange={(e) => {
            void read(e.target.files?.[0]);
            // The same file may be chosen again after a fix.
            e.target.value = '';
          }}
        />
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
        {plan.refused.length > 0 && (
          <ul
            className="max-h-40 list-disc overflow-y-auto rounded-xl border border-amber-200 bg-amber-50 py-2 pl-8 pr-3 text-sm text-amber-800"
            aria-label="Rows left out of the import"
            data-testid="staff-import-refused"
          >
            {plan.refused.map((row, i) => (
              <li key={i}>{refusedRowText(row)}</li>
            ))}
          </ul>
        )}
        {plan.rows.length > 0 && (
          <div className="max-h-72 overflow-y-auto rounded-xl border border-line [&_thead]:sticky [&_thead]:top-0">
            <table className="w-full text-left text-sm" data-testid="staff-import-preview">
              <TableHead columns={['Name', 'Staff ID', 'Role']} />
              <tbody>
                {plan.rows.map((r, i) => (
                  <tr key={i} className="border-t border-line">
                    <td className="px-4 py-2 text-ink-dark">
                      {r.firstName} {r.surname}
                    </td>
                    <td className="px-4 py-2">{r.staffId}</td>
                    <td className="px-4 py-2">{r.staffType}</td>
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
