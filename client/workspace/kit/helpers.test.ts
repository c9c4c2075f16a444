// The small one-way helpers every screen words its data with.
import { AxiosError, AxiosHeaders } from 'axios';
import { describe, expect, it } from 'vitest';
import { classLabel, findClassByText, flattenClassGroups } from './classes';
import { formatDateTime } from './dates';
import { offlineDataText } from './frame';
import { formatNaira, nairaSign, parseNaira, sumNaira } from './money';
import { personInitials, personName, personNameSurnameFirst } from './people';
import { WRITE_NOT_KEPT_TEXT, WriteNotKeptError } from '../../core/mutationQueue';
import { IncompleteListError } from '../../core/apiClient';
import { NotSavedOfflineError } from './offlineCopy';
import {
  describeLoadError,
  describeRequestError,
  LIST_NOT_SAVED_TEXT,
  PARTIAL_LIST_TEXT,
  UNREACHABLE_TEXT,
} from './requestError';

const answered = (status: number, data: unknown) =>
  new AxiosError('Request failed', 'ERR_BAD_RESPONSE', undefined, undefined, {
    status,
    statusText: '',
    data,
    headers: {},
    config: { headers: new AxiosHeaders() },
  });

describe('describeRequestError', () => {
  const refused = new AxiosError('Could not connect to 127.0.0.1: Connection refused', 'ERR_NETWORK');
  it.each([
    ['server message', answered(400, { message: 'Class is full' }), 'Class is full'],
    ['answer without a message', answered(500, '<html>'), 'Could not save.'],
    ['empty message', answered(422, { message: '' }), 'Could not save.'],
    [
      "a router's refusal naming verb and path",
      answered(404, { message: 'Cannot POST /student/x' }),
      'Could not save.',
    ],
    ['no answer (connection refused)', refused, UNREACHABLE_TEXT],
    ['time-out', new AxiosError('timeout of 15000ms exceeded', 'ECONNABORTED'), UNREACHABLE_TEXT],
    [
      'a fault in the program, not the network',
      new TypeError("Cannot read properties of undefined ('x')"),
      'Could not save.',
    ],
    ['a cancelled request', new AxiosError('canceled', 'ERR_CANCELED'), 'Could not save.'],
    ['unreachable and not kept on this computer', new WriteNotKeptError(new Error('full')), WRITE_NOT_KEPT_TEXT],
  ])('%s', (_, error, text) => {
    expect(describeRequestError(error, 'Could not save.')).toBe(text);
  });

  // A load's failure is worded for the user: never a path, a page number or a program's own error.
  it.each([
    ['server message', answered(400, { message: 'No' }), 'No'],
    ['part of a list', new IncompleteListError('/student', 3), PARTIAL_LIST_TEXT],
    ["another query's offline copy", new NotSavedOfflineError('/class'), LIST_NOT_SAVED_TEXT],
    [
      'no answer (network)',
      new AxiosError('Could not connect to 127.0.0.1: Connection refused', 'ERR_NETWORK'),
      UNREACHABLE_TEXT,
    ],
    ['a fault of the program', new TypeError("Cannot read properties of undefined (reading 'map')"), 'F'],
    ['not an error at all', 'odd', 'F'],
  ])('for loads: %s', (_, error, text) => {
    expect(describeLoadError(error, 'F')).toBe(text);
  });
});

