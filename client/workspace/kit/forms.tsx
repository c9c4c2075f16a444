// Form pieces every dialog uses: a labelled field, the look of inputs and choices, and buttons,
// one of which shows a spinner and is disabled while its write runs (no double admission).
import { Loader2 } from 'lucide-react';
import type { ButtonHTMLAttributes, ReactNode } from 'react';

export const inputClass =
  'w-full rounded-xl border border-line bg-white px-3 py-2 text-sm text-ink-dark outline-none transition-colors ' +
  'placeholder:text-ink-muted focus:border-primary focus:ring-2 focus:ring-primary/20 disabled:bg-page';

export interface FieldProps {
  label: string;
  children: ReactNode;
  /** A line under the control. */
  hint?: string;
  className?: string;
}

/** A label around its control, so the control's accessible name is the label's text. */
export function Field({ label, children, hint, className = '' }: FieldProps) {
  return (
    <label className={`flex flex-col gap-1.5 text-sm ${className}`}>
      <span className="font-medium text-ink">{label}</span>
      {children}
      {hint && <span className="text-xs text-ink-muted">{hint}</span>}
    </label>
  );
}

export type ButtonTone = 'primary' | 'plain' | 'danger';

const tones: Record<ButtonTone, string> = {
  primary: 'bg-primary text-white hover:bg-primary-hover',
  plain: 'border border-line bg-white text-ink hover:bg-page',
  danger: 'bg-red-600 text-white hover:bg-red-700',
};

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  tone?: ButtonTone;
  /** The write this button started is running: spinner, and disabled. */
  busy?: boolean;
  icon?: ReactNode;
}

export function Button({
  tone = 'plain',
  busy = false,
  icon,
  disabled,
  className = '',
  children,
  type = 'button',
  ...rest
}: ButtonProps) {
  return (
    <button
      type={type}
      disabled={disabled || busy}
      aria-busy={busy || undefined}
      className={
        'inline-flex items-center justify-center gap-2 rounded-xl px-4 py-2 text-sm font-semibold transition-colors ' +
        `disabled:cursor-not-allowed disabled:opacity-50 ${tones[tone]} ${className}`
      }
      {...rest}
    >
      {busy ? <Loader2 className="h-4 w-4 animate-spin" aria-hidden="true" /> : icon}
      {children}
    </button>
  );
}

/** A filter's choice beside the search box: sized to its text, narrower at the 1024-wide minimum. */
export const filterSelectClass = `${inputClass.replace('w-full ', '')} w-36 xl:w-44`;
