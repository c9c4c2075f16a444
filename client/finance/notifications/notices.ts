// The notification centre's writes, each through the kit's sendWrite (sent, queued with its notice,
// or refused with the server's reason), the form's checks first. An attachment goes up before the
// notice, straight to the server: a file is never kept on this computer to be sent later, so a
// notice with one cannot be published offline. React-free.
import axios from 'axios';
import { schoolStore } from '../../core/schoolStore';
import {
  describeRequestError,
  notSent,
  sendWrite,
  uploadFile,
  UploadRefusedError,
  type WriteResult,
} from '../../workspace/kit';
import {
  ATTACHMENT_POLICY,
  nextStatus,
  publishBody,
  publishReady,
  TEXTS,
  writes,
  type Notice,
  type PublishForm,
} from './rules';

/** A write's outcome and the green notice it leaves (null: none). */
export interface NoticeWrite {
  result: WriteResult;
  notice: string | null;
}

const noticeOf = (result: WriteResult, sent: string | null): string | null =>
  result.outcome === 'queued' ? result.notice : result.outcome === 'sent' ? sent : null;

/** Uploads the attachment; its address, or the refusal as a result not sent. */
async function uploadAttachment(file: File): Promise<{ url: string } | { refused: WriteResult }> {
  if (schoolStore.getState().isOfflineMode) return { refused: notSent(TEXTS.attachmentOffline) };
  try {
    return { url: await uploadFile(file, ATTACHMENT_POLICY, { noUrlText: TEXTS.failedPublish }) };
  } catch (err) {
    if (axios.isCancel(err)) throw err;
    if (err instanceof UploadRefusedError) return { refused: notSent(err.message) };
    // No answer at all: the server went away since the form was opened.
    const answered = (err as { response?: unknown }).response !== undefined;
    if (!answered && axios.isAxiosError(err)) return { refused: notSent(TEXTS.attachmentOffline) };
    return { refused: notSent(describeRequestError(err, TEXTS.failedPublish)) };
  }
}

export async function publishNotice(form: PublishForm): Promise<NoticeWrite> {
  if (!publishReady(form)) return { result: notSent(''), notice: null };
  const checked = publishBody(form);
  if (!checked.ok) return { result: notSent(checked.message), notice: null };
  const body = checked.value;
  if (form.file) {
    const upload = await uploadAttachment(form.file);
    if ('refused' in upload) return { result: upload.refused, notice: null };
    body.file = upload.url;
  }
  const result = await sendWrite({
    meta: writes.publish(body),
    refusedText: TEXTS.failedPublish,
    queuedText: TEXTS.queuedPublish,
  });
  return { result, notice: noticeOf(result, TEXTS.published) };
}

export async function editNotice(notice: Notice, header: string, message: string): Promise<NoticeWrite> {
  if (!publishReady({ header, message })) return { result: notSent(''), notice: null };
  const result = await sendWrite({
    meta: writes.edit(notice, header, message),
    refusedText: TEXTS.failedUpdate,
    queuedText: TEXTS.queuedUpdate,
  });
  return { result, notice: noticeOf(result, TEXTS.updated) };
}

/** Turns an active notice off and any other on. */
export async function toggleNotice(notice: Notice): Promise<NoticeWrite> {
  const result = await sendWrite({
    meta: writes.setStatus(notice, nextStatus(notice)),
    refusedText: TEXTS.failedStatus,
    queuedText: TEXTS.queuedStatus,
  });
  return { result, notice: noticeOf(result, null) };
}

export async function deleteNotice(notice: Notice): Promise<NoticeWrite> {
  const result = await sendWrite({
    meta: writes.remove(notice),
    refusedText: TEXTS.failedDelete,
    queuedText: TEXTS.queuedDelete,
  });
  return { result, notice: noticeOf(result, TEXTS.deleted) };
}
