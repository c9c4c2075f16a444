// The candidate's dossier: what the parent sent through the public form (shown as text, never as
// markup), and the decision on it. "Decline" asks for the reason in a dialog of its own.
import { Check, FileText, X } from 'lucide-react';
import type { ReactNode } from 'react';
import { Button, Modal, PendingMark, useFormWrite, type PendingState, type SentOrQueued } from '../../workspace/kit';
import { approveApplicant } from './intake';
import { ApplicationBadge, PaymentWord } from './parts';
import { datePart, isApproved, isRejected, type Applicant } from './rules';

export interface DossierDialogProps {
  applicant: Applicant;
  /** The applicant's decision waits on this computer, or was refused on replay. */
  pending?: PendingState;
  pendingReason?: string;
  mayDecide: boolean;
  onClose: () => void;
  onDecline: () => void;
  onLetter: () => void;
  onApproved: (result: SentOrQueued<unknown>) => void;
}

export function DossierDialog({
  applicant: a,
  pending,
  pendingReason,
  mayDecide,
  onClose,
  onDecline,
  onLetter,
  onApproved,
}: DossierDialogProps) {
  // A refused decision is told in a message box; the dossier stays as it was.
  const { busy, run } = useFormWrite({ refusalIn: 'messageBox' });
  const child = a.child ?? {};
  const facts: [string, ReactNode][] = [
    ['Applied Class:', child.classToBeEnrolled || '—'],
    [
      'Gender:',
      <span key="g" className="capitalize">
        {child.gender || '—'}
      </span>,
    ],
    ['Date of Birth:', datePart(child.dateOfBirth) || 'N/A'],
    ['Payment:', <PaymentWord key="p" applicant={a} />],
    ['Previous School:', child.previousSchool || 'N/A'],
    ['Residential Address:', child.address || '—'],
  ];
  const parent: [string, ReactNode][] = [
    ['Full Name:', a.parentFullName || '—'],
    ['Phone:', a.parentFullPhoneNumber || '—'],
  ];
  if (a.parent?.email) parent.push(['Email:', a.parent.email]);

  return (
    <Modal
      open
      wide
      title="Candidate Dossier"
      onClose={onClose}
      busy={busy}
      footer={
        <>
          {mayDecide && !isRejected(a) && (
            <Button
              tone="danger"
              disabled={busy}
              icon={<X className="h-4 w-4" aria-hidden="true" />}
              onClick={onDecline}
            >
              Decline
            </Button>
          )}
          {mayDecide && !isApproved(a) && (
            <Button
              tone="primary"
              busy={busy}
              icon={<Check className="h-4 w-4" aria-hidden="true" />}
              onClick={() => void run(() => approveApplicant(a), onApproved)}
            >
              Approve Admission
            </Button>
          )}
          {isApproved(a) && (
            <Button icon={<FileText className="h-4 w-4" aria-hidden="true" />} onClick={onLetter}>
              Acceptance Letter
            </Button>
          )}
        </>
      }
    >
      <div data-testid="applicant-dossier" className="flex flex-col gap-5 text-sm">
        <div className="flex flex-wrap items-start justify-between gap-3">
          <div className="min-w-0">
            <h3 className="break-words text-lg font-bold text-ink-dark">{a.childFullName}</h3>
            <p className="font-mono text-xs text-ink-muted">{a.trackingId}</p>
          </div>
          <div className="flex flex-col items-end gap-1">
            <ApplicationBadge status={a.applicationStatus} />
            <PendingMark state={pending} reason={pendingReason} />
          </div>
        </div>
        <Facts rows={facts} />
        <section>
          <h4 className="mb-2 font-semibold text-ink">Parent / Guardian Information</h4>
          <Facts rows={parent} />
        </section>
        {a.reviewNotes && (
          <div className="rounded-xl bg-page p-3">
            <p className="font-semibold text-ink">Review Notes:</p>
            <p className="whitespace-pre-wrap break-words">{a.reviewNotes}</p>
          </div>
        )}
      </div>
    </Modal>
  );
}

function Facts({ rows }: { rows: [string, ReactNode][] }) {
  return (
    <dl className="grid grid-cols-[10rem_1fr] gap-y-2">
      {rows.map(([label, value]) => (
        <div key={label} className="contents">
          <dt className="font-medium text-ink-muted">{label}</dt>
          <dd className="break-words font-semibold text-ink-dark">{value}</dd>
        </div>
      ))}
    </dl>
  );
}
