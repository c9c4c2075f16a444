// "Enroll New Student": one admission, sent through the write queue so it also works offline.
import { ErrorBanner, Field, inputClass, type ClassRecord } from '../../workspace/kit';
import { admitStudent, type WriteReport } from './directory';
import { ClassSelect, FormDialog, GenderField, useFormWrite } from './parts';
import { canSubmitAdmission, TEXTS, type AdmissionForm } from './rules';

export interface EnrollDialogProps {
  form: AdmissionForm;
  onChange: (form: AdmissionForm) => void;
  classes: readonly ClassRecord[];
  onClose: () => void;
  onEnrolled: (report: WriteReport) => void;
}

/** Shown while open; the fields live in the screen, so they are as last left when it opens again. */
export function EnrollDialog({ form, onChange, classes, onClose, onEnrolled }: EnrollDialogProps) {
  const { saving, error, run } = useFormWrite(TEXTS.failedEnroll);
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
    void run(async () => onEnrolled(await admitStudent(form, classes)));
  };

  return (
    <FormDialog
      title="Enroll New Student"
      submitLabel="Enroll Student"
      saving={saving}
      onClose={onClose}
      onSubmit={submit}
    >
      <ErrorBanner message={error} />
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
