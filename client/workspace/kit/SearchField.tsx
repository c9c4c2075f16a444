// The search box above a list: a magnifier, the screen's example text, and the same text (without
// its trailing dots) as the box's accessible name.
import { Search } from 'lucide-react';
import { inputClass } from './forms';

export interface SearchFieldProps {
  value: string;
  onChange: (value: string) => void;
  placeholder: string;
  className?: string;
}

export function SearchField({ value, onChange, placeholder, className = 'min-w-[16rem] flex-1' }: SearchFieldProps) {
  return (
    <div className={`relative ${className}`}>
      <Search
        className="pointer-events-none absolute left-3 top-1/2 h-4 w-4 -translate-y-1/2 text-ink-muted"
        aria-hidden="true"
      />
      <input
        type="search"
        className={`${inputClass} pl-9`}
        placeholder={placeholder}
        aria-label={placeholder.replace(/(\.\.\.|…)$/, '')}
        value={value}
        onChange={(e) => onChange(e.target.value)}
      />
    </div>
  );
}
