// The status badge of an expense: a check, a clock or a cross.
import { CheckCircle2, Clock, XCircle } from 'lucide-react';
import { ToneBadge } from '../../workspace/kit';
import { statusTone } from './rules';

export function ExpenseStatus({ status }: { status: string }) {
  const icon =
    status === 'approved' ? (
      <CheckCircle2 className="h-3 w-3" aria-hidden="true" />
    ) : status === 'pending' ? (
      <Clock className="h-3 w-3" aria-hidden="true" />
    ) : status === 'rejected' ? (
      <XCircle className="h-3 w-3" aria-hidden="true" />
    ) : undefined;
  return (
    <ToneBadge tone={statusTone(status)} icon={icon}>
      <span className="capitalize">{status || 'unknown'}</span>
    </ToneBadge>
  );
}
