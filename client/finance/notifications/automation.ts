// Automation builds only: the notification centre's writes on window.__ZENLORA_AUTOMATION_HOOKS__,
// so the chaos run publishes, edits, turns off and on and deletes notices through the same write
// path as the screen, from the list as the screen shows it (queued changes laid over the last read).
import { mutationQueue } from '../../core/mutationQueue';
import { pendingWritesOf } from '../../workspace/kit';
import { deleteNotice, editNotice, publishNotice, toggleNotice } from './notices';
import { emptyPublishForm, withPending, type Notice } from './rules';

const shownNotices = (notices: readonly Notice[]) =>
  withPending(notices, pendingWritesOf(mutationQueue.getState().mutations, 'general'), []).map((r) => r.notice);

if (__ZENLORA_AUTOMATION__ && typeof window !== 'undefined') {
  window.__ZENLORA_AUTOMATION_HOOKS__ = {
    ...(window.__ZENLORA_AUTOMATION_HOOKS__ ?? {}),
    notifications: { publishNotice, editNotice, toggleNotice, deleteNotice, emptyPublishForm, shownNotices },
  };
}
