import { Check, Copy, Download } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { askConfirm, copyText, offerDownload } from './desktop';
import { Modal } from './Modal';
import { SIGN_IN_DETAILS_FILE, signInDetailsCsv, signInDetailsText, type SignInDetail } from './signInDetails';

export interface SignInDetailsDialogProps {
  open: boolean;
  title?: string;
  /** Header of the login column ("Reg. number", "Sign in with"...). */
  loginLabel?: string;
  details: readonly SignInDetail[];
  /** "Done": the user has the details. */
  onClose: () => void;
}

/** Asked when the dialog is closed any other way than "Done". */
export const DISCARD_SIGN_IN_DETAILS_TEXT =
  'Close without keeping these sign-in details? The temporary passwords are shown only once.';

const COPIED_MS = 1500;

const button =
  'inline-flex items-center gap-2 rounded-xl border border-line bg-white px-4 py-2 text-sm font-semibold text-ink hover:bg-page';

/**
 * Shows new temporary passwords once, with copy, CSV download and Done. Escape, the backdrop and
 * the close button ask first: a stray click must not lose passwords nobody can see again.
 */
export function SignInDetailsDialog({
  open,
  title = 'New sign-in details',
  loginLabel = 'Sign in with',
  details,
  onClose,
}: SignInDetailsDialogProps) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  const copy = async () => {
    try {
      await copyText(signInDetailsText(details));
      setCopied(true);
      clearTimeout(timer.current);
      timer.current = setTimeout(() => setCopied(false), COPIED_MS);
    } catch {
      // Nothing to say: the passwords are still on screen to copy by hand.
    }
  };

  const dismiss = () => {
    if (askConfirm(DISCARD_SIGN_IN_DETAILS_TEXT)) onClose();
  };

  return (
    <Modal
      open={open && details.length > 0}
      title={title}
      onClose={dismiss}
      wide
      footer={
        <>
          <button type="button" className={button} onClick={() => void copy()}>
            {copied ? (
              <Check className="h-4 w-4" aria-hidden="true" />
            ) : (
              <Copy className="h-4 w-4" aria-hidden="true" />
            )}
            {copied ? 'Copied' : 'Copy'}
          </button>
          <button
            type="button"
            className={button}
            onClick={() => offerDownload(signInDetailsCsv(details, loginLabel), SIGN_IN_DETAILS_FILE, 'text/csv')}
          >
            <Download className="h-4 w-4" aria-hidden="true" />
            Download CSV
          </button>
          <button
            type="button"
            className="rounded-xl bg-primary px-5 py-2 text-sm font-semibold text-white hover:bg-primary-hover"
            onClick={onClose}
          >
            Done
          </button>
        </>
      }
    >
      <p className="rounded-xl border border-amber-200 bg-amber-50 px-4 py-3 text-sm text-amber-800">
        These temporary passwords are shown only once. Hand them over privately; each person must set a new password the
        first time they sign in.
      </p>
      <div className="mt-4 max-h-72 overflow-y-auto rounded-xl border border-line">
        <table className="w-full text-left text-sm">
          <thead className="sticky top-0 bg-page text-xs uppercase tracking-wide text-ink">
            <tr>
              <th className="px-3 py-2">Name</th>
              <th className="px-3 py-2">{loginLabel}</th>
              <th className="px-3 py-2">Temporary password</th>
              <th className="px-3 py-2">Emailed</th>
            </tr>
          </thead>
          <tbody>
            {details.map((d, i) => (
              <tr key={`${d.login}-${i}`} className="border-t border-line">
                <td className="px-3 py-2 text-ink-dark">{d.name}</td>
                <td className="px-3 py-2">{d.login}</td>
                <td
                  className="select-text px-3 py-2 font-mono"
                  style={{ userSelect: 'text', WebkitUserSelect: 'text' }}
                >
                  {d.temporaryPassword}
                </td>
                <td className="px-3 py-2">{d.emailSent ? 'Yes' : 'No'}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </Modal>
  );
}
