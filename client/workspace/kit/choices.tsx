// Choices every form shares: a class chosen by its label, and a person ticked in a list.
import { classLabel, type ClassRecord } from './classes';
import { inputClass } from './forms';

export interface ClassSelectProps {
  value: string;
  onChange: (classId: string) => void;
  classes: readonly ClassRecord[];
  /** The first entry, naming the choice ("Select class arm"); not selectable when required. */
  placeholder: string;
  required?: boolean;
  disabled?: boolean;
  /** Another text per class ("JSS1 A (32)"). */
  optionLabel?: (cls: ClassRecord) => string;
  /** Classes that may not be chosen (the source class as a promotion's target). */
  isDisabled?: (cls: ClassRecord) => boolean;
  'aria-label'?: string;
  id?: string;
}

/** A class choice: a first entry that names the choice, then every class by its label. */
export function ClassSelect({
  value,
  onChange,
  classes,
  placeholder,
  required = false,
  optionLabel = classLabel,
  isDisabled,
  ...rest
}: ClassSelectProps) {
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
        <option key={c._id} value={c._id} disabled={isDisabled?.(c)}>
          {optionLabel(c)}
        </option>
      ))}
    </select>
  );
}

export interface PersonTickProps {
  /** The person's name as the list shows it. */
  name: string;
  /** A second, quieter text: a registration number, a staff ID. */
  detail?: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
}

/** A person's name and detail beside a tick box; the box's accessible name is the name. */
export function PersonTick({ name, detail, checked, onChange, disabled = false }: PersonTickProps) {
  return (
    <label className="flex items-center gap-3 rounded-lg px-2 py-1.5 text-sm hover:bg-page">
      <input
        type="checkbox"
        className="h-4 w-4 accent-primary"
        checked={checked}
        disabled={disabled}
        aria-label={detail ? `${name} (${detail})` : name}
        onChange={(e) => onChange(e.target.checked)}
      />
      <span className="font-medium text-ink-dark">{name}</span>
      {detail && <span className="text-xs text-ink-muted">{detail}</span>}
    </label>
  );
}
