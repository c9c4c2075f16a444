// "Bulk Staff & Faculty Admissions": members from a spreadsheet, checked here (every row left out
// is listed with its reason before anything is sent), added in one request.
import { useCallback, useMemo } from 'react';
import {
  ColumnName,
  columnNames,
  readSpreadsheet,
  sheetRowNumber,
  SheetImportDialog,
  useSheetImport,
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

export function BulkImportDialog({ user, onClose, onImported }: BulkImportDialogProps) {
  const parse = useCallback(
    async (file: File): Promise<ParsedStaffRow[]> =>
      (await readSpreadsheet(file, { textColumns: IMPORT_TEXT_COLUMNS })).map((r, i) =>
        importRowOf(r, user, sheetRowNumber(r, i)),
      ),
    [user],
  );
  const sheet = useSheetImport(parse, TEXTS.failedParse);
  const { write } = sheet;
  const plan = useMemo(() => importPlan(sheet.rows), [sheet.rows]);

  const submit = () => {
    const rows = plan.rows;
    if (write.busy || rows.length === 0) return;
    void write.run(
      () => addStaffMany(rows),
      (result) => {
        sheet.clear();
        onImported(result, rows);
      },
    );
  };

  return (
    <SheetImportDialog
      title="Bulk Staff & Faculty Admissions"
      intro={
        <>
          Upload an Excel (.xlsx or .xls) file. Columns: <ColumnName name="Full Name" /> (or{' '}
          <ColumnName name="First Name" />/<ColumnName name="Surname" />
          ), {columnNames(COLUMNS)}.
        </>
      }
      sheet={sheet}
      fileTestId="staff-import-file"
      importLabel={`Import ${plan.rows.length} Staff`}
      importDisabled={plan.rows.length === 0}
      onImport={submit}
      onClose={onClose}
      leftOut={plan.refused.map(refusedRowText)}
      leftOutTestId="staff-import-refused"
      preview={{
        columns: ['Name', 'Staff ID', 'Role'],
        rows: plan.rows,
        cells: (r) => [{ value: `${r.firstName} ${r.surname}`, className: 'text-ink-dark' }, r.staffId, r.staffType],
        testId: 'staff-import-preview',
      }}
    />
  );
}
