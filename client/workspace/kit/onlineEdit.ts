// Edits that are only made online (settings): sent at once, never queued, and conflict-safe like
// queued ones. The edit names the version it was based on (If-Match); when a colleague changed the
// record meanwhile the server answers 412 with the record as it stands, and the edit is merged field
// by field from what it was based on: fields the user did not change take the server's values, and
// the merged edit is sent again on the new version. A field both changed differently is a clash: the
// edit is not sent, and the caller shows the server's values with the fields named.
import axios from 'axios';
import { apiClient } from '../../core/apiClient';
import {
  IF_MATCH_HEADER,
  MAX_MERGE_ROUNDS,
  mergeStale,
  staleAnswer,
  type Clash,
  type WriteBase,
} from '../../core/mutationQueue';
import { describeRequestError } from './requestError';

export interface OnlineEdit {
  method: 'POST' | 'PUT' | 'PATCH' | 'DELETE';
  path: string;
  body?: Record<string, unknown>;
  /** What the edit was based on (`baseFromRecord`); none: sent without a precondition. A base
   *  without fields (a switch, a removal) is never merged: a newer record means the edit is stale. */
  base?: WriteBase;
  /** The refusal's text when the server gives no reason. */
  refusedText: string;
}

export type OnlineEditResult =
  | { outcome: 'sent'; body: unknown }
  /** Changed on the server meanwhile in a way the edit cannot be merged with; nothing was applied. */
  | { outcome: 'stale'; clashes: Clash[]; current: unknown; message: string }
  | { outcome: 'refused'; message: string; error: unknown };

/** "Someone else changed Motto meanwhile..." */
export function staleText(clashes: readonly Clash[]): string {
  const labels = [...new Set(clashes.map((c) => c.label || c.field))];
  const what = labels.length > 0 ? labels.join(', ') : 'this';
  return `Someone else changed ${what} on the server meanwhile, so your change was not saved. The screen now shows the values on the server: check them and make your change again if it is still needed.`;
}

const statusOf = (error: unknown) => (axios.isAxiosError(error) ? error.response?.status : undefined);

export async function sendOnlineEdit(edit: OnlineEdit): Promise<OnlineEditResult> {
  let body = edit.body;
  let base = edit.base;
  for (let round = 0; ; round++) {
    try {
      const answer = await apiClient.request({
        method: edit.method,
        url: edit.path,
        data: body,
        headers: base ? { [IF_MATCH_HEADER]: `"${base.version}"` } : undefined,
      });
      return { outcome: 'sent', body: answer.data };
    } catch (error) {
      const stale =
        statusOf(error) === 412 && base ? staleAnswer(axios.isAxiosError(error) ? error.response?.data : null) : null;
      if (!stale || !base) return { outcome: 'refused', message: describeRequestError(error, edit.refusedText), error };
      const mergeable = base.fields !== undefined && Object.keys(base.fields).length > 0 && round < MAX_MERGE_ROUNDS;
      if (!mergeable) return { outcome: 'stale', clashes: [], current: stale.record, message: staleText([]) };
      const merged = mergeStale({ path: edit.path, payload: body, base }, stale.record, stale.version);
      if (merged.clashes.length > 0)
        return { outcome: 'stale', clashes: merged.clashes, current: stale.record, message: staleText(merged.clashes) };
      body = merged.payload as Record<string, unknown> | undefined;
      base = merged.base;
    }
  }
}
