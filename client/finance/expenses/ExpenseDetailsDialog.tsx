// "Expense Details", and the approval or rejection of a pending expense.
import { Check, X } from 'lucide-react';
import { useState } from 'react';
import { Button, Field, inputClass, Modal, nairaSign, showMessage } from '../../workspace/kit';
import { approveExpense, RefusedWrite, rejectExpense, type WriteReport } from './ledger';
import { ExpenseStatus } from './ExpenseStatus';
import { personText, sectionName, termName, TEXTS, type Expense } from './rules';

export interface ExpenseDetailsDialogProps {
  expense: Expense;
  /** Whether the signed-in user may decide and edit. */
  mayDecide: boolean;
  mayEdit: boolean;
  onEdit: () => void;
  onClose: () => void;
  onDecided: (report: WriteReport) => void;
}

export function ExpenseDetailsDialog({
  expense,
  mayDecide,
  mayEdit,
  onEdit,
  onClose,
  onDecided,
}: ExpenseDetailsDialogProps) {
  const [note, setNote] = useState('');
  const [busy, setBusy] = useState(false);
  const pending = expense.status === 'pending';

  const decide = async (approving: boolean) => {
    if (busy) return;
    if (!approving && !note.trim()) {
      showMessage(TEXTS.noteRequired);
      return;
    }
    setBusy(true);
    try {
      onDecided(approving ? await approveExpense(expense, note) : await rejectExpense(expense, note));
    } catch (err) {
      showMessage(err instanceof RefusedWrite ? err.message : approving ? TEXTS.failedApprove : TEXTS.failedReject);
    } finally {
      setBusy(false);
    }
  };

  const rows: [string, React.ReactNode][] = [
    ['Purpose', expense.reason],
    ['Amount Spent', nairaSign(expense.amountSpent)],
    ['Status', <ExpenseStatus key="s" status={expense.status} />],
    ['Section & Term', `${sectionName(expense)} • ${termName(expense)}`],
    ['Date', expense.date || '—'],
    ['Requester', personText(expense.createdBy)],
  ];

  return (
    <Modal
      open
      title="Expense Details"
      onClose={onClose}
      footer={
        <>
          {mayEdit && <Button onClick={onEdit}>Edit</Button>}
          {pending && mayDecide ? (
            <>
              <Button
                tone="danger"
                disabled={busy}
                icon={<X className="h-4 w-4" aria-hidden="true" />}
                onClick={() => void decide(false)}
              >
                Reject
              </Button>
              <Button
                tone="primary"
                disabled={busy}
                icon={<Check className="h-4 w-4" aria-hidden="true" />}
                onClick={() => void decide(true)}
              >
                Approve Outflow
              </Button>
            </>
          ) : (
            <Button onClick={onClose}>Close</Button>
          )}
        </>
      }
    >
      <dl className="grid grid-cols-[9rem_1fr] gap-y-2 text-sm">
        {rows.map(([label, value]) => (
          <div key={label} className="contents">
            <dt className="font-medium text-ink-muted">{label}</dt>
            <dd className="font-semibold text-ink-dark">{value}</dd>
          </div>
        ))}
      </dl>
      {expense.note && (
        <div className="mt-4 rounded-xl bg-page p-3 text-sm">
          <p className="font-semibold text-ink">Approval / Rejection Note:</p>
          <p>{expense.note}</p>
        </div>
      )}
      {pending && mayDecide && (
        <Field label="Note (required to reject, optional to approve)" className="mt-4">
          <textarea
            className={inputClass}
            rows={3}
            placeholder="Add a comment for approval or rejection..."
            value={note}
            onChange={(e) => setNote(e.target.value)}
          />
        </Field>
      )}
    </Modal>
  );
}
