// The inventory register's rules: items and movements as the server sends them, the headline counts
// and value over the whole register, the search, the item form's checks and body, the restock and
// issue checks, and the five writes. React-free.
import type { MutationMeta } from '../../core/mutationQueue';
import { baseFromRecord, parseNaira } from '../../workspace/kit';

export const INVENTORY_LIST = { url: '/inventory', params: { limit: 500 } } as const;

export const CATEGORIES = [
  'Textbooks',
  'Classroom Furniture',
  'Laboratory & Science',
  'IT & Electronics',
  'Sports Equipment',
  'Uniforms & Apparel',
  'Office & Stationery',
  'Facility & Maintenance',
] as const;

export const TEXTS = {
  failedLoad: 'Could not load inventory.',
  failedSave: 'The change could not be saved.',
  nameRequired: 'Item name is required.',
  restockQuantity: 'Enter a quantity greater than zero.',
  issueQuantity: 'Enter a whole number greater than zero.',
  recipientRequired: 'Say who received the items.',
  queuedSuffix: ' on this computer. It will sync when you are back online.',
  staleCount:
    'You are offline, so the count shown may be out of date. The change is applied to the stock as it stands when it reaches the server, and refused there if too few remain.',
  added: 'Item added',
  updated: 'Item updated',
  restocked: 'Restock recorded',
  issued: 'Items issued',
  deleted: 'Item deleted',
  noItems: 'No items',
  noItemsHint: "Add the school's textbooks, uniforms and equipment to track stock.",
} as const;

type Raw = Record<string, unknown>;
const isRecord = (v: unknown): v is Raw => typeof v === 'object' && v !== null && !Array.isArray(v);
const text = (v: unknown) => (typeof v === 'string' ? v : '');
const num = (v: unknown) => {
  const n = typeof v === 'number' ? v : Number(v);
  return Number.isFinite(n) ? n : 0;
};

export interface StockMovement {
  date?: string;
  type?: string;
  quantity?: number;
  issuedTo?: string;
  note?: string;
}

export interface InventoryItem {
  _id: string;
  itemName?: string;
  category?: string;
  quantity?: number;
  minThreshold?: number;
  unit?: string;
  unitCost?: number;
  location?: string;
  supplier?: string;
  status?: string;
  movements?: StockMovement[];
  updatedAt?: string;
}

export const pickItems = (body: unknown): InventoryItem[] | undefined => {
  if (!isRecord(body)) return undefined;
  const data = body.data;
  return isRecord(data) && Array.isArray(data.items) ? (data.items as InventoryItem[]) : undefined;
};

export const valueOf = (item: InventoryItem) => num(item.quantity) * num(item.unitCost);
export const unitOf = (item: InventoryItem) => item.unit || 'units';

export interface InventoryFigures {
  items: number;
  totalValue: number;
  low: number;
  out: number;
}

/** Over every item, whatever the search; the value summed exactly and rounded once. */
export function inventoryFigures(items: readonly InventoryItem[]): InventoryFigures {
  let value = 0,
    low = 0,
    out = 0;
  for (const it of items) {
    value += valueOf(it);
    if (it.status === 'low_stock') low++;
    if (it.status === 'out_of_stock') out++;
  }
  return { items: items.length, totalValue: Math.round(value), low, out };
}

export function searchItems(items: readonly InventoryItem[], search: string): InventoryItem[] {
  const q = search.trim().toLowerCase();
  if (!q) return [...items];
  return items.filter(
    (it) => text(it.itemName).toLowerCase().includes(q) || text(it.location).toLowerCase().includes(q),
  );
}

/** "low_stock" → "Low Stock". */
export const statusLabel = (status: string | undefined) =>
  text(status)
    .split('_')
    .filter(Boolean)
    .map((w) => w[0].toUpperCase() + w.slice(1))
    .join(' ');

export type Tone = 'green' | 'amber' | 'red' | 'grey';
export const statusTone = (status: string | undefined): Tone =>
  status === 'in_stock' ? 'green' : status === 'low_stock' ? 'amber' : status === 'out_of_stock' ? 'red' : 'grey';

/** The last eight movements, newest first, as lines; `when` formats the date. */
export function recentMovements(item: InventoryItem, when: (iso: string) => string): string[] {
  const list = Array.isArray(item.movements) ? item.movements : [];
  return list
    .slice(-8)
    .reverse()
    .map((m) => {
      const what =
        m.type === 'issue' ? `Issued ${num(m.quantity)} to ${text(m.issuedTo)}` : `Restocked ${num(m.quantity)}`;
      const note = text(m.note) ? ` (${text(m.note)})` : '';
      return `${m.date ? when(m.date) : ''} · ${what}${note}`;
    });
}

// ---- the item form ---------------------------------------------------------------------------

export interface ItemForm {
  itemName: string;
  category: string;
  quantity: string;
  minThreshold: string;
  unit: string;
  unitCost: string;
  location: string;
  supplier: string;
}

