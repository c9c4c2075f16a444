// Automation builds only: the register's own reads and writes on window.__ZENLORA_AUTOMATION_HOOKS__,
// so the chaos run and the benchmarks take registers with the very bodies the screen builds and
// through the same write path. Loaded on demand by main.tsx.
import { mutationQueue } from '../../core/mutationQueue';
import { pendingWritesOf } from '../../workspace/kit';
import { loadClasses, loadRegister, saveRegister } from './register';
import { queuedMarks, type AttendanceStatus } from './rules';

if (__ZENLORA_AUTOMATION__ && typeof window !== 'undefined') {
  window.__ZENLORA_AUTOMATION_HOOKS__ = {
    ...(window.__ZENLORA_AUTOMATION_HOOKS__ ?? {}),
    attendance: {
      loadClasses,
      loadRegister,
      saveRegister,
      /** The marks of this class's and day's register still queued, as the screen lays them over the register read. */
      queuedMarks: (classId: string, date: string, loaded?: Record<string, AttendanceStatus | undefined>) =>
        queuedMarks(pendingWritesOf(mutationQueue.getState().mutations, 'attendance'), classId, date, loaded),
    },
  };
}
