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
