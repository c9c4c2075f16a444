// Small pieces the admissions lists and dialogs share: the application status badge and the
// payment word.
import { CheckCircle2, Clock, XCircle } from 'lucide-react';
import { ToneBadge, type BadgeTone } from '../../workspace/kit';
import { isPaid, statusLabel, STATUSES, type Applicant, type ApplicantStatus } from './rules';

const TONES: Record<(typeof STATUSES)[ApplicantStatus]['tone'], BadgeTone> = {
  amber: 'amber',
  blue: 'indigo',
  green: 'green',
  red: 'red',
  grey: 'grey',
};

export function ApplicationBadge({ status }: { status: string | undefined }) {
  const known = status && status in STATUSES ? STATUSES[status as ApplicantStatus] : null;
  const icon =
    status === 'approved' ? (
      <CheckCircle2 className="h-3 w-3" aria-hidden="true" />
    ) : status === 'rejected' ? (
      <XCircle className="h-3 w-3" aria-hidden="true" />
    ) : status === 'submitted' || status === 'under_review' ? (
      <Clock className="h-3 w-3" aria-hidden="true" />
    ) : undefined;
  return (
    <ToneBadge tone={known ? TONES[known.tone] : 'grey'} icon={icon}>
      {statusLabel(status)}
    </ToneBadge>
  );
}

export function PaymentWord({ applicant }: { applicant: Applicant }) {
  return (
    <span className={`text-xs font-semibold capitalize ${isPaid(applicant) ? 'text-emerald-700' : 'text-amber-800'}`}>
      {applicant.paymentStatus || '—'}
    </span>
  );
}
