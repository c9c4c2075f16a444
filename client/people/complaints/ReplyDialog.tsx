// "Post Reply to Ticket": a refusal is shown in a message box, as for the desk's other actions.
import { useState } from 'react';
import { Field, FormDialog, inputClass, useFormWrite, type SentOrQueued } from '../../workspace/kit';
import { postReply } from './desk';
import type { Complaint } from './rules';

export interface ReplyDialogProps {
  ticket: Complaint;
  onClose: () => void;
  onReplied: (result: SentOrQueued<{ complaint?: unknown }>) => void;
}

export function ReplyDialog({ ticket, onClose, onReplied }: ReplyDialogProps) {
  const [text, setText] = useState('');
  const write = useFormWrite({ refusalIn: 'messageBox' });
  const submit = () => {
    if (text.trim() === '') return;
    void write.run(() => postReply(ticket, text), onReplied);
  };
  return (
    <FormDialog
      title="Post Reply to Ticket"
      subtitle={ticket.subject}
      submitLabel="Submit Reply"
      busy={write.busy}
      onClose={onClose}
      onSubmit={submit}
      wide={false}
    >
      <Field label="Your Resolution / Reply *">
        <textarea
          className={inputClass}
          required
          rows={4}
          maxLength={5000}
          placeholder="Type investigation note or resolution update..."
          value={text}
          onChange={(e) => setText(e.target.value)}
        />
      </Field>
    </FormDialog>
  );
}
