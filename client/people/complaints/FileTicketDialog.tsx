// "File Support Ticket": the channel, a subject and the explanation; the form is kept while the
// screen lives, so a ticket half written is still there when the dialog opens again.
import { Field, FormDialog, inputClass, useFormWrite, type SentOrQueued } from '../../workspace/kit';
import { fileTicket } from './desk';
import { canFile, CHANNELS, type Channel, type TicketForm } from './rules';

export interface FileTicketDialogProps {
  form: TicketForm;
  onChange: (form: TicketForm) => void;
  onClose: () => void;
  onFiled: (result: SentOrQueued<unknown>) => void;
}

export function FileTicketDialog({ form, onChange, onClose, onFiled }: FileTicketDialogProps) {
  const write = useFormWrite();
  const submit = () => {
    if (!canFile(form)) return;
    void write.run(() => fileTicket(form), onFiled);
  };
  return (
    <FormDialog
      title="File Support Ticket"
      submitLabel="Submit Ticket"
      busy={write.busy}
      error={write.error}
      onClose={onClose}
      onSubmit={submit}
      wide={false}
    >
      <Field label="Channel / Direction *">
        <select
          className={inputClass}
          value={form.channel}
          onChange={(e) => onChange({ ...form, channel: e.target.value as Channel })}
        >
          {CHANNELS.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
      </Field>
      <Field label="Subject / Query Title *">
        <input
          className={inputClass}
          required
          maxLength={200}
          placeholder="e.g. Science Laboratory Reagents Shortage"
          value={form.subject}
          onChange={(e) => onChange({ ...form, subject: e.target.value })}
        />
      </Field>
      <Field label="Detailed Explanation *">
        <textarea
          className={inputClass}
          required
          rows={4}
          maxLength={5000}
          placeholder="Describe your issue or request in detail..."
          value={form.message}
          onChange={(e) => onChange({ ...form, message: e.target.value })}
        />
      </Field>
    </FormDialog>
  );
}
