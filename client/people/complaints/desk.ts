// The desk's writes, each through the kit's sendWrite and worded for this screen.
import { sendWrite, type WriteResult } from '../../workspace/kit';
import { resolveBase, TEXTS, writes, type Complaint, type TicketForm } from './rules';

export const fileTicket = (form: TicketForm): Promise<WriteResult> =>
  sendWrite({ meta: writes.file(form), refusedText: TEXTS.failedFile, queuedText: TEXTS.queuedFile });

export const postReply = (ticket: Complaint, message: string): Promise<WriteResult<{ complaint?: unknown }>> =>
  sendWrite({ meta: writes.reply(ticket._id, message), refusedText: TEXTS.failedReply, queuedText: TEXTS.queuedReply });

/** On the version the thread showed, so a colleague's newer change to the ticket is merged. */
export const resolveTicket = (ticket: Complaint): Promise<WriteResult> =>
  sendWrite({
    meta: writes.resolve(ticket, resolveBase(ticket)),
    refusedText: TEXTS.failedResolve,
    queuedText: TEXTS.queuedResolve,
  });
