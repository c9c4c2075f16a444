// The campuses' writes, each through the kit's sendWrite and worded for this screen. React-free,
// so they are tested against a fake network.
import { notSent, sendWrite, type WriteResult } from '../../workspace/kit';
import {
  createBody,
  editBase,
  editBody,
  setMainBase,
  TEXTS,
  writes,
  type BranchCampus,
  type BranchForm,
} from './rules';

/** A new campus of the signed-in school; without the school's identifier nothing is sent. */
export function addBranch(form: BranchForm, schoolId: string): Promise<WriteResult> {
  if (!schoolId) return Promise.resolve(notSent(TEXTS.noSchool));
  return sendWrite({
    meta: writes.create(createBody(form, schoolId)),
    refusedText: TEXTS.failedCreate,
    queuedText: TEXTS.queuedAdd,
  });
}

/** `shown`: the campus the form was filled from, so a colleague's newer change is merged, not overwritten. */
export function editBranch(shown: BranchCampus, form: BranchForm): Promise<WriteResult> {
  const body = editBody(form);
  return sendWrite({
    meta: writes.edit(shown._id, body, editBase(shown, body)),
    refusedText: TEXTS.failedUpdate,
    queuedText: TEXTS.queuedEdit,
  });
}

export const deleteBranch = (branch: BranchCampus): Promise<WriteResult> =>
  sendWrite({ meta: writes.remove(branch._id), refusedText: TEXTS.failedDelete, queuedText: TEXTS.queuedDelete });

/** `mainShown`: the main campus as the page showed it, when it did. */
export const setMainBranch = (branch: BranchCampus, mainShown: BranchCampus | undefined): Promise<WriteResult> =>
  sendWrite({
    meta: writes.setMain(branch, setMainBase(branch, mainShown)),
    refusedText: TEXTS.failedSetMain,
    queuedText: TEXTS.queuedMain,
  });
