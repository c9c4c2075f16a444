// The curriculum's reads and writes: the teacher's own allocations (narrowed from the school's
// offline), the spreadsheet read for an import, the export, and every write through the write
// queue. React-free, so the flows are tested against a fake network.
import { exportSpreadsheet, readSpreadsheet, sendWrite } from '../../workspace/kit';
import {
  allocationsOf,
  ALLOCATIONS_LIST,
  EXPORT_COLUMNS,
  EXPORT_FILE,
  EXPORT_SHEET,
  exportRow,
  IMPORT_TEXT_COLUMNS,
  importRowOf,
  TEXTS,
  writes,
  type Allocation,
  type ImportRow,
  type Section,
  type Subject,
} from './rules';

/** Offline, one teacher's allocations are the school's saved ones narrowed to that teacher. */
export const ownAllocations = (teacherId: string) => ({
  whole: { ...ALLOCATIONS_LIST.params },
  keep: (a: Allocation) => allocationsOf([a], teacherId).length === 1,
});

/** The first sheet's rows as subjects; rejects with the kit's SpreadsheetReadError for a file that is no workbook. */
export async function readSubjectsFile(file: Blob | ArrayBuffer, sections: readonly Section[]): Promise<ImportRow[]> {
  const rows = await readSpreadsheet(file, { textColumns: IMPORT_TEXT_COLUMNS });
  return rows.map((r) => importRowOf(r, sections));
}

export const exportCurriculum = (subjects: readonly Subject[]) =>
  exportSpreadsheet(subjects.map(exportRow), EXPORT_COLUMNS, EXPORT_SHEET, EXPORT_FILE);

export const saveSubject = (editing: Subject | null, body: Record<string, string>) =>
  sendWrite({
    meta: editing ? writes.edit(editing, body) : writes.add(body),
    refusedText: TEXTS.failedSave,
    queuedText: TEXTS.queuedSubject,
  });

export const toggleSubject = (subject: Subject) =>
  sendWrite({ meta: writes.setStatus(subject), refusedText: TEXTS.failedStatus, queuedText: TEXTS.queuedStatus });

export const importSubjects = (rows: ImportRow[]) =>
  sendWrite({ meta: writes.importMany(rows), refusedText: TEXTS.failedImport, queuedText: TEXTS.queuedImport });

export const allocate = (body: Record<string, string>) =>
  sendWrite({ meta: writes.allocate(body), refusedText: TEXTS.failedAllocate, queuedText: TEXTS.queuedAllocation });
