// Automation builds only: the desk's writes on window.__ZENLORA_AUTOMATION_HOOKS__, so the chaos run
// files, answers and resolves tickets as the screen does.
import { fileTicket, postReply, resolveTicket } from './desk';

if (__ZENLORA_AUTOMATION__ && typeof window !== 'undefined') {
  window.__ZENLORA_AUTOMATION_HOOKS__ = {
    ...(window.__ZENLORA_AUTOMATION_HOOKS__ ?? {}),
    complaints: { fileTicket, postReply, resolveTicket },
  };
}
