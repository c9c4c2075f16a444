// "Add Academic Session": a title shaped YYYY/YYYY and its calendar start and end.
import { Field, FormDialog, inputClass, useFormWrite, type SentOrQueued } from '../../workspace/kit';
import { createSession } from './periods';
import { sessionBody, type SessionForm } from './rules';

export interface CreateSessionDialogProps {
  form: SessionForm;
  onChange: (form: SessionForm) => void;
  onClose: () => void;
  onCreated: (result: SentOrQueued<unknown>) => void;
}

export function CreateSessionDialog({ form, onChange, onClose, onCreated }: CreateSessionDialogProps) {
  const write = useFormWrite();
  const set = (change: Partial<SessionForm>) => onChange({ ...form, ...change });
  const submit = () => {
    const checked = sessionBody(form);
    if ('error' in checked) return write.setError(checked.error);
    void write.run(() => createSession(checked.body), onCreated);
  };
  return (
    <FormDialog
      title="Add Academic Session"
      submitLabel="Save Session"
      busy={write.busy}
      error={write.error}
      onClose={onClose}
      onSubmit={submit}
      wide={false}
    >
      <Field label="Session Title *" hint="e.g. 2025/2026">
        <input
          className={inputClass}
          value={form.title}
          required
          pattern="\d{4}/\d{4}"
          title="Format: YYYY/YYYY, e.g. 2025/2026"
          placeholder="2025/2026"
          onChange={(e) => set({ title: e.target.value })}
        />
      </Field>
      <div className="grid grid-cols-1 gap-4 sm:grid-cols-2">
        <Field label="Start Date *">
          <input
            type="date"
            className={inputClass}
            value={form.openDate}
            required
            onChange={(e) => set({ openDate: e.target.value })}
          />
        </Field>
        <Field label="End Date *">
          <input
            type="date"
            className={inputClass}
            value={form.closeDate}
            required
            onChange={(e) => set({ closeDate: e.target.value })}
          />
        </Field>
      </div>
    </FormDialog>
  );
}
