// Small pieces the directory's table and dialogs share.
import { Field, inputClass, personInitials, PersonTick } from '../../workspace/kit';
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

/** A student in the promotion and graduation lists: name and registration number. */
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
    <PersonTick
      name={`${student.firstName ?? ''} ${student.lastName ?? ''}`.trim()}
      detail={student.registrationNumber}
      checked={checked}
      onChange={onChange}
    />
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
