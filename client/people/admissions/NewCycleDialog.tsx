// "New Admission Cycle Portal": opens an application window, through the write queue so it also
// works offline. The fee and maximum are typed as text so that text which is no number is refused,
// not read as nothing.
import { Field, FormDialog, inputClass, useFormWrite, type SentOrQueued } from '../../workspace/kit';
import { openCycle } from './intake';
import { cycleFormReady, type CycleForm, type SessionRecord } from './rules';

export interface NewCycleDialogProps {
  form: CycleForm;
  onChange: (form: CycleForm) => void;
  sessions: readonly SessionRecord[];
  onClose: () => void;
  onOpened: (result: SentOrQueued<unknown>) => void;
}

export function NewCycleDialog({ form, onChange, sessions, onClose, onOpened }: NewCycleDialogProps) {
  const write = useFormWrite();
  const set = (field: keyof CycleForm) => (value: string) => onChange({ ...form, [field]: value });

  const submit = () => {
    if (!cycleFormReady(form)) return;
    void write.run(() => openCycle(form), onOpened);
  };

  return (
    <FormDialog
      title="New Admission Cycle Portal"
      submitLabel="Open Portal Cycle"
      busy={write.busy}
      error={write.error}
      onClose={onClose}
      onSubmit={submit}
    >
      <Field label="Cycle Title *">
        <input
          className={inputClass}
          required
          placeholder="e.g. 2024/2025 General Admissions"
          value={form.title}
          onChange={(e) => set('title')(e.target.value)}
        />
      </Field>
      <Field label="Description *">
        <textarea
          className={inputClass}
          required
          rows={2}
          value={form.description}
          onChange={(e) => set('description')(e.target.value)}
        />
      </Field>
      <div className="grid gap-4 sm:grid-cols-3">
        <Field label="Session *">
          <select
            className={inputClass}
            required
            value={form.sessionId}
            onChange={(e) => set('sessionId')(e.target.value)}
          >
            {sessions.map((s) => (
              <option key={s._id} value={s._id}>
                {s.session}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Application Fee (₦)">
          <input
            className={inputClass}
            inputMode="numeric"
            value={form.fee}
            onChange={(e) => set('fee')(e.target.value)}
          />
        </Field>
        <Field label="Max Applications (Optional)">
          <input
            className={inputClass}
            inputMode="numeric"
            value={form.maximum}
            onChange={(e) => set('maximum')(e.target.value)}
          />
        </Field>
      </div>
      <div className="grid gap-4 sm:grid-cols-2">
        <Field label="Portal Open Date *">
          <input
            type="date"
            className={inputClass}
            required
            value={form.startDate}
            onChange={(e) => set('startDate')(e.target.value)}
          />
        </Field>
        <Field label="Portal Close Date *">
          <input
            type="date"
            className={inputClass}
            required
            value={form.endDate}
            onChange={(e) => set('endDate')(e.target.value)}
          />
        </Field>
      </div>
    </FormDialog>
  );
}
