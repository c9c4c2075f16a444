// "Add Academic Term": which term, of which session, and its resumption and vacation days.
import { Field, FormDialog, inputClass, RecordSelect, useFormWrite, type SentOrQueued } from '../../workspace/kit';
import { createTerm } from './periods';
import { TERM_CHOICES, termBody, type Session, type TermForm } from './rules';

export interface CreateTermDialogProps {
  form: TermForm;
  sessions: readonly Session[];
  onChange: (form: TermForm) => void;
  onClose: () => void;
  onCreated: (result: SentOrQueued<unknown>) => void;
}

export function CreateTermDialog({ form, sessions, onChange, onClose, onCreated }: CreateTermDialogProps) {
  const write = useFormWrite();
  const set = (change: Partial<TermForm>) => onChange({ ...form, ...change });
  const submit = () => {
    const body = termBody(form);
    if (body) void write.run(() => createTerm(body), onCreated);
  };
  return (
    <FormDialog
      title="Add Academic Term"
      submitLabel="Save Term"
      busy={write.busy}
      error={write.error}
      onClose={onClose}
      onSubmit={submit}
      wide={false}
    >
      <Field label="Term Name *">
        <select
          className={inputClass}
          value={form.term}
          onChange={(e) => set({ term: e.target.value as TermForm['term'] })}
        >
          {TERM_CHOICES.map((t) => (
            <option key={t.value} value={t.value}>
              {t.label}
            </option>
          ))}
        </select>
      </Field>
      <Field label="Academic Session *">
        <RecordSelect
          items={sessions}
          value={form.session}
          onChange={(v) => set({ session: v })}
          placeholder="Select a session"
          valueOf={(s) => s.session ?? ''}
          labelOf={(s) => s.session ?? ''}
          keyOf={(s) => s._id}
        />
      </Field>
      <div className="grid grid-cols-1 gap-4 sm:grid-cols-2">
        <Field label="Open / Resumption *">
          <input
            type="date"
            className={inputClass}
            value={form.openDate}
            required
            onChange={(e) => set({ openDate: e.target.value })}
          />
        </Field>
        <Field label="Vacation Date *">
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
