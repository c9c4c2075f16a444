// The "overwritten" account itself: it must see a stale replay over a colleague's change, and not
// count what the queue holds as a clash.
import { describe, expect, it } from 'vitest';
import { overwrittenFields, type Intent } from './overwritten';

const ledger = [
  { seq: 1, idempotencyKey: 'b1', status: 200 },
  { seq: 2, idempotencyKey: 'a1', status: 412 },
  { seq: 3, idempotencyKey: 'a1.2', status: 200 },
  { seq: 4, idempotencyKey: 'a2', status: 500 },
];
const intents: Intent[] = [
  { author: 'B', record: 's1', field: 'lastName', value: 'Eze', keys: ['b1'] },
  { author: 'A', record: 's1', field: 'middleName', value: 'Ifeoma', keys: ['a1'] },
  // Never applied: it cannot be the last word on its field.
  { author: 'A', record: 's1', field: 'lastName', value: 'Okafor', keys: ['a2'] },
];

describe('overwritten', () => {
  it.each([
    ['each field holds its last applied value', { lastName: 'Eze', middleName: 'Ifeoma' }, new Set<string>(), []],
    [
      "a stale replay put the old value over the colleague's",
      { lastName: 'Okonkwo', middleName: 'Ifeoma' },
      new Set<string>(),
      ['s1|lastName holds "Okonkwo", last meant "Eze" (by B)'],
    ],
    [
      'a clash the queue holds is not counted',
      { lastName: 'Okonkwo', middleName: 'Ifeoma' },
      new Set(['s1|lastName']),
      [],
    ],
    [
      'the merged round of a write counts as the write',
      { lastName: 'Eze', middleName: '' },
      new Set<string>(),
      ['s1|middleName holds "", last meant "Ifeoma" (by A)'],
    ],
  ])('%s', (_, record, held, expected) => {
    const now = (_id: string, field: string) => (record as Record<string, unknown>)[field];
    expect(overwrittenFields(intents, ledger, now, held)).toEqual(expected);
  });
});

describe('overwritten, with a write the queue still holds as refused', () => {
  // A sheet cell: saved at 48.5 (a1), changed to 8 offline (a2, refused on replay and left in the
  // queue), then the sheet saved again (a3, another cell) carrying the 8 the screen still showed.
  const sheetLedger = [
    { seq: 1, idempotencyKey: 'a1', status: 200 },
    { seq: 2, idempotencyKey: 'a2', status: 500 },
    { seq: 3, idempotencyKey: 'a3', status: 200 },
    { seq: 4, idempotencyKey: 'b1', status: 200 },
  ];
  const cell = (author: string, value: number, key: string): Intent => ({
    author,
    record: 'sheet:x:R1',
    field: 'exam',
    value,
    keys: [key],
  });
  it.each([
    ["the later save carried the refused write's value", [cell('A', 48.5, 'a1'), cell('A', 8, 'a2')], 8, []],
    ['the refused write never reached the server', [cell('A', 48.5, 'a1'), cell('A', 8, 'a2')], 48.5, []],
    [
      'a value no write meant is still counted',
      [cell('A', 48.5, 'a1'), cell('A', 8, 'a2')],
      3,
      ['sheet:x:R1|exam holds "3", last meant "48.5" (by A)'],
    ],
    [
      "a refused write made before the colleague's applied one does not excuse its value",
      [cell('A', 8, 'a2'), cell('B', 30, 'b1')],
      8,
      ['sheet:x:R1|exam holds "8", last meant "30" (by B)'],
    ],
  ])('%s', (_, cells, value, expected) => {
    expect(overwrittenFields(cells, sheetLedger, () => value, new Set(), new Set(['a2']))).toEqual(expected);
  });

  it("without the queue's account the carried value is reported, as before", () => {
    expect(overwrittenFields([cell('A', 48.5, 'a1'), cell('A', 8, 'a2')], sheetLedger, () => 8, new Set())).toEqual([
      'sheet:x:R1|exam holds "8", last meant "48.5" (by A)',
    ]);
  });
});
