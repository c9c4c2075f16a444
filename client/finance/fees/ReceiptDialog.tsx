// "Receipt": the row's copy at once, the server's receipt over it when it arrives, and Print.
import { Loader2, Printer } from 'lucide-react';
import { useEffect, useState } from 'react';
import { authStore } from '../../core/authStore';
import { Button, Modal, printDocument } from '../../workspace/kit';
import { loadReceipt } from './collections';
import { ReceiptDocument } from './Receipt';
import { fallbackReceipt, TEXTS, type FeeReceipt, type FeeTransaction } from './rules';

export function ReceiptDialog({ transaction, onClose }: { transaction: FeeTransaction; onClose: () => void }) {
  const [receipt, setReceipt] = useState<FeeReceipt>(() =>
    fallbackReceipt(transaction, authStore.getState().user?.school),
  );
  const [loading, setLoading] = useState(true);
  const [savedCopy, setSavedCopy] = useState(false);

  useEffect(() => {
    const controller = new AbortController();
    const fallback = fallbackReceipt(transaction, authStore.getState().user?.school);
    loadReceipt(transaction._id, fallback, controller.signal).then(
      (load) => {
        setReceipt(load.receipt);
        setSavedCopy(load.savedCopy);
        setLoading(false);
      },
      // Aborted: the dialog was closed, and its late answer is dropped.
      () => undefined,
    );
    return () => controller.abort();
  }, [transaction]);

  return (
    <Modal
      open
      wide
      title="Receipt"
      onClose={onClose}
      footer={
        <>
          <Button onClick={onClose}>Close</Button>
          <Button
            tone="primary"
            disabled={loading}
            icon={<Printer className="h-4 w-4" aria-hidden="true" />}
            onClick={() => printDocument(<ReceiptDocument receipt={receipt} />)}
          >
            Print
          </Button>
        </>
      }
    >
      {loading && (
        <p className="mb-3 flex items-center gap-2 text-sm text-ink-muted" role="status">
          <Loader2 className="h-4 w-4 animate-spin" aria-hidden="true" /> Loading receipt…
        </p>
      )}
      {savedCopy && (
        <p
          role="status"
          className="mb-3 rounded-xl border border-amber-200 bg-amber-50 px-4 py-3 text-sm text-amber-800"
        >
          {TEXTS.savedCopy}
        </p>
      )}
      <ReceiptDocument receipt={receipt} />
    </Modal>
  );
}
