// "Assign Subject to Class": one subject in one arm to one teacher, for a session and term.
import {
  classLabel,
  Field,
  FormDialog,
  inputClass,
  PeriodPicker,
  RecordSelect,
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
        <RecordSelect
          items={subjects}
          value={form.subjectId}
          onChange={(v) => set({ subjectId: v })}
          placeholder="Select subject"
          valueOf={(s) => s._id}
          labelOf={subjectOptionLabel}
        />
      </Field>
      <Field label="Target Class Stream *">
        <RecordSelect
          items={classes}
          value={form.classId}
          onChange={(v) => set({ classId: v })}
          placeholder="Select class"
          valueOf={(c) => c._id}
          labelOf={classLabel}
        />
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
