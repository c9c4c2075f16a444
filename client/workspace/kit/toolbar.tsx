// The controls above a list that every screen shares: the search box, the view switch, and a
// choice among records with a first entry naming it.
import { Search } from 'lucide-react';
import { useLayoutEffect, useRef, useState, type Ref } from 'react';
import { Button } from './forms';
import { inputClass } from './forms';
import { afterNextPaint } from './afterPaint';

export interface SearchBoxProps {
  value: string;
  onChange: (text: string) => void;
  /** Shown in the empty box ("Search class, arm, section, teacher..."); also its accessible name. */
  placeholder: string;
  className?: string;
  /**
   * For long lists: a keystroke changes only the box's own text (nothing is rendered), and the
   * screen hears of the text once that frame is on screen (keystrokes within one frame are heard
   * once, as the last text). Without it the screen hears of every keystroke at once.
   */
  afterPaint?: boolean;
}

/** A search field with its magnifier, the text kept as typed (not trimmed). */
export function SearchBox({ afterPaint, value, onChange, ...rest }: SearchBoxProps) {
  return afterPaint ? (
    <SearchBoxAfterPaint {...rest} value={value} onChange={onChange} />
  ) : (
    <SearchInput {...rest} value={value} onText={onChange} />
  );
}

function SearchBoxAfterPaint({ value, onChange, ...rest }: SearchBoxProps) {
  const box = useRef<HTMLInputElement>(null);
  const [initial] = useState(value);
  const told = useRef(value);
  const pending = useRef<(() => void) | null>(null);
  const report = useRef(onChange);
  useLayoutEffect(() => {
    report.current = onChange;
  });
  // A text the screen sets itself (filters cleared) replaces what is in the box, and a report not
  // yet made is dropped; the screen taking up what it was told is no such text, and keystrokes
  // typed since stay.
  useLayoutEffect(() => {
    if (value === told.current || !box.current) return;
    told.current = value;
    pending.current?.();
    pending.current = null;
    box.current.value = value;
  }, [value]);
  // The box keeps its own text and answers its own keystrokes: nothing is rendered for one, and the
  // event goes no further, since React's change handling would rewrite the input's attributes on
  // each keystroke (a restyle of the box and a record for every observer).
  useLayoutEffect(() => {
    const input = box.current;
    if (!input) return;
    const typed = (event: Event) => {
      event.stopPropagation();
      pending.current?.();
      pending.current = afterNextPaint(() => {
        pending.current = null;
        const text = input.value;
        if (text === told.current) return;
        told.current = text;
        report.current(text);
      });
    };
    input.addEventListener('input', typed);
    input.addEventListener('change', typed);
    return () => {
      input.removeEventListener('input', typed);
      input.removeEventListener('change', typed);
      pending.current?.();
      pending.current = null;
    };
  }, []);
  return <SearchInput {...rest} inputRef={box} defaultValue={initial} />;
}

interface SearchInputProps {
  placeholder: string;
  className?: string;
  value?: string;
  defaultValue?: string;
  onText?: (text: string) => void;
  inputRef?: Ref<HTMLInputElement>;
}

function SearchInput({
  placeholder,
  className = 'min-w-[16rem] flex-1',
  value,
  defaultValue,
  onText,
  inputRef,
}: SearchInputProps) {
  return (
    <div className={`relative ${className}`}>
      <Search
        className="pointer-events-none absolute left-3 top-1/2 h-4 w-4 -translate-y-1/2 text-ink-muted"
        aria-hidden="true"
      />
      <input
        ref={inputRef}
        type="search"
        className={`${inputClass} pl-9`}
        placeholder={placeholder}
        aria-label={placeholder.replace(/(\.+|…)$/, '')}
        value={value}
        defaultValue={defaultValue}
        onChange={onText && ((e) => onText(e.target.value))}
      />
    </div>
  );
}

export interface ViewSwitchProps<V extends string> {
  /** Each view with its button's text ("Curriculum Directory (34)"). */
  views: ReadonlyArray<readonly [V, string]>;
  value: V;
  onChange: (view: V) => void;
  /** The group's accessible name. */
  label: string;
  /** Views not to be chosen yet (nothing to show in them). */
  disabled?: readonly V[];
}

/** The buttons that switch a screen between its views; the chosen one pressed. */
export function ViewSwitch<V extends string>({ views, value, onChange, label, disabled = [] }: ViewSwitchProps<V>) {
  return (
    <div className="flex flex-wrap gap-2" role="group" aria-label={label}>
      {views.map(([view, text]) => (
        <Button
          key={view}
          tone={value === view ? 'primary' : 'plain'}
          aria-pressed={value === view}
          disabled={disabled.includes(view)}
          onClick={() => onChange(view)}
        >
          {text}
        </Button>
      ))}
    </div>
  );
}

export interface RecordSelectProps<T> {
  items: readonly T[];
  value: string;
  onChange: (value: string) => void;
  /** The first entry ("Select a section"); not selectable when the choice is required. */
  placeholder: string;
  valueOf: (item: T) => string;
  labelOf: (item: T) => string;
  keyOf?: (item: T) => string;
  required?: boolean;
}

/** A choice among records: a first entry that names it, then one entry per record. */
export function RecordSelect<T>({
  items,
  value,
  onChange,
  placeholder,
  valueOf,
  labelOf,
  keyOf = valueOf,
  required = true,
}: RecordSelectProps<T>) {
  return (
    <select className={inputClass} value={value} required={required} onChange={(e) => onChange(e.target.value)}>
      <option value="" disabled={required}>
        {placeholder}
      </option>
      {items.map((item) => (
        <option key={keyOf(item)} value={valueOf(item)}>
          {labelOf(item)}
        </option>
      ))}
    </select>
  );
}

/** The head row of a list's table: one column header per text. */
export function TableHead({ columns }: { columns: readonly string[] }) {
  return (
    <thead className="bg-page text-xs uppercase tracking-wide text-ink">
      <tr>
        {columns.map((h) => (
          <th key={h} scope="col" className="px-4 py-3 font-semibold">
            {h}
          </th>
        ))}
      </tr>
    </thead>
  );
}
