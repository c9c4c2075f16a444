// "Restock …" and "Issue …": a delivery or a hand-out, applied relative to the stock when it arrives.
import { useState } from 'react';
import { schoolStore } from '../../core/schoolStore';
import { Button, ErrorBanner, Field, inputClass, Modal } from '../../workspace/kit';
import { issueItem, RefusedWrite, restockItem, type WriteReport } from './register';
import { TEXTS, unitOf, type InventoryItem } from './rules';

export function MovementDialog({
  kind,
  item,
  countMayBeOld,
  onClose,
  onSaved,
}: {
  kind: 'restock' | 'issue';
  item: InventoryItem;
  /** The list came from the offline copy: the count shown may have changed on the server. */
  countMayBeOld: boolean;
  onClose: () => void;
  onSaved: (report: WriteReport) => void;
}) {
  const [quantity, setQuantity] = useState('1');
  const [issuedTo, setIssuedTo] = useState('');
  const [note, setNote] = useState('');
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const offline = schoolStore((s) => s.isOfflineMode) || countMayBeOld;

  const save = async () => {
    if (saving) return;
    setSaving(true);
    setError(null);
    try {
      onSaved(
        kind === 'restock' ? await restockItem(item, quantity, note) : await issueItem(item, quantity, issuedTo, note),
      );
    } catch (err) {
      setError(err instanceof RefusedWrite ? err.message : TEXTS.failedSave);
    } finally {
      setSaving(false);
    }
  };

  return (
    <Modal
      open
      title={`${kind === 'restock' ? 'Restock' : 'Issue'} ${item.itemName ?? ''}`}
      onClose={onClose}
      footer={
        <>
          <Button onClick={onClose}>Cancel</Button>
          <Button tone="primary" type="submit" form="movement-form" busy={saving}>
            {saving ? 'Saving…' : 'Save'}
          </Button>
        </>
      }
    >
      <form
        id="movement-form"
        className="flex flex-col gap-4"
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <p className="text-sm text-ink">
          In stock: <span className="font-semibold">{`${item.quantity ?? 0} ${unitOf(item)}`}</span>
        </p>
        {offline && (
          <p
            role="status"
            data-testid="stale-count"
            className="rounded-xl border border-amber-200 bg-amber-50 px-4 py-3 text-sm text-amber-800"
          >
            {TEXTS.staleCount}
          </p>
        )}
        <ErrorBanner message={error} />
        <Field label="Quantity *">
          <input
            className={inputClass}
            inputMode="decimal"
            value={quantity}
            onChange={(e) => setQuantity(e.target.value)}
          />
        </Field>
        {kind === 'issue' && (
          <Field label="Issued to *">
            <input
              className={inputClass}
              placeholder="e.g. JSS 1 A, Mrs Bello"
              value={issuedTo}
              onChange={(e) => setIssuedTo(e.target.value)}
            />
          </Field>
        )}
        <Field label={kind === 'restock' ? 'Invoice / notes' : 'Note'}>
          <input className={inputClass} value={note} onChange={(e) => setNote(e.target.value)} />
        </Field>
      </form>
    </Modal>
  );
}
