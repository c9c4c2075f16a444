import * as XLSX from '@e965/xlsx';
import { describe, expect, it } from 'vitest';
import { mergeStale } from '../../core/mutationQueue';
import { readSpreadsheet } from '../../workspace/kit';
import {
  addedNotice,
  exportRow,
  givableRoles,
  importedNotice,
  roleChoices,
  TEXTS,
  withPendingStaff,
  writes,
  editBase,
  importPlan,
  importRowOf,
  IMPORT_TEXT_COLUMNS,
  mayManage,
  refusedRowText,
  roleKeyOf,
  roleLabel,
} from './rules';

const director = { staffType: 'director' };
const principal = { staffType: 'Principal' };
const adminOfficer = { staffType: 'admin-officer' };
const universal = { staffType: 'teacher', isUniversalDirector: true };

describe('roles', () => {
  it.each([
    ['Head Master', 'head-master'],
    ['  head   master ', 'head-master'],
    ['HEADMASTER', 'head-master'],
    ['head_mistress', 'head-mistress'],
    ['Non Academic', 'non-academic'],
    ['exam officer', 'exam-officer'],
    ['Teacher', 'teacher'],
    ['Counsellor', null],
    ['Head', null],
    ['', null],
  ])('the role cell %j is %j', (cell, key) => {
    expect(roleKeyOf(cell)).toBe(key);
  });

  it('heads give every role but director; other managers only the four plain ones', () => {
    expect(givableRoles(principal)).not.toContain('director');
    expect(givableRoles(principal)).toContain('head-master');
    expect(givableRoles(universal)).toEqual(givableRoles(director));
    expect([...givableRoles(adminOfficer)].sort()).toEqual(['counselor', 'librarian', 'non-academic', 'teacher']);
    expect(roleLabel('head-master')).toBe('head master');
    expect(roleLabel('non-academic')).toBe('non academic');
  });

  it.each([
    ['a director', director, { staffType: 'director' }, true],
    ['a universal director', universal, { staffType: 'director' }, true],
    ['a principal', principal, { staffType: 'director' }, false],
    ['a principal', principal, { staffType: 'teacher', isUniversalDirector: true }, false],
    ['a principal', principal, { staffType: 'exam-officer' }, true],
    ['an admin officer', adminOfficer, { staffType: 'Librarian' }, true],
    ['an admin officer', adminOfficer, { staffType: 'principal' }, false],
    ['an admin officer', adminOfficer, { staffType: 'admin-officer' }, false],
    ['nobody signed in', null, { staffType: 'teacher' }, false],
  ])('%s managing %j: %s', (_, user, member, expected) => {
    expect(mayManage(user, member)).toBe(expected);
  });
});

