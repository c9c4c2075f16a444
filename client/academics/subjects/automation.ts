// Automation builds only: the curriculum's own writes on window.__ZENLORA_AUTOMATION_HOOKS__, so
// the chaos run adds subjects with the very bodies the screen builds and through the same path.
import { saveSubject } from './curriculum';
import { subjectBody } from './rules';

if (__ZENLORA_AUTOMATION__ && typeof window !== 'undefined') {
  window.__ZENLORA_AUTOMATION_HOOKS__ = {
    ...(window.__ZENLORA_AUTOMATION_HOOKS__ ?? {}),
    subjects: { saveSubject, subjectBody },
  };
}
