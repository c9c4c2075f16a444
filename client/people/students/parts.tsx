// Small pieces the directory's table and dialogs share.
import { useId, useState, type ReactNode } from 'react';
import { Button, classLabel, Field, inputClass, Modal, personInitials, type ClassRecord } from '../../workspace/kit';
import { RefusedWrite } from './directory';
import type { Student } from './rules';

export function Initials({ student, large = false }: { student: Student; large?: boolean }) {
  return (
    <span
      aria-hidden="true"
      className={`flex shrink-0 items-center justify-center rounded-full bg-secondary/10 font-bold text-secondary ${
        large ? 'h-16 w-16 text-xl' : 'h-9 w-9 text-xs'
      }`}
    >
      {personInitials(student)}
    </span>
  );
}

const tones = {
  green: 'bg-emerald-50 text-emerald-700',
  indigo: 'bg-indigo-50 text-indigo-700',
  red: 'bg-red-50 text-red-700',
} as const;

export function StatusBadge({ status, tone }: { status: string | undefined; tone: keyof typeof tones }) {
  return (
    <span className={`rounded-full px-2.5 py-0.5 text-xs font-semibold capitalize ${tones[tone]}`}>
      {status || 'unknown'}
    </span>
  );
}

/** A class choice: a first entry that names the choice, then every class by its label. */
export function ClassSelect({
  value,
  onChange,
  classes,
  placeholder,
  required = false,
  optionLabel = classLabel,
  ...rest
}: {
  value: string;
  onChange: (classId: string) => void;
  classes: readonly ClassRecord[];
  placeholder: string;
  required?: boolean;
  optionLabel?: (cls: ClassRecord) => string;
  'aria-label'?: string;
}) {
  return (
    <select
      className={inputClass}
      value={value}
      required={required}
      onChange={(e) => onChange(e.target.value)}
      {...rest}
    >
      <option value="" disabled={required}>
        {placeholder}
      </option>
      {classes.map((c) => (
        <option key={c._id} value={c._id}>
          {optionLabel(c)}
        </option>
      ))}
    </select>
  );
}

/** Name and registration number beside a tick box (promotion and graduation lists). */
export function StudentTick({
  student,
  checked,
  onChange,
}: {
  student: Student;
  checked: boolean;
  onChange: (checked: boolean) => void;
}) {
  return (
    <label className="flex items-center gap-3 rounded-lg px-2 py-1.5 text-sm hover:bg-page">
      <input
        type="checkbox"
        className="h-4 w-4 accent-primary"
        checked={checked}
        onChange={(e) => onChange(e.target.checked)}
      />
      <span className="font-medium text-ink-dark">
        {student.firstName} {student.lastName}
      </span>
      <span className="text-xs text-ink-muted">{student.registrationNumber}</span>
    </label>
  );
}

/** A form in a dialog with "Cancel" and its submit button, which waits while the write runs. */
export function FormDialog({
  title,
  submitLabel,
  saving,
  onClose,
  onSubmit,
  children,
}: {
  title: string;
  submitLabel: string;
  saving: boolean;
  onClose: () => void;
  onSubmit: () => void;
  children: ReactNode;
}) {
  const formId = useId();
  return (
    <Modal
      open
      title={title}
      onClose={onClose}
      wide
      footer={
        <>
          <Button onClick={onClose}>Cancel</Button>
          <Button tone="primary" type="submit" form={formId} busy={saving}>
            {submitLabel}
          </Button>
        </>
      }
    >
      <form
        id={formId}
        className="flex flex-col gap-5"
        onSubmit={(e) => {
          e.preventDefault();
          onSubmit();
        }}
      >
        {children}
      </form>
    </Modal>
  );
}

export function GenderField({ value, onChange }: { value: string; onChange: (gender: string) => void }) {
  return (
    <Field label="Gender *">
      <select className={inputClass} value={value} required onChange={(e) => onChange(e.target.value)}>
        <option value="male">Male</option>
        <option value="female">Female</option>
      </select>
    </Field>
  );
}

/**
 * One write at a time from a form: `saving` while it runs (its button waits, so a double click
 * sends once), and the refusal's text, else the form's fallback, in `error`.
 */
export function useFormWrite(fallback: string) {
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const run = async (write: () => Promise<void>) => {
    if (saving) return;
    setSaving(true);
    setError(null);
    try {
      await write();
    } catch (err) {
      setError(err instanceof RefusedWrite ? err.message : fallback);
    } finally {
      setSaving(false);
    }
  };
  return { saving, error, setError, run };
}
