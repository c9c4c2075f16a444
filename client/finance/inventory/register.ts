// The inventory register's writes, each through the kit's sendWrite with the notice the screen
// shows when it is queued; the form's checks first. React-free.
import type { MutationMeta } from '../../core/mutationQueue';
import { notSent, sendWrite, type WriteResult } from '../../workspace/kit';
import {
  issueBody,
  itemBody,
  noticeOf,
  restockBody,
  TEXTS,
  writes,
  type Checked,
  type InventoryItem,
  type ItemForm,
} from './rules';

/** A write's outcome and the success text its notice is made from ("Item added"). */
export interface ItemWrite {
  result: WriteResult;
  success: string;
}

async function send<T>(check: Checked<T>, meta: (value: T) => MutationMeta, success: string): Promise<ItemWrite> {
  if (!check.ok) return { result: notSent(check.message), success };
  const result = await sendWrite({
    meta: meta(check.value),
    refusedText: TEXTS.failedSave,
    queuedText: noticeOf(success, true),
  });
  return { result, success };
}

/** Adds an item (`item` null) or saves the edit of one; an edit never sends a quantity. */
export function saveItem(item: InventoryItem | null, form: ItemForm): Promise<ItemWrite> {
  return item === null
    ? send(itemBody(form, true), writes.add, TEXTS.added)
    : send(itemBody(form, false), (body) => writes.update(item, body), TEXTS.updated);
}

export const restockItem = (item: InventoryItem, quantity: string, notes: string) =>
  send(restockBody(quantity, notes), (body) => writes.restock(item._id, body), TEXTS.restocked);

export const issueItem = (item: InventoryItem, quantity: string, issuedTo: string, note: string) =>
  send(issueBody(item, quantity, issuedTo, note), (body) => writes.issue(item._id, body), TEXTS.issued);

export const deleteItem = (item: InventoryItem) =>
  send({ ok: true, value: null }, () => writes.remove(item._id), TEXTS.deleted);
