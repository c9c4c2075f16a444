// "Delete item?".
import { FormDialog } from '../../workspace/kit';
import { deleteItem } from './register';
import type { InventoryItem } from './rules';
import { useItemWrite, type SavedItem } from './useItemWrite';

export function DeleteDialog({
  item,
  onClose,
  onDeleted,
}: {
  item: InventoryItem;
  onClose: () => void;
  onDeleted: (saved: SavedItem) => void;
}) {
  const { busy, error, run } = useItemWrite(onDeleted);
  return (
    <FormDialog
      title="Delete item?"
      submitLabel={busy ? 'Saving…' : 'Delete'}
      busy={busy}
      error={error}
      wide={false}
      onClose={onClose}
      onSubmit={() => run(() => deleteItem(item))}
    >
      <p className="text-sm text-ink">“{item.itemName}” will be removed from the register.</p>
    </FormDialog>
  );
}
