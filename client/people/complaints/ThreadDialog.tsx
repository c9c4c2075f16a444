// A ticket read as a thread: the original description and every reply, in the server's order.
// Ticket texts are shown as text, never as markup.
import { Button, formatDate, Modal, PendingMark } from '../../workspace/kit';
import { isResolved, senderName, senderRole, TEXTS, type ShownComplaint } from './rules';

export interface ThreadDialogProps {
  ticket: ShownComplaint;
  resolving: boolean;
  /** Null: the signed-in role may not (not offered). */
  onResolve: (() => void) | null;
  onReply: (() => void) | null;
  onClose: () => void;
}

export function ThreadDialog({ ticket, resolving, onResolve, onReply, onClose }: ThreadDialogProps) {
  const replies = ticket.replies ?? [];
  return (
    <Modal
      open
      title={ticket.subject ?? ''}
      onClose={onClose}
      wide
      footer={
        <>
          {!isResolved(ticket) && onResolve && (
            <Button busy={resolving} onClick={onResolve}>
              Mark Resolved
            </Button>
          )}
          {onReply && (
            <Button tone="primary" onClick={onReply}>
              Reply
            </Button>
          )}
          <Button onClick={onClose}>Close</Button>
        </>
      }
    >
      <div className="flex flex-col gap-4" data-testid="ticket-thread">
        <p className="text-sm text-ink-muted">
          {`From ${senderName(ticket)} (${senderRole(ticket) || 'Staff'})`} <PendingMark state={ticket.pending} />
        </p>
        <section className="rounded-xl bg-page p-4">
          <p className="text-xs font-semibold text-ink-muted">
            {'Original Description: '}
            {formatDate(ticket.createdAt)}
          </p>
          <p className="mt-1 whitespace-pre-wrap text-sm text-ink-dark">{ticket.message}</p>
        </section>
        <section>
          <h3 className="mb-2 text-sm font-semibold text-ink-dark">Investigation Thread & Replies</h3>
          {replies.length === 0 ? (
            <p className="text-sm text-ink-muted">{TEXTS.noReplies}</p>
          ) : (
            <ol className="flex flex-col gap-2">
              {replies.map((r, i) => (
                <li key={i} className="rounded-xl border border-line p-3" data-testid="ticket-reply">
                  <p className="flex flex-wrap items-center gap-2 text-xs text-ink-muted">
                    <span className="font-semibold">{r.senderModel || 'Staff'}</span>
                    <span>{formatDate(r.createdAt)}</span>
                    <PendingMark state={r.pending} />
                  </p>
                  <p className="mt-1 whitespace-pre-wrap text-sm text-ink-dark">{r.message}</p>
                </li>
              ))}
            </ol>
          )}
        </section>
      </div>
    </Modal>
  );
}
