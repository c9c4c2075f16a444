// Small pieces the directory's table and dialogs share.
import { classLabel, inputClass, personInitials, type ClassRecord } from '../../workspace/kit';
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
