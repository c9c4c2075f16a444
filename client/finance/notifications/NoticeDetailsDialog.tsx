// A notice's details: its text as text, its sender, class and attachment (opened only when it is a
// web address, in the desktop's browser), and for a notice the staff member may manage: Delete,
// Turn off or on, and Edit. Refusals are told in a message box; the dialog stays as it was.
import { ExternalLink, FileText } from 'lucide-react';
import {
  askConfirm,
  Button,
  formatDateTime,
  Modal,
  openWebAddress,
  PendingMark,
  showMessage,
  ToneBadge,
  useFormWrite,
} from '../../workspace/kit';
import { deleteNotice, toggleNotice, type NoticeWrite } from './notices';
import {
  attachmentAddress,
  badgeOf,
  confirmDeleteText,
  hasAttachment,
  senderOf,
  targetClassName,
  TEXTS,
  type ShownNotice,
} from './rules';

export interface NoticeDetailsDialogProps {
  row: ShownNotice;
  mayManage: boolean;
  onClose: () => void;
  onEdit: () => void;
  /** A status change or deletion went through (sent or queued), with its notice; a deletion closes. */
  onChanged: (notice: string | null, close: boolean) => void;
}

export function NoticeDetailsDialog({ row, mayManage, onClose, onEdit, onChanged }: NoticeDetailsDialogProps) {
  const { busy, run } = useFormWrite({ refusalIn: 'messageBox' });
  const n = row.notice;
  const badge = badgeOf(n.notificationType);
  const className = targetClassName(n);
  const address = attachmentAddress(n);
  const active = n.status === 'active';

  const change = (write: () => Promise<NoticeWrite>, close: boolean) => {
    let notice: string | null = null;
    void run(
      async () => {
        const w = await write();
        notice = w.notice;
        return w.result;
      },
      () => onChanged(notice, close),
    );
  };
  const toggle = () => {
    if (active && !askConfirm(TEXTS.confirmTurnOff)) return;
    change(() => toggleNotice(n), false);
  };
  const remove = () => {
    if (!askConfirm(confirmDeleteText(n.header ?? ''))) return;
    change(() => deleteNotice(n), true);
  };
  const view = () => {
    openWebAddress(address).catch((err: unknown) =>
      showMessage(err instanceof Error && err.message ? err.message : TEXTS.notWebAddress),
    );
  };

  return (
    <Modal
      open
      title={n.header ?? ''}
      onClose={onClose}
      busy={busy}
      footer={
        <>
          {mayManage && (
            <>
              <Button tone="danger" disabled={busy} onClick={remove}>
                Delete
              </Button>
              <Button disabled={busy} onClick={toggle}>
                {active ? 'Turn off' : 'Turn on'}
              </Button>
              <Button disabled={busy} onClick={onEdit}>
                Edit
              </Button>
            </>
          )}
          <Button disabled={busy} onClick={onClose}>
            Close
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-4 text-sm">
        <div className="flex flex-wrap items-center gap-2">
          <ToneBadge tone={badge.tone}>{badge.label}</ToneBadge>
          {!active && <ToneBadge tone="grey">Turned off</ToneBadge>}
          <PendingMark state={row.pending} />
          <span className="text-ink-muted">{formatDateTime(n.createdAt)}</span>
        </div>
        <dl className="grid grid-cols-[8rem_1fr] gap-y-1">
          <dt className="font-medium text-ink-muted">Issued by:</dt>
          <dd className="font-semibold text-ink-dark">{senderOf(n)}</dd>
          {className && (
            <>
              <dt className="font-medium text-ink-muted">Target Class:</dt>
              <dd className="font-semibold text-ink-dark">{className}</dd>
            </>
          )}
        </dl>
        <p className="whitespace-pre-line break-words rounded-xl bg-page p-4 text-ink-dark">{n.message}</p>
        {hasAttachment(n) && (
          <div className="flex items-center justify-between gap-3 rounded-xl border border-line p-3">
            <span className="flex items-center gap-2 font-semibold text-ink">
              <FileText className="h-5 w-5 text-primary" aria-hidden="true" />
              Official Attached Document
            </span>
            <Button
              className="px-3 py-1.5"
              disabled={!address}
              title={address ? address : TEXTS.notWebAddress}
              icon={<ExternalLink className="h-4 w-4" aria-hidden="true" />}
              onClick={view}
            >
              View File
            </Button>
          </div>
        )}
        {hasAttachment(n) && !address && <p className="text-xs text-ink-muted">{TEXTS.notWebAddress}</p>}
      </div>
    </Modal>
  );
}