export const defaultItemForm: ItemForm = {
  itemName: '',
  category: CATEGORIES[0],
  quantity: '1',
  minThreshold: '5',
  unit: 'units',
  unitCost: '0',
  location: '',
  supplier: '',
};

export function itemFormOf(item: InventoryItem): ItemForm {
  const s = (v: number | undefined) => (typeof v === 'number' ? String(v) : '');
  return {
    itemName: text(item.itemName),
    category: text(item.category) || CATEGORIES[0],
    quantity: s(item.quantity),
    minThreshold: s(item.minThreshold),
    unit: text(item.unit),
    unitCost: s(item.unitCost),
    location: text(item.location),
    supplier: text(item.supplier),
  };
}

export type Checked<T> = { ok: true; value: T } | { ok: false; message: string };

/** A count typed into the form: empty is 0; unreadable or negative text is refused by name. */
function countOf(value: string, field: string): Checked<number> {
  const t = value.trim();
  if (t === '') return { ok: true, value: 0 };
  const n = Number(t);
  if (!Number.isFinite(n)) return { ok: false, message: `${field} must be a number.` };
  if (n < 0) return { ok: false, message: `${field} cannot be negative.` };
  return { ok: true, value: n };
}

/** The add (with the quantity) or edit (without it) body, or the first thing wrong with the form. */
export function itemBody(form: ItemForm, adding: boolean): Checked<Record<string, unknown>> {
  const itemName = form.itemName.trim();
  if (!itemName) return { ok: false, message: TEXTS.nameRequired };
  const min = countOf(form.minThreshold, 'Low-stock alert at');
  if (!min.ok) return min;
  const cost = parseNaira(form.unitCost, 'Unit cost', { min: 0, optional: true });
  if (!cost.ok) return cost;
  const body: Record<string, unknown> = {
    itemName,
    category: form.category,
    minThreshold: min.value,
    unit: form.unit.trim() || 'units',
    unitCost: cost.value,
    location: form.location.trim(),
    supplier: form.supplier.trim(),
  };
  if (adding) {
    const qty = countOf(form.quantity, 'Quantity now');
    if (!qty.ok) return qty;
    body.quantity = qty.value;
  }
  return { ok: true, value: body };
}

export function restockBody(quantity: string, notes: string): Checked<{ addedQuantity: number; notes: string }> {
  const n = quantity.trim() === '' ? NaN : Number(quantity);
  if (!Number.isFinite(n) || n <= 0) return { ok: false, message: TEXTS.restockQuantity };
  return { ok: true, value: { addedQuantity: n, notes: notes.trim() } };
}

export function issueBody(
  item: InventoryItem,
  quantity: string,
  issuedTo: string,
  note: string,
): Checked<{ quantity: number; issuedTo: string; note: string }> {
  const n = quantity.trim() === '' ? NaN : Number(quantity);
  if (!Number.isInteger(n) || n <= 0) return { ok: false, message: TEXTS.issueQuantity };
  const have = num(item.quantity);
  if (n > have) return { ok: false, message: `Only ${have} ${unitOf(item)} in stock.` };
  if (!issuedTo.trim()) return { ok: false, message: TEXTS.recipientRequired };
  return { ok: true, value: { quantity: n, issuedTo: issuedTo.trim(), note: note.trim() } };
}

const itemPath = (id: string) => `/inventory/${encodeURIComponent(id)}`;

export const writes = {
  add: (body: Record<string, unknown>): MutationMeta => ({
    feature: 'general',
    operation: 'CREATE',
    method: 'POST',
    path: '/inventory',
    payload: body,
  }),
  /** Based on the item as shown: a colleague's newer change to a field is weighed, not overwritten. */
  update: (item: InventoryItem, body: Record<string, unknown>): MutationMeta => ({
    feature: 'general',
    operation: 'UPDATE',
    method: 'PUT',
    path: itemPath(item._id),
    payload: body,
    base: baseFromRecord(item, Object.keys(body)),
  }),
  restock: (id: string, body: { addedQuantity: number; notes: string }): MutationMeta => ({
    feature: 'general',
    operation: 'UPDATE',
    method: 'PATCH',
    path: `${itemPath(id)}/restock`,
    payload: { ...body },
  }),
  issue: (id: string, body: { quantity: number; issuedTo: string; note: string }): MutationMeta => ({
    feature: 'general',
    operation: 'UPDATE',
    method: 'PATCH',
    path: `${itemPath(id)}/issue`,
    payload: { ...body },
  }),
  remove: (id: string): MutationMeta => ({
    feature: 'general',
    operation: 'DELETE',
    method: 'DELETE',
    path: itemPath(id),
  }),
};

/** The green notice after a write: "Item added." when sent, "... on this computer ..." when queued. */
export const noticeOf = (success: string, queued: boolean) => (queued ? success + TEXTS.queuedSuffix : `${success}.`);
