// "Add Period Slot": a school day, a subject of the section and the period's times. A period that
// ends before it starts, or overlaps another of its day, is refused here with the reason.
import { FormDialog, Field, inputClass } from '../../workspace/kit';
import { SCHOOL_DAYS, TEXTS, type SchoolDay, type SlotDraft, type SubjectRecord } from './rules';

export interface AddSlotDialogProps {
  draft: SlotDraft;
  subjects: readonly SubjectRecord[];
  error: string | null;
  onChange: (change: Partial<SlotDraft>) => void;
  onAdd: () => void;
  onClose: () => void;
}

export function AddSlotDialog({ draft, subjects, error, onChange, onAdd, onClose }: AddSlotDialogProps) {
  return (
    <FormDialog
      title={TEXTS.addSlot}
      submitLabel={TEXTS.addToGrid}
      busy={false}
      wide={false}
      error={error}
      onClose={onClose}
      onSubmit={onAdd}
      submitDisabled={!draft.subjectName}
    >
      <Field label={TEXTS.day}>
        <select
          className={inputClass}
          value={draft.day}
          onChange={(e) => onChange({ day: e.target.value as SchoolDay })}
        >
          {SCHOOL_DAYS.map((d) => (
            <option key={d} value={d}>
              {d}
            </option>
          ))}
        </select>
      </Field>
      <Field label={TEXTS.subject}>
        <select
          className={inputClass}
          required
          value={draft.subjectName}
          onChange={(e) => onChange({ subjectName: e.target.value })}
        >
          <option value="" disabled>
            {TEXTS.selectSubject}
          </option>
          {subjects.map((s) => (
            <option key={s._id} value={s.subjectName ?? ''}>
              {s.subjectName}
            </option>
          ))}
        </select>
      </Field>
      <div className="grid grid-cols-2 gap-4">
        <Field label={TEXTS.startTime}>
          <input
            type="time"
            className={inputClass}
            value={draft.startTime}
            onChange={(e) => onChange({ startTime: e.target.value })}
          />
        </Field>
        <Field label={TEXTS.endTime}>
          <input
            type="time"
            className={inputClass}
            value={draft.endTime}
            onChange={(e) => onChange({ endTime: e.target.value })}
          />
        </Field>
      </div>
    </FormDialog>
  );
}
