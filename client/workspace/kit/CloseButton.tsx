import { X } from 'lucide-react';

export interface CloseButtonProps {
  onClick: () => void;
  /** `large` for dialog title bars, `small` for panels and the palette. */
  size?: 'large' | 'small';
  disabled?: boolean;
}

/** The ✕ that closes a dialog or panel, named "Close" for assistive technology. */
export function CloseButton({ onClick, size = 'small', disabled = false }: CloseButtonProps) {
  const large = size === 'large';
  return (
    <button
      type="button"
      aria-label="Close"
      title="Close"
      disabled={disabled}
      className={`${
        large
          ? 'rounded-lg p-1.5 text-ink-muted hover:bg-page hover:text-ink'
          : 'rounded-lg p-1 text-ink-muted hover:bg-page'
      } disabled:cursor-not-allowed disabled:opacity-40`}
      onClick={onClick}
    >
      <X className={large ? 'h-5 w-5' : 'h-4 w-4'} aria-hidden="true" />
    </button>
  );
}
