// The frame and the write of every form dialog: a form whose submit button waits while its write
// runs, a dialog that cannot be closed while it does (the answer must be seen), and the refusal
// shown in the form. Queued and sent writes both close the dialog through `done`.
import { useCallback, useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { showMessage } from './desktop';
import { Button } from './forms';
import { ErrorBanner } from './frame';
import { Modal } from './Modal';
import type { WriteResult } from './writes';

export interface FormDialogProps {
  title: string;
  /** A line under the title (the record's number). */
  subtitle?: string;
  submitLabel: string;
  /** The form's write runs: submit shows a spinner, nothing closes the dialog. */
  busy: boolean;
  onClose: () => void;
  onSubmit: () => void;
  /** The refusal or check failure, shown at the top of the form. */
  error?: string | null;
  /** Lines under the error (the rows a server refused). */
  errorLines?: readonly string[];
  /** Submit is disabled (nothing to send yet). */
  submitDisabled?: boolean;
  /** Buttons before Cancel. */
  extraButtons?: ReactNode;
  wide?: boolean;
  children: ReactNode;
}

export function FormDialog({
  title,
  subtitle,
  submitLabel,
  busy,
  onClose,
  onSubmit,
  error,
  errorLines = [],
  submitDisabled = false,
  extraButtons,
  wide = true,
  children,
}: FormDialogProps) {
  const formId = useId();
  return (
    <Modal
      open
      title={title}
      onClose={onClose}
      busy={busy}
      wide={wide}
      footer={
        <>
          {extraButtons}
          <Button onClick={onClose} disabled={busy}>
            Cancel
          </Button>
          <Button tone="primary" type="submit" form={formId} busy={busy} disabled={submitDisabled}>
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
          if (!busy) onSubmit();
        }}
      >
        {subtitle && <p className="-mt-2 text-sm text-ink-muted">{subtitle}</p>}
        <ErrorBanner message={error} />
        {errorLines.length > 0 && (
          <ul
            className="-mt-3 max-h-40 list-disc overflow-y-auto pl-6 text-sm text-red-700"
            aria-label="Rows refused by the server"
          >
            {errorLines.map((line, i) => (
              <li key={i}>{line}</li>
            ))}
          </ul>
        )}
        {children}
      </form>
    </Modal>
  );
}

export type SentOrQueued<T> = Exclude<WriteResult<T>, { outcome: 'refused' }>;

export interface FormWrite {
  busy: boolean;
  error: string | null;
  errorLines: string[];
  /** Shows a check's failure in the form (nothing was sent). */
  setError: (error: string | null) => void;
  /**
   * Runs one write (a second call while one runs does nothing). A refusal stays in the form, or
   * in a message box once the form has gone (its tab was left); sent and queued go to `done`.
   */
  run: <T>(write: () => Promise<WriteResult<T>>, done: (result: SentOrQueued<T>) => void) => Promise<void>;
}

export interface FormWriteOptions {
  /** Where a refusal is shown: in the form (default), or in a message box (a dialog of choices). */
  refusalIn?: 'form' | 'messageBox';
}

export function useFormWrite({ refusalIn = 'form' }: FormWriteOptions = {}): FormWrite {
  const [busy, setBusy] = useState(false);
  const [error, setErrorText] = useState<string | null>(null);
  const [errorLines, setErrorLines] = useState<string[]>([]);
  const running = useRef(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const setError = useCallback((text: string | null) => {
    setErrorText(text);
    setErrorLines([]);
  }, []);

  const run = useCallback(
    async <T,>(write: () => Promise<WriteResult<T>>, done: (result: SentOrQueued<T>) => void) => {
      if (running.current) return;
      running.current = true;
      setBusy(true);
      setError(null);
      try {
        const result = await write();
        if (result.outcome === 'refused') {
          if (mounted.current && refusalIn === 'form') {
            setErrorText(result.message);
            setErrorLines(result.lines);
          } else showMessage(result.message);
          return;
        }
        done(result);
      } finally {
        running.current = false;
        if (mounted.current) setBusy(false);
      }
    },
    [setError, refusalIn],
  );

  return { busy, error, errorLines, setError, run };
}