describe('names, classes and money', () => {
  it.each([
    [{ firstName: 'Ada', middleName: 'Ifeoma', lastName: 'Obi' }, 'Ada Ifeoma Obi', 'Obi, Ada Ifeoma', 'AO'],
    [{ firstName: ' Ṣadé ', otherName: 'Ọlá', surname: 'Àjàyí' }, 'Ṣadé Ọlá Àjàyí', 'Àjàyí, Ṣadé Ọlá', 'ṢÀ'],
    [{ firstName: 'Tunde', surname: '' }, 'Tunde', 'Tunde', 'T'],
    [null, '', '', ''],
  ])('%o', (person, full, surnameFirst, initials) => {
    expect(personName(person)).toBe(full);
    expect(personNameSurnameFirst(person)).toBe(surnameFirst);
    expect(personInitials(person)).toBe(initials);
  });

  it('labels classes by code and arm and matches typed class texts', () => {
    const classes = [
      { _id: '1', code: 'JSS1', subclass: 'A' },
      { _id: '2', code: 'JSS2' },
      { _id: '3', code: 'JSS1A' },
    ];
    expect(classes.map(classLabel)).toEqual(['JSS1 A', 'JSS2', 'JSS1A']);
    // The label match wins over a later class whose code reads the same.
    expect(findClassByText(classes, 'jss 1a')?._id).toBe('1');
    expect(findClassByText(classes, 'JSS2')?._id).toBe('2');
    expect(findClassByText(classes, 'SS3')).toBeUndefined();
    expect(
      flattenClassGroups({ data: [{ classes: [classes[0]] }, { classes: [classes[1]] }, {}] }).map((c) => c._id),
    ).toEqual(['1', '2']);
    expect(flattenClassGroups({ data: 'oops' })).toEqual([]);
  });

  it('formats naira in the en-NG currency style and in the sign style', () => {
    const expected = new Intl.NumberFormat('en-NG', {
      style: 'currency',
      currency: 'NGN',
      maximumFractionDigits: 0,
    }).format(1500000);
    expect(formatNaira(1500000)).toBe(expected);
    expect(formatNaira(1500000)).toMatch(/^₦1,500,000$/);
    expect(formatNaira(undefined)).toBe(formatNaira(0));
    expect(nairaSign(25000)).toBe(`₦${(25000).toLocaleString()}`);
    // No kobo on screen, in either style.
    expect(nairaSign(11252.5)).toBe(`₦${(11253).toLocaleString()}`);
    expect(formatNaira(0.4)).toBe(formatNaira(0));
  });

  it('sums a whole list once, rounding at the end and counting unreadable amounts as 0', () => {
    // Rounding each 0.5 would give 3; the exact sum 1.5 rounds once to 2.
    expect(sumNaira([0.5, 0.5, 0.5], (n) => n)).toBe(2);
    expect(sumNaira([{ a: 100 }, { a: '250' }, { a: 'x' }, {}], (r: { a?: unknown }) => r.a)).toBe(350);
  });

  it.each([
    ['85000', 1, false, { ok: true, value: 85000 }],
    [' ₦85,000 ', 1, false, { ok: true, value: 85000 }],
    ['', 0, true, { ok: true, value: 0 }],
    ['0', 0, false, { ok: true, value: 0 }],
    ['', 1, false, { ok: false, message: 'Enter the fee amount.' }],
    ['0', 1, false, { ok: false, message: 'Fee amount must be at least ₦1.' }],
    ['85000.50', 1, false, { ok: false, message: 'Fee amount must be in whole naira, without kobo.' }],
    ['-5', 0, true, { ok: false, message: 'Fee amount cannot be negative.' }],
    ['85k', 1, false, { ok: false, message: 'Fee amount must be a number.' }],
    ['1e5', 1, false, { ok: false, message: 'Fee amount must be a number.' }],
    ['9999999999999', 1, false, { ok: false, message: 'Fee amount is too large.' }],
  ] as const)('reads %j as a whole-naira amount (min %d, optional %s)', (text, min, optional, expected) => {
    expect(parseNaira(text, 'Fee amount', { min, optional })).toEqual(expected);
  });
});

describe('offline data banner text', () => {
  it('names the time the copy was saved, or says earlier', () => {
    const at = '2026-12-20T09:30:00.000Z';
    expect(offlineDataText(at)).toBe(
      `You're offline. Showing data saved at ${formatDateTime(at)}; changes sync when you're back online.`,
    );
    expect(offlineDataText(null)).toBe(
      "You're offline. Showing data saved earlier; changes sync when you're back online.",
    );
  });
});