describe('import rows', () => {
  it('splits a full name, defaults gender and role, and keeps the role key', () => {
    expect(
      importRowOf(
        { 'Full Name': ' Ada  Nneka Obi ', 'Staff ID': 'STF/9', Phone: '0803', Role: 'Head Master' },
        director,
        2,
      ),
    ).toMatchObject({ firstName: 'Ada', surname: 'Nneka Obi', gender: 'Male', staffType: 'head-master', sheetRow: 2 });
    const named = importRowOf(
      { 'Full Name': 'X Y', 'First Name': 'Bola', 'Last Name': 'Ade', Gender: 'female' },
      director,
    );
    expect(named).toMatchObject({ firstName: 'Bola', surname: 'Ade', gender: 'Female', staffType: 'teacher' });
    expect(named.roleProblem).toBeUndefined();
  });

  it.each([
    ['an unknown role', director, 'Bursar', '"Bursar" is not a role of the school.'],
    ['the director role, even for a director', director, 'Director', 'You may not give the role director.'],
    ['a head role from an admin officer', adminOfficer, 'Principal', 'You may not give the role principal.'],
  ])('refuses %s with its reason', (_, user, role, reason) => {
    const parsed = importRowOf({ 'Full Name': 'Ada Obi', 'Staff ID': 'S1', Phone: '0803', Role: role }, user, 3);
    const { rows, refused } = importPlan([parsed]);
    expect(rows).toEqual([]);
    expect(refused).toEqual([{ sheetRow: 3, name: 'Ada Obi', reason }]);
    expect(refusedRowText(refused[0])).toBe(`Row 3 (Ada Obi): ${reason}`);
  });

  it('sends the complete rows only, and names every other with its reason', () => {
    const sheet = [
      { 'Full Name': 'Ada Obi', 'Staff ID': 'STF/1', Phone: '08031234567', Email: 'ada@school.ng' },
      { 'Full Name': 'Tunde', 'Staff ID': 'STF/2', Phone: '0803' },
      { 'Full Name': 'Musa Bello', 'Staff ID': 'stf/1', Phone: '0803' },
      { 'Full Name': 'Kemi Ojo', 'Staff ID': 'ADA@school.ng', Phone: '0803' },
      { 'Full Name': 'Chidi Eze', 'Staff ID': 'STF/5' },
      { 'Full Name': 'Ngozi Uche', 'Staff ID': 'STF/6', Phone: '0803', Role: 'Librarian' },
    ].map((row, i) => importRowOf(row, adminOfficer, i + 2));
    const { rows, refused } = importPlan(sheet);
    expect(rows).toEqual([
      {
        firstName: 'Ada',
        surname: 'Obi',
        staffId: 'STF/1',
        gender: 'Male',
        phoneNumber: '08031234567',
        email: 'ada@school.ng',
        staffType: 'teacher',
      },
      {
        firstName: 'Ngozi',
        surname: 'Uche',
        staffId: 'STF/6',
        gender: 'Male',
        phoneNumber: '0803',
        email: '',
        staffType: 'librarian',
      },
    ]);
    expect(refused.map(refusedRowText)).toEqual([
      'Row 3 (Tunde): It has no Surname.',
      'Row 4 (Musa Bello): stf/1 is already used by row 2.',
      'Row 5 (Kemi Ojo): ADA@school.ng is already used by row 2.',
      'Row 6 (Chidi Eze): It has no Phone.',
    ]);
  });

  it('reads staff IDs, phones and e-mails from a workbook as the cells show them', async () => {
    const sheet = XLSX.utils.aoa_to_sheet([
      ['Full Name', 'Staff ID', 'Phone', 'Email', 'Role'],
      ['Ada Obi', 42, 8031234567, 'ada@school.ng', 'Head Mistress'],
    ]);
    sheet.C2.z = '00000000000';
    sheet.B2.z = '0000';
    const book = XLSX.utils.book_new();
    XLSX.utils.book_append_sheet(book, sheet, 'Staff');
    const bytes = XLSX.write(book, { type: 'array', bookType: 'xlsx' }) as ArrayBuffer;
    const [row] = await readSpreadsheet(bytes, { textColumns: IMPORT_TEXT_COLUMNS });
    expect(importRowOf(row, principal, 2)).toMatchObject({
      staffId: '0042',
      phoneNumber: '08031234567',
      email: 'ada@school.ng',
      staffType: 'head-mistress',
    });
  });
});

