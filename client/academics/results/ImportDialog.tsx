// Scores from a spreadsheet, matched to the sheet's students by registration number; nothing is
// sent until the sheet is saved. The dialog says how many rows found a student and which numbers
// found none.
import { FileSpreadsheet } from 'lucide-react';
import { useRef, useState } from 'react';
import { Button, Modal, readSpreadsheet, SPREADSHEET_ACCEPT } from '../../workspace/kit';
import { IMPORT_TEXT_COLUMNS, importColumnsText, importRows, TEXTS, type NoOfCa, type ScoreRow } from './rules';

export function ImportDialog({
  rows,
  noOfCa,
  onClose,
  onImported,
}: {
  rows: readonly ScoreRow[];
  noOfCa: NoOfCa;
  onClose: () => void;
  onImported: (rows: ScoreRow[]) => void;
}) {
  const input = useRef<HTMLInputElement>(null);
  const [report, setReport] = useState<{ matched: number; unmatched: string[] } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [reading, setReading] = useState(false);

  const read = async (file: File | undefined) => {
    if (!file) return;
    setReading(true);
    setError(null);
    try {
      const found = importRows(await readSpreadsheet(file, { textColumns: IMPORT_TEXT_COLUMNS }), rows);
      onImported(found.rows);
      setReport({ matched: found.matched, unmatched: found.unmatched });
    } catch {
      setError(TEXTS.parseFailed);
    } finally {
      setReading(false);
      if (input.current) input.current.value = '';
    }
  };

  return (
    <Modal
      open
      title="Import Score Sheet Excel"
      onClose={onClose}
      footer={<Button onClick={onClose}>{report ? 'Done' : 'Cancel'}</Button>}
    >
      <div className="space-y-4 text-sm">
        <p className="text-ink">
          {`Upload an Excel file exported from this score sheet (matching reg numbers). Expected columns: ${importColumnsText(noOfCa)}`}
        </p>
        <button
          type="button"
          disabled={reading}
          className="flex w-full flex-col items-center gap-2 rounded-xl border-2 border-dashed border-line px-4 py-8 text-ink-muted hover:border-primary hover:text-primary"
          onClick={() => input.current?.click()}
          onDragOver={(e) => e.preventDefault()}
          onDrop={(e) => {
            e.preventDefault();
            void read(e.dataTransfer.files[0]);
          }}
        >
          <FileSpreadsheet className="h-8 w-8" aria-hidden="true" />
          Click to browse or drop score sheet Excel
        </button>
        <input
          ref={input}
          type="file"
          accept={SPREADSHEET_ACCEPT}
          className="hidden"
          aria-label="Score sheet file"
          onChange={(e) => void read(e.target.files?.[0])}
        />
        {error && (
          <p role="alert" className="rounded-xl bg-red-50 px-3 py-2 text-red-700">
            {error}
          </p>
        )}
        {report && (
          <div role="status" className="space-y-1 rounded-xl bg-page px-3 py-2" data-testid="import-report">
            <p className="font-semibold text-ink-dark">
              {`${report.matched} ${report.matched === 1 ? 'row' : 'rows'} matched a student.`}
            </p>
            {report.unmatched.length > 0 && (
              <p className="text-amber-700">{`No student of this class has these reg numbers: ${report.unmatched.join(', ')}`}</p>
            )}
            <p className="text-ink-muted">Check the scores, then press Save Sheet.</p>
          </div>
        )}
      </div>
    </Modal>
  );
}
