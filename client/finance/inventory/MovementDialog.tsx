// "Restock …" and "Issue …": a delivery or a hand-out, applied relative to the stock when it arrives.
import { useState } from 'react';
import { schoolStore } from '../../core/schoolStore';
import { Field, FormDialog, inputClass } from '../../workspace/kit';
import { issueItem, restockItem } from './register';
import { TEXTS, unitOf, type InventoryItem } from './rules';
import { useItemWrite, type SavedItem } from './useItemWrite';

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
  onSaved: (saved: SavedItem) => void;
}) {
  const [quantity, setQuantity] = useState('1');
  const [issuedTo, setIssuedTo] = useState('');
  const [note, setNote] = useState('');
  const { busy, error, run } = useItemWrite(onSaved);
  const offline = schoolStore((s) => s.isOfflineMode) || countMayBeOld;

  const save = () =>
    run(() => (kind === 'restock' ? restockItem(item, quantity, note) : issueItem(item, quantity, issuedTo, note)));

  return (
    <FormDialog
      title={`${kind === 'restock' ? 'Restock' : 'Issue'} ${item.itemName ?? ''}`}
      submitLabel={busy ? 'Saving…' : 'Save'}
      busy={busy}
      error={error}
      wide={false}
      onClose={onClose}
      onSubmit={save}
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
    </FormDialog>
  );
}
