// Automation builds only: the admissions screen's writes on window.__ZENLORA_AUTOMATION_HOOKS__, so
// the chaos run decides applicants as the screen does, from two programs at once.
import { approveApplicant, declineApplicant, openCycle, toggleCycle } from './intake';

if (__ZENLORA_AUTOMATION__ && typeof window !== 'undefined') {
  window.__ZENLORA_AUTOMATION_HOOKS__ = {
    ...(window.__ZENLORA_AUTOMATION_HOOKS__ ?? {}),
    admissions: { approveApplicant, declineApplicant, openCycle, toggleCycle },
  };
}
