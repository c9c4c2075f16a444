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
});
