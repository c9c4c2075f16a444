// "Bulk Import Curriculum": subjects from a spreadsheet, checked and listed here before one
// request sends them all.
import { FileSpreadsheet } from 'lucide-react';
import { useRef, useState } from 'react';
import { Button, ErrorBanner, Modal, SPREADSHEET_ACCEPT, useFormWrite, type SentOrQueued } from '../../workspace/kit';
import { importSubjects, readSubjectsFile } from './curriculum';
import { checkImport, TEXTS, type ImportRow, type Section } from './rules';

export interface ImportDialogProps {
  sections: readonly Section[];
  onClose: () => void;
  onImported: (result: SentOrQueued<unknown>) => void;
}

const column = (name: string) => <code className="rounded bg-page px-1 py-0.5 text-xs text-ink-dark">{name}</code>;

export function ImportDialog({ sections, onClose, onImported }: ImportDialogProps) {
  const [rows, setRows] = useState<ImportRow[]>([]);
  const [reading, setReading] = useState(false);
  const write = useFormWrite();
  const input = useRef<HTMLInputElement>(null);

  const read = async (file: File | undefined) => {
    if (!file) return;
    setReading(true);
    write.setError(null);
    try {
      setRows(await readSubjectsFile(file, sections));
    } catch {
      setRows([]);
      write.setError(TEXTS.failedParse);
    } finally {
      setReading(false);
    }
  };

  const submit = () => {
    const check = checkImport(rows, sections);
    if (check.kind === 'nothing') return;
    if (check.kind === 'refused') return write.setError(check.error);
    void write.run(
      () => importSubjects(check.rows),
      (result) => {
        setRows([]);
        onImported(result);
      },
    );
  };

  return (
    <Modal
      open
      title="Bulk Import Curriculum"
      onClose={onClose}
      busy={write.busy}
      wide
      footer={
        rows.length > 0 ? (
          <>
            <Button onClick={() => setRows([])} disabled={write.busy}>
              Clear
            </Button>
            <Button tone="primary" busy={write.busy} onClick={submit}>
              Import {rows.length} Subjects
            </Button>
          </>
        ) : undefined
      }
    >
      <div className="flex flex-col gap-4">
        <p className="text-sm leading-relaxed text-ink">
          Upload an Excel (.xlsx or .xls) file with columns {column('Subject Name')}, {column('Subject Code')} and{' '}
          {column('Section')}.
        </p>
        <button
          type="button"
          className="flex flex-col items-center gap-2 rounded-2xl border-2 border-dashed border-line bg-page/50 px-6 py-8 text-center hover:border-primary"
          onClick={() => input.current?.click()}
          disabled={reading || write.busy}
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
          data-testid="subjects-upload-file"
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
        {rows.length > 0 && (
          <div className="max-h-72 overflow-y-auto rounded-xl border border-line">
            <table className="w-full text-left text-sm">
              <thead className="sticky top-0 bg-page text-xs uppercase tracking-wide text-ink">
                <tr>
                  <th className="px-3 py-2">Name</th>
                  <th className="px-3 py-2">Code</th>
                  <th className="px-3 py-2">Section</th>
                </tr>
              </thead>
              <tbody>
                {rows.map((r, i) => (
                  <tr key={i} className="border-t border-line">
                    <td className={`px-3 py-2 ${r.subjectName ? 'text-ink-dark' : 'text-ink-muted'}`}>
                      {r.subjectName}
                    </td>
                    <td className="px-3 py-2">{r.subjectCode ?? '—'}</td>
                    <td className="px-3 py-2">{r.section}</td>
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
