// "Delete item?".
import { useState } from 'react';
import { Button, ErrorBanner, Modal } from '../../workspace/kit';
import { deleteItem, RefusedWrite, type WriteReport } from './register';
import { TEXTS, type InventoryItem } from './rules';

export function DeleteDialog({
  item,
  onClose,
  onDeleted,
}: {
  item: InventoryItem;
  onClose: () => void;
  onDeleted: (report: WriteReport) => void;
}) {
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const remove = async () => {
    if (saving) return;
    setSaving(true);
    setError(null);
    try {
      onDeleted(await deleteItem(item));
    } catch (err) {
      setError(err instanceof RefusedWrite ? err.message : TEXTS.failedSave);
    } finally {
      setSaving(false);
    }
  };
  return (
    <Modal
      open
      title="Delete item?"
      onClose={onClose}
      footer={
        <>
          <Button onClick={onClose}>Cancel</Button>
          <Button tone="danger" busy={saving} onClick={() => void remove()}>
            {saving ? 'Saving…' : 'Delete'}
          </Button>
        </>
      }
    >
      <ErrorBanner message={error} />
      <p className="text-sm text-ink">“{item.itemName}” will be removed from the register.</p>
    </Modal>
  );
}
