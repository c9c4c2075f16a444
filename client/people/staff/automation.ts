// Automation builds only: the staff directory's own writes on window.__ZENLORA_AUTOMATION_HOOKS__,
// so the chaos run adds, edits, imports and switches members with the very bodies the screen
// builds and through the same write path. Loaded on demand by main.tsx.
import { mutationQueue } from '../../core/mutationQueue';
import { loadWholeList, pendingWritesOf } from '../../workspace/kit';
import { addStaff, addStaffMany, editStaff, toggleStaffStatus } from './directory';
import {
  emptyStaffForm,
  importPlan,
  importRowOf,
  pickStaff,
  STAFF_LIST,
  staffFormOf,
  withPendingStaff,
  type StaffRecord,
} from './rules';

/** The directory as the screen shows it: the list read (or its offline copy) with the queued writes over it. */
async function shownStaff(): Promise<StaffRecord[]> {
  const list = await loadWholeList(STAFF_LIST.url, { ...STAFF_LIST.params }, pickStaff);
  return withPendingStaff(list.items, pendingWritesOf(mutationQueue.getState().mutations, 'general'));
}

if (__ZENLORA_AUTOMATION__ && typeof window !== 'undefined') {
  window.__ZENLORA_AUTOMATION_HOOKS__ = {
    ...(window.__ZENLORA_AUTOMATION_HOOKS__ ?? {}),
    staff: {
      addStaff,
      addStaffMany,
      editStaff,
      toggleStaffStatus,
      shownStaff,
      emptyStaffForm,
      staffFormOf,
      importRowOf,
      importPlan,
    },
  };
}
