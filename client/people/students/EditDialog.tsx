// "Edit Student Record": placement, names and guardian; registration number, address and e-mails stay.
import { useState, type FormEvent } from 'react';
import { Button, ErrorBanner, Field, inputClass, Modal, type ClassRecord } from '../../workspace/kit';
import { editStudent, RefusedWrite } from './directory';
import { ClassSelect } from './parts';
import { canSubmitEdit, editFormOf, TEXTS, type EditForm, type Student } from './rules';

export interface EditDialogProps {
  student: Student;
  classes: readonly ClassRecord[];
  onClose: () => void;
  /** Sent or queued alike: the screen closes the dialog and reloads. */
  onSaved: () => void;
}

export function EditDialog({ student, classes, onClose, onSaved }: EditDialogProps) {
  const [form, setForm] = useState<EditForm>(() => editFormOf(student));
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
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

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (saving || !canSubmitEdit(form)) return;
    setSaving(true);
    setError(null);
    try {
      await editStudent(student._id, form, classes);
      onSaved();
    } catch (err) {
      setError(err instanceof RefusedWrite ? err.message : TEXTS.failedUpdate);
    } finally {
      setSaving(false);
    }
  };

  return (
    <Modal
      open
      title="Edit Student Record"
      onClose={onClose}
      wide
      footer={
        <>
          <Button onClick={onClose}>Cancel</Button>
          <Button tone="primary" type="submit" form="edit-student-form" busy={saving}>
            Save Changes
          </Button>
        </>
      }
    >
      <form id="edit-student-form" className="flex flex-col gap-5" onSubmit={(e) => void submit(e)}>
        <p className="-mt-2 text-sm text-ink-muted">{student.registrationNumber}</p>
        <ErrorBanner message={error} />
        <div className="grid gap-4 sm:grid-cols-2">
          {text('firstName', 'First Name *', true)}
          {text('lastName', 'Last Name *', true)}
          {text('middleName', 'Middle Name')}
          <Field label="Gender *">
            <select className={inputClass} value={form.gender} required onChange={(e) => set('gender')(e.target.value)}>
              <option value="male">Male</option>
              <option value="female">Female</option>
            </select>
          </Field>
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
      </form>
    </Modal>
  );
}
