// "Bulk Student Admissions": a class list from a spreadsheet, checked here, admitted in one request.
import { useCallback, useMemo } from 'react';
import {
  columnNames,
  ErrorBanner,
  readSpreadsheet,
  sheetRowNumber,
  SheetImportDialog,
  useSheetImport,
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

export function BulkUploadDialog({ classes, classesLoaded, onClose, onImported }: BulkUploadDialogProps) {
  const parse = useCallback(
    async (file: File): Promise<ParsedRow[]> =>
      (await readSpreadsheet(file, { textColumns: IMPORT_TEXT_COLUMNS })).map((r, i) =>
        importRowOf(r, classes, sheetRowNumber(r, i)),
      ),
    [classes],
  );
  const sheet = useSheetImport(parse, TEXTS.failedParse);
  const { write } = sheet;
  const plan = useMemo(() => importPlan(sheet.rows), [sheet.rows]);

  const submit = () => {
    if (write.busy) return;
    const check = checkImport(sheet.rows, classesLoaded);
    if (check.kind === 'nothing') return;
    if (check.kind === 'refused') {
      write.setError(check.error);
      return;
    }
    void write.run(
      () => admitMany(check.rows),
      (result) => {
        sheet.clear();
        onImported(result, check.rows);
      },
    );
  };

  return (
    <SheetImportDialog
      title="Bulk Student Admissions"
      intro={
        <>
          Upload an Excel (.xlsx or .xls) file. Columns:{' '}
          {columnNames(REQUIRED_COLUMNS, (n) => (n === 'Class' ? ' (e.g. JSS1 A)' : undefined))}; optional{' '}
          {columnNames(OPTIONAL_COLUMNS)}.
        </>
      }
      sheet={sheet}
      fileTestId="bulk-upload-file"
      importLabel={`Import ${plan.kept.length} Students`}
      importDisabled={plan.kept.length === 0}
      onImport={submit}
      onClose={onClose}
      notice={!classesLoaded && <ErrorBanner message={TEXTS.importNeedsClasses} />}
      leftOut={plan.skipped.map(skippedRowText)}
      preview={{
        columns: ['Name', 'Reg No', 'Class'],
        rows: plan.kept,
        cells: (r) => [
          { value: `${r.firstName} ${r.lastName}`, className: 'text-ink-dark' },
          r.registrationNumber,
          { value: previewClassText(r), className: r.sectionName ? '' : 'font-semibold text-red-600' },
        ],
      }}
    />
  );
}
