// "Assign Subject to Class": one subject in one arm to one teacher, for a session and term.
import {
  classLabel,
  Field,
  FormDialog,
  inputClass,
  PeriodPicker,
  useFormWrite,
  type PeriodChoiceState,
  type SentOrQueued,
} from '../../workspace/kit';
import { allocate } from './curriculum';
import { allocationBody, subjectOptionLabel, type AllocationForm, type ClassArm, type Subject } from './rules';

export interface AllocationDialogProps {
  form: Omit<AllocationForm, 'sessionId' | 'termId'>;
  subjects: readonly Subject[];
  classes: readonly ClassArm[];
  period: PeriodChoiceState;
  onChange: (form: Omit<AllocationForm, 'sessionId' | 'termId'>) => void;
  onClose: () => void;
  onSaved: (result: SentOrQueued<unknown>) => void;
}

export function AllocationDialog({
  form,
  subjects,
  classes,
  period,
  onChange,
  onClose,
  onSaved,
}: AllocationDialogProps) {
  const write = useFormWrite();
  const set = (change: Partial<AllocationDialogProps['form']>) => onChange({ ...form, ...change });
  const submit = () => {
    const body = allocationBody({ ...form, ...period.choice }, subjects, classes);
    if (body) void write.run(() => allocate(body), onSaved);
  };
  return (
    <FormDialog
      title="Assign Subject to Class"
      submitLabel="Confirm Allocation"
      busy={write.busy}
      error={write.error}
      onClose={onClose}
      onSubmit={submit}
      wide={false}
    >
      <Field label="Subject *">
        <select
          className={inputClass}
          value={form.subjectId}
          required
          onChange={(e) => set({ subjectId: e.target.value })}
        >
          <option value="" disabled>
            Select subject
          </option>
          {subjects.map((s) => (
            <option key={s._id} value={s._id}>
              {subjectOptionLabel(s)}
            </option>
          ))}
        </select>
      </Field>
      <Field label="Target Class Stream *">
        <select className={inputClass} value={form.classId} required onChange={(e) => set({ classId: e.target.value })}>
          <option value="" disabled>
            Select class
          </option>
          {classes.map((c) => (
            <option key={c._id} value={c._id}>
              {classLabel(c)}
            </option>
          ))}
        </select>
      </Field>
      <Field label="Assigned Teacher's Email *">
        <input
          type="email"
          className={inputClass}
          value={form.teacherEmail}
          required
          onChange={(e) => set({ teacherEmail: e.target.value })}
        />
      </Field>
      <PeriodPicker {...period.picker} sessionLabel="Session *" termLabel="Term *" />
    </FormDialog>
  );
}
