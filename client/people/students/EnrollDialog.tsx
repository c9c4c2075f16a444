// "Enroll New Student": one admission, sent through the write queue so it also works offline.
import {
  ClassSelect,
  Field,
  FormDialog,
  inputClass,
  useFormWrite,
  type ClassRecord,
  type SentOrQueued,
} from '../../workspace/kit';
import { admitStudent } from './directory';
import { GenderField } from './parts';
import { canSubmitAdmission, type AdmissionForm } from './rules';

export interface EnrollDialogProps {
  form: AdmissionForm;
  onChange: (form: AdmissionForm) => void;
  classes: readonly ClassRecord[];
  onClose: () => void;
  /** Sent (its sign-in details are with the workspace) or queued. */
  onEnrolled: (result: SentOrQueued<unknown>) => void;
}

/** Shown while open; the fields live in the screen, so they are as last left when it opens again. */
export function EnrollDialog({ form, onChange, classes, onClose, onEnrolled }: EnrollDialogProps) {
  const write = useFormWrite();
  const set = (field: keyof AdmissionForm) => (value: string) => onChange({ ...form, [field]: value });
  const text = (
    field: keyof AdmissionForm,
    label: string,
    extra: { required?: boolean; type?: string; placeholder?: string } = {},
  ) => (
    <Field label={label}>
      <input
        className={inputClass}
        value={form[field]}
        onChange={(e) => set(field)(e.target.value)}
        type={extra.type ?? 'text'}
        {...extra}
      />
    </Field>
  );

  const submit = () => {
    if (!canSubmitAdmission(form)) return;
    void write.run(() => admitStudent(form, classes), onEnrolled);
  };

  return (
    <FormDialog
      title="Enroll New Student"
      submitLabel="Enroll Student"
      busy={write.busy}
      error={write.error}
      onClose={onClose}
      onSubmit={submit}
    >
      <div className="grid gap-4 sm:grid-cols-2">
        {text('firstName', 'First Name *', { required: true })}
        {text('lastName', 'Last Name / Surname *', { required: true })}
        {text('middleName', 'Middle Name')}
        <GenderField value={form.gender} onChange={set('gender')} />
        {text('registrationNumber', 'Registration Number *', { required: true, placeholder: 'e.g. ZEN/2025/001' })}
        <Field label="Class & Arm *">
          <ClassSelect
            value={form.classId}
            onChange={set('classId')}
            classes={classes}
            placeholder="Select class arm"
            required
          />
        </Field>
        {text('address', 'Address *', { required: true })}
        {text('city', 'City *', { required: true })}
        {text('state', 'State *', { required: true })}
      </div>
      <fieldset className="rounded-2xl border border-line p-4">
        <legend className="px-2 text-sm font-semibold text-ink-dark">Guardian / Next of Kin</legend>
        <div className="grid gap-4 sm:grid-cols-2">
          {text('guardianName', 'Guardian Name *', { required: true })}
          {text('guardianPhone', 'Guardian Phone', { type: 'tel' })}
          {text('relationship', 'Relationship *', { required: true, placeholder: 'e.g. Father, Mother, Guardian' })}
          {text('email', 'Student Email', { type: 'email' })}
          {text('guardianEmail', 'Guardian Email', { type: 'email' })}
        </div>
        <p className="mt-3 text-xs text-ink-muted">
          Required when the student portal is on. Login details are emailed to the student or guardian.
        </p>
      </fieldset>
    </FormDialog>
  );
}
