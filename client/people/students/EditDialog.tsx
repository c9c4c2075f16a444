// "Edit Student Record": placement, names and guardian; registration number, address and e-mails stay.
import { useState } from 'react';
import {
  ClassSelect,
  Field,
  FormDialog,
  inputClass,
  useFormWrite,
  type ClassRecord,
  type SentOrQueued,
} from '../../workspace/kit';
import { editStudent } from './directory';
import { GenderField } from './parts';
import { canSubmitEdit, editFormOf, type EditForm, type Student } from './rules';

export interface EditDialogProps {
  student: Student;
  classes: readonly ClassRecord[];
  onClose: () => void;
  /** Sent or queued: the screen closes the dialog (saying so when queued) and reloads. */
  onSaved: (result: SentOrQueued<unknown>) => void;
}

export function EditDialog({ student, classes, onClose, onSaved }: EditDialogProps) {
  const [form, setForm] = useState<EditForm>(() => editFormOf(student));
  const write = useFormWrite();
  const set = (field: keyof EditForm) => (value: string) => setForm((f) => ({ ...f, [field]: value }));
  const text = (field: keyof EditForm, label: string, required = false) => (
    <Field label={label}>
      <input
        className={inputClass}
        value={form[field]}
        required={required}
        onChange={(e) => set(field)(e.target.value)}
      />
    </Field>
  );

  const submit = () => {
    if (!canSubmitEdit(form)) return;
    void write.run(() => editStudent(student._id, form, classes, student), onSaved);
  };

  return (
    <FormDialog
      title="Edit Student Record"
      subtitle={student.registrationNumber}
      submitLabel="Save Changes"
      busy={write.busy}
      error={write.error}
      onClose={onClose}
      onSubmit={submit}
    >
      <div className="grid gap-4 sm:grid-cols-2">
        {text('firstName', 'First Name *', true)}
        {text('lastName', 'Last Name *', true)}
        {text('middleName', 'Middle Name')}
        <GenderField value={form.gender} onChange={set('gender')} />
        <Field label="Class & Arm *">
          {/* Not required: a student without a class may still have the other fields corrected. */}
          <ClassSelect
            value={form.classId}
            onChange={set('classId')}
            classes={classes}
            placeholder="Select class arm"
          />
        </Field>
      </div>
      <fieldset className="rounded-2xl border border-line p-4">
        <legend className="px-2 text-sm font-semibold text-ink-dark">Guardian / Next of Kin</legend>
        <div className="grid gap-4 sm:grid-cols-2">
          {text('guardianName', 'Guardian Name')}
          {text('guardianPhone', 'Guardian Phone')}
          {text('relationship', 'Relationship')}
        </div>
      </fieldset>
    </FormDialog>
  );
}
