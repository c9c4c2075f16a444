// Automation builds only: the curriculum's own writes on window.__ZENLORA_AUTOMATION_HOOKS__, so
// the chaos run adds and edits subjects with the very bodies the screen builds and through the same
// path, from the subjects as the screen shows them (this computer's queued changes laid over the read).
import { mutationQueue } from '../../core/mutationQueue';
import { loadWholeList, pendingWritesOf } from '../../workspace/kit';
import { saveSubject } from './curriculum';
import {
  editFormOf,
  pickSections,
  pickSubjects,
  SECTIONS_LIST,
  subjectBody,
  subjectsWithPending,
  SUBJECTS_LIST,
} from './rules';

/** The subjects and sections as the screen shows them. */
async function shownSubjects() {
  const [subjects, sections] = await Promise.all([
    loadWholeList(SUBJECTS_LIST.url, { ...SUBJECTS_LIST.params }, pickSubjects),
    loadWholeList(SECTIONS_LIST.url, { ...SECTIONS_LIST.params }, pickSections),
  ]);
  const pending = pendingWritesOf(mutationQueue.getState().mutations, 'general');
  return { subjects: subjectsWithPending(subjects.items, pending), sections: sections.items };
}

if (__ZENLORA_AUTOMATION__ && typeof window !== 'undefined') {
  window.__ZENLORA_AUTOMATION_HOOKS__ = {
    ...(window.__ZENLORA_AUTOMATION_HOOKS__ ?? {}),
    subjects: { saveSubject, subjectBody, editFormOf, shownSubjects },
  };
}
