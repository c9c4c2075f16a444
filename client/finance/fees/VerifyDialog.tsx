// "Verify Payment Reference": asks the server about one reference, online only.
import { CheckCircle2, XCircle } from 'lucide-react';
import { useState } from 'react';
import { Button, Field, inputClass, Modal } from '../../workspace/kit';
import { verifyReference } from './collections';
import { TEXTS, type VerifyResult } from './rules';

export function VerifyDialog({ onClose, onAnswered }: { onClose: () => void; onAnswered: () => void }) {
  const [reference, setReference] = useState('');
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<VerifyResult | null>(null);

  const verify = async () => {
    if (busy || reference.trim() === '') return;
    setBusy(true);
    try {
      setResult(await verifyReference(reference));
      // A payment the server has just confirmed shows its new status in the list.
      onAnswered();
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal open title="Verify Payment Reference" onClose={onClose}>
      <form
        className="flex flex-col gap-4"
        onSubmit={(e) => {
          e.preventDefault();
          void verify();
        }}
      >
        <Field label="Paystack Transaction Reference *">
          <input
            className={`${inputClass} font-mono`}
            placeholder="e.g. T123456789"
            value={reference}
            onChange={(e) => setReference(e.target.value)}
          />
        </Field>
        <Button tone="primary" type="submit" busy={busy}>
          {busy ? 'Verifying with Paystack...' : 'Verify Reference Status'}
        </Button>
        {result && (
          <div
            role="status"
            data-testid="verify-result"
            className={`flex gap-3 rounded-xl border p-4 text-sm ${
              result.success
                ? 'border-emerald-200 bg-emerald-50 text-emerald-800'
                : 'border-red-200 bg-red-50 text-red-800'
            }`}
          >
            {result.success ? (
              <CheckCircle2 className="h-5 w-5 shrink-0" aria-hidden="true" />
            ) : (
              <XCircle className="h-5 w-5 shrink-0" aria-hidden="true" />
            )}
            <div>
              <p className="font-semibold">{result.success ? TEXTS.verifiedHeading : TEXTS.failedHeading}</p>
              {result.message && <p>{result.message}</p>}
            </div>
          </div>
        )}
      </form>
    </Modal>
  );
}
