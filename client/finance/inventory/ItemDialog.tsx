// "Add inventory item" and "Edit item": the register's descriptive fields, the quantity only when adding.
import { useState } from 'react';
import { Field, formatDate, FormDialog, inputClass } from '../../workspace/kit';
import { saveItem } from './register';
import { CATEGORIES, defaultItemForm, itemFormOf, recentMovements, type InventoryItem, type ItemForm } from './rules';
import { useItemWrite, type SavedItem } from './useItemWrite';

export function ItemDialog({
  item,
  onClose,
  onSaved,
}: {
  /** The item edited; null to add one. */
  item: InventoryItem | null;
  onClose: () => void;
  onSaved: (saved: SavedItem) => void;
}) {
  const [form, setForm] = useState<ItemForm>(() => (item ? itemFormOf(item) : defaultItemForm));
  const { busy, error, run } = useItemWrite(onSaved);
  const set = (field: keyof ItemForm) => (value: string) => setForm((f) => ({ ...f, [field]: value }));
  const input = (field: keyof ItemForm, label: string, placeholder?: string, numeric = false) => (
    <Field label={label}>
      <input
        className={inputClass}
        inputMode={numeric ? 'decimal' : undefined}
        placeholder={placeholder}
        value={form[field]}
        onChange={(e) => set(field)(e.target.value)}
      />
    </Field>
  );

  const save = () => run(() => saveItem(item, form));
  const movements = item ? recentMovements(item, formatDate) : [];

  return (
    <FormDialog
      title={item ? 'Edit item' : 'Add inventory item'}
      submitLabel={busy ? 'Saving…' : 'Save'}
      busy={busy}
      error={error}
      onClose={onClose}
      onSubmit={save}
    >
      <div className="grid gap-4 sm:grid-cols-2">
        {input('itemName', 'Item name *', 'e.g. Basic Science textbook')}
        <Field label="Category">
          <select className={inputClass} value={form.category} onChange={(e) => set('category')(e.target.value)}>
            {CATEGORIES.map((c) => (
              <option key={c} value={c}>
                {c}
              </option>
            ))}
          </select>
        </Field>
        {!item && input('quantity', 'Quantity now *', undefined, true)}
        {input('minThreshold', 'Low-stock alert at', undefined, true)}
        {input('unit', 'Unit', 'pcs, copies, sets')}
        {input('unitCost', 'Unit cost (₦)', undefined, true)}
        {input('location', 'Storage location')}
        {input('supplier', 'Supplier')}
      </div>
      {movements.length > 0 && (
        <div>
          <p className="mb-1 text-sm font-semibold text-ink">Recent stock movements</p>
          <ul className="space-y-1 text-sm text-ink-muted">
            {movements.map((m, i) => (
              <li key={i}>{m}</li>
            ))}
          </ul>
        </div>
      )}
    </FormDialog>
  );
}
