// Automation builds only: the staff directory's own writes on window.__ZENLORA_AUTOMATION_HOOKS__,
// so the chaos run adds, edits, imports and switches members with the very bodies the screen
// builds and through the same write path. Loaded on demand by main.tsx.
import { loadWholeList } from '../../workspace/kit';
import { addStaff, addStaffMany, editStaff, toggleStaffStatus } from './directory';
import { emptyStaffForm, importPlan, importRowOf, pickStaff, STAFF_LIST, staffFormOf } from './rules';

if (__ZENLORA_AUTOMATION__ && typeof window !== 'undefined') {
  window.__ZENLORA_AUTOMATION_HOOKS__ = {
    ...(window.__ZENLORA_AUTOMATION_HOOKS__ ?? {}),
    staff: {
      addStaff,
      addStaffMany,
      editStaff,
      toggleStaffStatus,
      loadStaff: async () => (await loadWholeList(STAFF_LIST.url, { ...STAFF_LIST.params }, pickStaff)).items,
      emptyStaffForm,
      staffFormOf,
      importRowOf,
      importPlan,
    },
  };
}
