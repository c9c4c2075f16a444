// "Define School Fee Schedule": a section, the term from the period picker, the fee and penalty in
// whole naira, and the billing dates.
import { useState } from 'react';
import { Button, ErrorBanner, Field, inputClass, Modal, PeriodPicker, usePeriodChoice } from '../../workspace/kit';
import { createSchedule, RefusedWrite, type WriteReport } from './collections';
import { TEXTS, type ScheduleForm, type SectionRecord } from './rules';

export interface CreateScheduleDialogProps {
  form: ScheduleForm;
  onChange: (form: ScheduleForm) => void;
  sections: readonly SectionRecord[];
  onClose: () => void;
  /** Sent or queued: the screen closes the dialog, empties the amounts and reloads. */
  onSaved: (report: WriteReport) => void;
}

export function CreateScheduleDialog({ form, onChange, sections, onClose, onSaved }: CreateScheduleDialogProps) {
  const period = usePeriodChoice();
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // The first section is chosen until the user picks one.
  const section = form.section || sections[0]?._id || '';
  const set = (field: keyof ScheduleForm) => (value: string) => onChange({ ...form, section, [field]: value });

  const save = async () => {
    if (saving) return;
    setSaving(true);
    setError(null);
    try {
      const report = await createSchedule({
        ...form,
        section,
        session: period.choice.sessionId,
        term: period.choice.termId,
      });
      onSaved(report);
    } catch (err) {
      setError(err instanceof RefusedWrite ? err.message : TEXTS.failedCreate);
    } finally {
      setSaving(false);
    }
  };

  return (
    <Modal
      open
      title="Define School Fee Schedule"
      onClose={onClose}
      wide
      footer={
        <>
          <Button onClick={onClose}>Cancel</Button>
          <Button tone="primary" type="submit" form="fee-schedule-form" busy={saving}>
            Save Schedule
          </Button>
        </>
      }
    >
      <form
        id="fee-schedule-form"
        className="flex flex-col gap-4"
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <ErrorBanner message={error} />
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
      </form>
    </Modal>
  );
}
