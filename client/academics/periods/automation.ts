// Automation builds only: the academic periods' own writes on window.__ZENLORA_AUTOMATION_HOOKS__,
// so the chaos run activates sessions and terms through the very path the screen uses.
import { activateSession, activateTerm, createSession, createTerm } from './periods';

if (__ZENLORA_AUTOMATION__ && typeof window !== 'undefined') {
  window.__ZENLORA_AUTOMATION_HOOKS__ = {
    ...(window.__ZENLORA_AUTOMATION_HOOKS__ ?? {}),
    periods: { activateSession, activateTerm, createSession, createTerm },
  };
}
