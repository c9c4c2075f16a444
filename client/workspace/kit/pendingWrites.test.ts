// A queued edit laid over a fresher copy: only what the user changed, never the old copy's other fields.
import { describe, expect, it } from 'vitest';
import { editedBody } from './pendingWrites';

describe('editedBody', () => {
  const body = { header: 'Sports day', message: 'Old text', class: 'c1' };
  it.each([
    ['no base: the whole body', undefined, body],
    [
      'only the fields changed from the base (a reference compares by its id)',
      {
        version: 'v1',
        fields: {
          header: { value: 'Sport day' },
          message: { value: 'Old text' },
          class: { value: { _id: 'c1', code: 'JSS1' } },
        },
      },
      { header: 'Sports day' },
    ],
    [
      "a field the base does not cover is the user's",
      { version: 'v1', fields: { header: { value: 'Sports day' } } },
      {
        message: 'Old text',
        class: 'c1',
      },
    ],
  ])('%s', (_, base, expected) => {
    expect(editedBody({ payload: body, base })).toEqual(expected);
  });

  it.each([
    ['waiting: its change shows, whatever the read holds (its replay is merged)', 'waiting', 'Sport day (B)', true],
    ['refused or held, the read still as it was based on: its change shows', 'refused', 'Sport day', true],
    ['refused or held, the field changed since: the newer value shows', 'refused', 'Sport day (B)', false],
  ] as const)('%s', (_, state, now, shown) => {
    const write = { payload: body, state, base: { version: 'v1', fields: { header: { value: 'Sport day' } } } };
    const current = { header: now, message: 'Newer text', class: 'c1' };
    expect('header' in editedBody(write, current)).toBe(shown);
    // Fields the base does not cover are the user's either way.
    expect(editedBody(write, current)).toMatchObject({ message: 'Old text' });
  });
});
