import { describe, expect, it } from 'vitest';
import {
  defaultItemForm,
  inventoryFigures,
  issueBody,
  itemBody,
  noticeOf,
  recentMovements,
  restockBody,
  searchItems,
  statusLabel,
  type InventoryItem,
} from './rules';

const items: InventoryItem[] = [
  { _id: 'a', itemName: 'Bunsen burners', quantity: 18, unitCost: 9500, location: 'Chemistry lab', status: 'in_stock' },
  { _id: 'b', itemName: 'Acid', quantity: 2.5, unitCost: 6501, location: 'Store', status: 'low_stock', unit: 'litres' },
  { _id: 'c', itemName: 'Toner', status: 'out_of_stock' },
];

describe('the register', () => {
  it('values the whole register once, missing figures as 0, whatever the search', () => {
    // 171000 + 16252.5 rounds once to 187253.
    expect(inventoryFigures(items)).toEqual({ items: 3, totalValue: 187253, low: 1, out: 1 });
    expect(searchItems(items, 'CHEMISTRY').map((i) => i._id)).toEqual(['a']);
  });

  it('labels statuses and lists the last eight movements, newest first', () => {
    expect(statusLabel('out_of_stock')).toBe('Out Of Stock');
    const movements = Array.from({ length: 10 }, (_, i) =>
      i % 2
        ? { type: 'issue', quantity: i, issuedTo: 'JSS 1 A', date: `d${i}` }
        : { type: 'restock', quantity: i, note: 'INV', date: `d${i}` },
    );
    const lines = recentMovements({ _id: 'x', movements }, (d) => d);
    expect(lines).toHaveLength(8);
    expect(lines[0]).toBe('d9 · Issued 9 to JSS 1 A');
    expect(lines[1]).toBe('d8 · Restocked 8 (INV)');
  });
});

describe('the item form', () => {
  it('adds with the quantity, edits without it, an empty unit as "units" and empty figures as 0', () => {
    const form = { ...defaultItemForm, itemName: ' Lab coats ', unit: ' ', unitCost: '', minThreshold: '' };
    expect(itemBody(form, true)).toEqual({
      ok: true,
      value: {
        itemName: 'Lab coats',
        category: 'Textbooks',
        minThreshold: 0,
        unit: 'units',
        unitCost: 0,
        location: '',
        supplier: '',
        quantity: 1,
      },
    });
    const edit = itemBody(form, false);
    expect(edit.ok && 'quantity' in edit.value).toBe(false);
  });

  it.each([
    [{ itemName: '  ' }, 'Item name is required.'],
    [{ unitCost: '4500.50' }, 'Unit cost must be in whole naira, without kobo.'],
    [{ unitCost: '-1' }, 'Unit cost cannot be negative.'],
    [{ minThreshold: 'five' }, 'Low-stock alert at must be a number.'],
    [{ quantity: '-3' }, 'Quantity now cannot be negative.'],
  ])('refuses %j', (over, message) => {
    expect(itemBody({ ...defaultItemForm, itemName: 'Chalk', ...over }, true)).toEqual({ ok: false, message });
  });
});

describe('movements', () => {
  const chalk: InventoryItem = { _id: 'c', quantity: 12, unit: 'boxes' };

  it.each([
    ['12', 'JSS 1 A', { ok: true, value: { quantity: 12, issuedTo: 'JSS 1 A', note: '' } }],
    ['13', 'JSS 1 A', { ok: false, message: 'Only 12 boxes in stock.' }],
    ['2.5', 'JSS 1 A', { ok: false, message: 'Enter a whole number greater than zero.' }],
    ['0', 'JSS 1 A', { ok: false, message: 'Enter a whole number greater than zero.' }],
    ['3', '  ', { ok: false, message: 'Say who received the items.' }],
  ])('issuing %s to %j', (qty, to, expected) => {
    expect(issueBody(chalk, qty, to, '')).toEqual(expected);
  });

  it('restocks any positive quantity, fractions included', () => {
    expect(restockBody('2.5', ' INV-7 ')).toEqual({ ok: true, value: { addedQuantity: 2.5, notes: 'INV-7' } });
    for (const bad of ['', '0', '-1', 'x']) expect(restockBody(bad, '').ok).toBe(false);
  });

  it('words the notice for a sent and a queued write', () => {
    expect(noticeOf('Item added', false)).toBe('Item added.');
    expect(noticeOf('Item added', true)).toBe('Item added on this computer. It will sync when you are back online.');
  });
});
