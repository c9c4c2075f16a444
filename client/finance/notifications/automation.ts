// Automation builds only: the notification centre's writes on window.__ZENLORA_AUTOMATION_HOOKS__,
// so the chaos run publishes, edits, turns off and on and deletes notices through the same write
// path as the screen.
import { deleteNotice, editNotice, publishNotice, toggleNotice } from './notices';
import { emptyPublishForm } from './rules';

if (__ZENLORA_AUTOMATION__ && typeof window !== 'undefined') {
  window.__ZENLORA_AUTOMATION_HOOKS__ = {
    ...(window.__ZENLORA_AUTOMATION_HOOKS__ ?? {}),
    notifications: { publishNotice, editNotice, toggleNotice, deleteNotice, emptyPublishForm },
  };
}
