// The class arms' reads and writes: the arms with their form masters worked out from the
// assignment history, the teachers (narrowed to teachers offline too), and every write through
// the write queue. React-free, so the flows are tested against a fake network.
import axios from 'axios';
import { apiClient } from '../../core/apiClient';
import { describeLoadError, loadWholeList, sendWrite, type ListResult } from '../../workspace/kit';
import {
  CLASSES_LIST,
  formMasters,
  HISTORY_URL,
  pickClasses,
  pickHistory,
  TEXTS,
  withFormMasters,
  writes,
  type ClassArm,
  type ShownArm,
} from './rules';

export interface ArmsLoad {
  arms: ShownArm[];
  fromOfflineCache: boolean;
  cachedAt: string | null;
  error: string | null;
}

/** The school's arms; their form masters from the history, else as the server sent them. */
export async function loadArms(signal?: AbortSignal): Promise<ArmsLoad> {
  let list: ListResult<ClassArm>;
  try {
    list = await loadWholeList(CLASSES_LIST.url, { ...CLASSES_LIST.params }, pickClasses, signal);
  } catch (err) {
    if (axios.isCancel(err)) throw err;
    return { arms: [], fromOfflineCache: false, cachedAt: null, error: describeLoadError(err, TEXTS.failedLoad) };
  }
  let masters: Map<string, string> | null = null;
  try {
    const history = pickHistory((await apiClient.get(HISTORY_URL)).data);
    if (history) masters = formMasters(history);
  } catch (err) {
    if (axios.isCancel(err)) throw err;
  }
  return {
    arms: withFormMasters(list.items, masters),
    fromOfflineCache: list.fromOfflineCache,
    cachedAt: list.cachedAt,
    error: null,
  };
}

export const addArm = (body: Record<string, string>) =>
  sendWrite({ meta: writes.add(body), refusedText: TEXTS.failedAdd, queuedText: TEXTS.queuedAdd });

export const addArms = (body: { classes: Array<Record<string, string>> }) =>
  sendWrite({ meta: writes.bulk(body), refusedText: TEXTS.failedBulk, queuedText: TEXTS.queuedBulk });

export const editArm = (cls: ClassArm, body: Record<string, string>) =>
  sendWrite({ meta: writes.edit(cls, body), refusedText: TEXTS.failedEdit, queuedText: TEXTS.queuedEdit });

export const deleteArm = (cls: ClassArm) =>
  sendWrite({ meta: writes.remove(cls._id), refusedText: TEXTS.failedDelete, queuedText: TEXTS.queuedDelete });

export const assignFormMaster = (cls: ClassArm, body: Record<string, string>) =>
  sendWrite({ meta: writes.assign(cls, body), refusedText: TEXTS.failedAssign, queuedText: TEXTS.queuedAssign });
