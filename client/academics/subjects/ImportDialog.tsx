// "Bulk Import Curriculum": subjects from a spreadsheet, checked and listed here before one
// request sends them all.
import { useCallback } from 'react';
import { ColumnName, SheetImportDialog, useSheetImport, type SentOrQueued } from '../../workspace/kit';
import { importSubjects, readSubjectsFile } from './curriculum';
import { checkImport, TEXTS, type ImportRow, type Section } from './rules';

export interface ImportDialogProps {
  sections: readonly Section[];
  onClose: () => void;
  onImported: (result: SentOrQueued<unknown>) => void;
}

export function ImportDialog({ sections, onClose, onImported }: ImportDialogProps) {
  const parse = useCallback((file: File) => readSubjectsFile(file, sections), [sections]);
  const sheet = useSheetImport<ImportRow>(parse, TEXTS.failedParse);
  const { write } = sheet;

  const submit = () => {
    const check = checkImport(sheet.rows, sections);
    if (check.kind === 'nothing') return;
    if (check.kind === 'refused') return write.setError(check.error);
    void write.run(
      () => importSubjects(check.rows),
      (result) => {
        sheet.clear();
        onImported(result);
      },
    );
  };

  return (
    <SheetImportDialog
      title="Bulk Import Curriculum"
      intro={
        <>
          Upload an Excel (.xlsx or .xls) file with columns <ColumnName name="Subject Name" />,{' '}
          <ColumnName name="Subject Code" /> and <ColumnName name="Section" />.
        </>
      }
      sheet={sheet}
      fileTestId="subjects-upload-file"
      importLabel={`Import ${sheet.rows.length} Subjects`}
      onImport={submit}
      onClose={onClose}
      preview={{
        columns: ['Name', 'Code', 'Section'],
        rows: sheet.rows,
        cells: (r) => [
          { value: r.subjectName, className: r.subjectName ? 'text-ink-dark' : 'text-ink-muted' },
          r.subjectCode ?? '—',
          r.section,
        ],
      }}
    />
  );
}
