// "Decline Application": the reason the parent will be told, required.
import { useState } from 'react';
import { Button, Field, inputClass, Modal, useFormWrite, type SentOrQueued } from '../../workspace/kit';
import { declineApplicant } from './intake';
import type { Applicant } from './rules';

export interface DeclineDialogProps {
  applicant: Applicant;
  onCancel: () => void;
  onDeclined: (result: SentOrQueued<unknown>, reason: string) => void;
}

export function DeclineDialog({ applicant, onCancel, onDeclined }: DeclineDialogProps) {
  // Emptied with the dialog: the next decline starts from nothing.
  const [reason, setReason] = useState('');
  const { busy, run } = useFormWrite({ refusalIn: 'messageBox' });
  const confirm = () => {
    const why = reason.trim();
    if (!why) return;
    void run(
      () => declineApplicant(applicant, why),
      (result) => onDeclined(result, why),
    );
  };
  return (
    <Modal
      open
      title="Decline Application"
      onClose={onCancel}
      busy={busy}
      footer={
        <>
          <Button onClick={onCancel} disabled={busy}>
            Cancel
          </Button>
          <Button tone="danger" busy={busy} disabled={!reason.trim()} onClick={confirm}>
            Confirm Rejection
          </Button>
        </>
      }
    >
      <Field label="Reason for rejection *">
        <textarea
          className={inputClass}
          rows={3}
          required
          placeholder="Explain why this application is being declined..."
          value={reason}
          onChange={(e) => setReason(e.target.value)}
        />
      </Field>
    </Modal>
  );
}