describe('the directory', () => {
  it('offers an edited member their own role first when the user may not give it', () => {
    expect(roleChoices(director, 'principal')[0]).toBe('principal');
    expect(roleChoices(director, 'principal').filter((r) => r === 'principal')).toHaveLength(1);
    expect(roleChoices(adminOfficer, 'exam-officer')).toEqual([
      'exam-officer',
      'teacher',
      'non-academic',
      'librarian',
      'counselor',
    ]);
    expect(roleChoices(director, 'director')[0]).toBe('director');
  });

  it('lays queued writes over the list: additions first, edits and switches in place, a refusal outweighs a wait', () => {
    const list = [
      { _id: 'a', firstName: 'Ada', surname: 'Obi', staffType: 'teacher', status: 'active' },
      { _id: 'b', firstName: 'Musa', surname: 'Bello', staffType: 'librarian', status: 'active' },
    ];
    const w = (meta: ReturnType<typeof writes.add>, state: 'waiting' | 'refused' = 'waiting', reason?: string) => ({
      localId: `q${meta.path}`,
      operation: meta.operation,
      method: meta.method,
      path: meta.path,
      payload: meta.payload,
      entityId: meta.entityId,
      state,
      reason,
    });
    const shown = withPendingStaff(list, [
      w(writes.edit('a', { firstName: 'Adaeze', phoneNumber: '0809' })),
      w(writes.setStatus('a', 'inactive'), 'refused', 'You may not change this staff member.'),
      w(writes.add({ firstName: 'Ngozi', surname: 'Eze', staffId: 'S9', staffType: 'counselor' })),
      w(
        writes.addMany([
          {
            firstName: 'Tobi',
            surname: 'Ade',
            staffId: 'S10',
            gender: 'Male',
            phoneNumber: '1',
            email: '',
            staffType: 'teacher',
          },
        ]),
      ),
      // Another feature's general write is not the directory's.
      { ...w(writes.add({})), path: '/application', payload: { title: 'x' } },
    ]);
    expect(shown.map((m) => [m.firstName, m.status, m.pending, m.pendingAdd ?? false])).toEqual([
      ['Ngozi', 'active', 'waiting', true],
      ['Tobi', 'active', 'waiting', true],
      ['Adaeze', 'inactive', 'refused', false],
      ['Musa', 'active', undefined, false],
    ]);
    expect(shown[2]).toMatchObject({ phoneNumber: '0809', pendingReason: 'You may not change this staff member.' });
    expect(shown[3]).toBe(list[1]);
  });

  it('lays a queued edit over a fresher read with only the fields it changed', () => {
    // The edit of the phone met a colleague's phone (held as a clash, on the server's values then).
    // Read after a later edit of the user's went through (other name) and a colleague's (surname):
    // the held edit's other fields are the old copy, and only its phone shows, until the server's
    // phone changes again.
    const before = {
      _id: 'a',
      firstName: 'Ada',
      surname: 'Obi',
      otherName: 'Ngozi',
      phoneNumber: '0700',
      updatedAt: 'v1',
    };
    const form = { firstName: 'Ada', surname: 'Obi', otherName: 'Ngozi', phoneNumber: '0801' };
    const meta = writes.edit('a', form, editBase(before, form));
    const held = mergeStale(
      { path: meta.path, payload: meta.payload, base: meta.base! },
      { ...before, phoneNumber: '0809', updatedAt: 'v2' },
      'v2',
    );
    expect(held.clashes.map((c) => c.field)).toEqual(['phoneNumber']);
    const entry = {
      localId: 'q1',
      ...meta,
      payload: held.payload,
      base: held.base,
      entityId: 'a',
      state: 'refused' as const,
      reason: 'Changed on the server',
    };
    const read = { ...before, surname: 'Okoro', otherName: 'Chaos21', phoneNumber: '0809', updatedAt: 'v3' };
    expect(withPendingStaff([read], [entry])[0]).toMatchObject({
      surname: 'Okoro',
      otherName: 'Chaos21',
      phoneNumber: '0801',
      pending: 'refused',
    });
    const later = { ...read, phoneNumber: '0811', updatedAt: 'v4' };
    expect(withPendingStaff([later], [entry])[0]).toMatchObject({ phoneNumber: '0811', pending: 'refused' });
  });

  it('words the answer of an add or import that brought no sign-in details', () => {
    expect(addedNotice({ temporaryPassword: 'x' }, true, 'a@b.ng')).toBeNull();
    expect(addedNotice({ emailSent: true }, false, 'a@b.ng')).toBe(TEXTS.addedEmailed('a@b.ng'));
    expect(addedNotice({ emailSent: true }, false, '')).toBe(TEXTS.addedNoDetails);
    expect(addedNotice(undefined, false, '')).toBe(TEXTS.addedNoDetails);
    expect(importedNotice({ createdCount: 3 }, true)).toBe('3 staff imported.');
    expect(importedNotice({}, false)).toBe(TEXTS.importedNoDetails);
    for (const queued of [TEXTS.queuedAdd, TEXTS.queuedImport]) expect(queued).toMatch(/"Reset Password"/);
  });

  it('exports the expanded assignments and the role key as it stands', () => {
    expect(
      exportRow({
        _id: 'a',
        firstName: 'Ada',
        otherName: 'N',
        surname: 'Obi',
        staffId: 'STF/1',
        staffType: 'head-master',
        status: 'active',
        subjectAssign: [
          { subject: { subjectName: 'Mathematics' } },
          { subject: 'sub-id' },
          { subject: { subjectName: 'Physics' } },
        ],
        classAssign: [{ class: { code: 'JSS1', subclass: 'A' } }, { class: { code: 'SS2' } }, { class: 'cls-id' }],
      }),
    ).toEqual({
      'Staff ID': 'STF/1',
      'Full Name': 'Ada N Obi',
      Email: '',
      Phone: '',
      Role: 'head-master',
      'Assigned Subjects': 'Mathematics, Physics',
      'Assigned Classes': 'JSS1 A, SS2',
      Status: 'active',
    });
  });
});
