// The inventory register's writes, each through the write queue and answered with the notice the
// screen shows; refusals worded by describeRequestError. React-free.
import type { MutationMeta } from '../../core/mutationQueue';
import { sendWrite } from '../../workspace/kit';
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

/** A write the server refused, or the form's first fault: the text for the dialog. */
export class RefusedWrite extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'RefusedWrite';
  }
}

export interface WriteReport {
  queued: boolean;
  notice: string;
}

function valid<T>(check: Checked<T>): T {
  if (!check.ok) throw new RefusedWrite(check.message);
  return check.value;
}

async function send(meta: MutationMeta, success: string): Promise<WriteReport> {
  const queuedText = noticeOf(success, true);
  const result = await sendWrite({ meta, refusedText: TEXTS.failedSave, queuedText });
  if (result.outcome === 'refused') throw new RefusedWrite(result.message);
  return { queued: result.outcome === 'queued', notice: noticeOf(success, result.outcome === 'queued') };
}

/** Adds an item (`item` null) or saves the edit of one; an edit never sends a quantity. */
export function saveItem(item: InventoryItem | null, form: ItemForm): Promise<WriteReport> {
  const body = valid(itemBody(form, item === null));
  return item === null ? send(writes.add(body), TEXTS.added) : send(writes.update(item, body), TEXTS.updated);
}

export const restockItem = (item: InventoryItem, quantity: string, notes: string) =>
  send(writes.restock(item._id, valid(restockBody(quantity, notes))), TEXTS.restocked);

export const issueItem = (item: InventoryItem, quantity: string, issuedTo: string, note: string) =>
  send(writes.issue(item._id, valid(issueBody(item, quantity, issuedTo, note))), TEXTS.issued);

export const deleteItem = (item: InventoryItem) => send(writes.remove(item._id), TEXTS.deleted);
