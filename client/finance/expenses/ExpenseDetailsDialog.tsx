// "Expense Details", and the approval or rejection of a pending expense.
import { Check, X } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { Button, Field, inputClass, Modal, nairaSign, showMessage, useFormWrite } from '../../workspace/kit';
import { approveExpense, rejectExpense } from './ledger';
import { ExpenseStatus } from './ExpenseStatus';
import { personText, sectionName, termName, TEXTS, type Expense } from './rules';

export interface ExpenseDetailsDialogProps {
  expense: Expense;
  /** Whether the signed-in user may decide and edit. */
  mayDecide: boolean;
  mayEdit: boolean;
  onEdit: () => void;
  onClose: () => void;
  /** Sent (no notice) or queued (its notice). */
  onDecided: (notice: string | null) => void;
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
  // A refusal of a decision is told in a message box; the dialog stays as it was.
  const { busy, run } = useFormWrite({ refusalIn: 'messageBox' });
  const pending = expense.status === 'pending';

  const decide = (approving: boolean) => {
    if (!approving && !note.trim()) {
      showMessage(TEXTS.noteRequired);
      return;
    }
    void run(
      () => (approving ? approveExpense(expense, note) : rejectExpense(expense, note)),
      (result) => onDecided(result.outcome === 'queued' ? result.notice : null),
    );
  };

  const rows: [string, ReactNode][] = [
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
                onClick={() => decide(false)}
              >
                Reject
              </Button>
              <Button
                tone="primary"
                disabled={busy}
                icon={<Check className="h-4 w-4" aria-hidden="true" />}
                onClick={() => decide(true)}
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
