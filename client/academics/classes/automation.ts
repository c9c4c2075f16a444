// Automation builds only: the class arms' own writes on window.__ZENLORA_AUTOMATION_HOOKS__, so
// the chaos run creates and edits arms with the very bodies the screen builds and through the same
// path, from the arms as the screen shows them (this computer's queued changes laid over the read).
import { mutationQueue } from '../../core/mutationQueue';
import { loadWholeList, pendingWritesOf } from '../../workspace/kit';
import { addArm, addArms, editArm, loadArms } from './classes';
import { addBody, armsWithPending, bulkBody, editBody, editFormOf, pickSections, SECTIONS_LIST } from './rules';

/** The arms and sections as the screen shows them; a failed read of the arms throws its text. */
async function shownArms() {
  const [arms, sections] = await Promise.all([
    loadArms(),
    loadWholeList(SECTIONS_LIST.url, { ...SECTIONS_LIST.params }, pickSections),
  ]);
  if (arms.error) throw new Error(arms.error);
  const pending = pendingWritesOf(mutationQueue.getState().mutations, 'classes');
  return { arms: armsWithPending(arms.arms, pending, sections.items), sections: sections.items };
}

if (__ZENLORA_AUTOMATION__ && typeof window !== 'undefined') {
  window.__ZENLORA_AUTOMATION_HOOKS__ = {
    ...(window.__ZENLORA_AUTOMATION_HOOKS__ ?? {}),
    classes: { addArm, addArms, addBody, bulkBody, loadArms, editArm, editBody, editFormOf, shownArms },
  };
}
