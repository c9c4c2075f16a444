// Automation builds only: the students directory's own writes on window.__ZENLORA_AUTOMATION_HOOKS__,
// so the chaos run makes admissions, edits, status changes and bulk admissions with the very
// bodies the screen builds and through the same write path. Loaded on demand by main.tsx.
import { admitMany, admitStudent, editStudent, loadClasses, toggleStatus } from './directory';
import { checkImport, editFormOf, emptyAdmission, importRowOf } from './rules';

if (__ZENLORA_AUTOMATION__ && typeof window !== 'undefined') {
  window.__ZENLORA_AUTOMATION_HOOKS__ = {
    ...(window.__ZENLORA_AUTOMATION_HOOKS__ ?? {}),
    students: {
      admitStudent,
      admitMany,
      editStudent,
      toggleStatus,
      loadClasses,
      emptyAdmission,
      editFormOf,
      importRowOf,
      checkImport,
    },
  };
}
