// "Define School Fee Schedule": a section, the term from the period picker, the fee and penalty in
// whole naira, and the billing dates.
import { Field, FormDialog, inputClass, PeriodPicker, useFormWrite, usePeriodChoice } from '../../workspace/kit';
import { createSchedule } from './collections';
import { TEXTS, type ScheduleForm, type SectionRecord } from './rules';

export interface CreateScheduleDialogProps {
  form: ScheduleForm;
  onChange: (form: ScheduleForm) => void;
  sections: readonly SectionRecord[];
  onClose: () => void;
  /** Sent or queued: the screen closes the dialog, empties the amounts and reloads. */
  onSaved: (notice: string) => void;
}

export function CreateScheduleDialog({ form, onChange, sections, onClose, onSaved }: CreateScheduleDialogProps) {
  const period = usePeriodChoice();
  const { busy, error, run } = useFormWrite();
  // The first section is chosen until the user picks one.
  const section = form.section || sections[0]?._id || '';
  const set = (field: keyof ScheduleForm) => (value: string) => onChange({ ...form, section, [field]: value });

  const save = () =>
    void run(
      () => createSchedule({ ...form, section, session: period.choice.sessionId, term: period.choice.termId }),
      (result) => onSaved(result.outcome === 'queued' ? result.notice : TEXTS.scheduleCreated),
    );

  return (
    <FormDialog
      title="Define School Fee Schedule"
      submitLabel="Save Schedule"
      busy={busy}
      error={error}
      onClose={onClose}
      onSubmit={save}
    >
      <Field label="Section Division *">
        <select className={inputClass} value={section} onChange={(e) => set('section')(e.target.value)}>
          <option value="" disabled>
            Select section
          </option>
          {sections.map((s) => (
            <option key={s._id} value={s._id}>
              {s.name ?? s._id}
            </option>
          ))}
        </select>
      </Field>
      <PeriodPicker {...period.picker} sessionLabel="Session *" termLabel="Term *" />
      <div className="grid gap-4 sm:grid-cols-2">
        <Field label="Fee Amount (₦) *">
          <input
            className={inputClass}
            inputMode="numeric"
            placeholder="85000"
            value={form.amount}
            onChange={(e) => set('amount')(e.target.value)}
          />
        </Field>
        <Field label="Late Penalty (₦)">
          <input
            className={inputClass}
            inputMode="numeric"
            value={form.lateFees}
            onChange={(e) => set('lateFees')(e.target.value)}
          />
        </Field>
        <Field label="Opening Date *">
          <input
            type="date"
            className={inputClass}
            value={form.openDate}
            onChange={(e) => set('openDate')(e.target.value)}
          />
        </Field>
        <Field label="Due Date *">
          <input
            type="date"
            className={inputClass}
            value={form.closeDate}
            onChange={(e) => set('closeDate')(e.target.value)}
          />
        </Field>
      </div>
    </FormDialog>
  );
}
