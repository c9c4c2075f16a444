import * as XLSX from '@e965/xlsx';
import { describe, expect, it } from 'vitest';
import { buildSpreadsheet, pendingWritesOf, readSpreadsheet, sheetRowNumber } from '../../workspace/kit';
import type { QueuedMutation } from '../../core/mutationQueue';
import {
  admissionBody,
  checkImport,
  directoryName,
  editBody,
  editFormOf,
  emptyAdmission,
  EXPORT_COLUMNS,
  exportRow,
  filterStudents,
  graduatingIds,
  graduationCandidates,
  IMPORT_TEXT_COLUMNS,
  importPlan,
  importRowOf,
  nextStatus,
  NO_FILTERS,
  promotionBody,
  promotionCount,
  promotionProblem,
  resolveClassCell,
  skippedRowText,
  studentClassText,
  TEXTS,
  withPendingWrites,
  writes,
  type ClassRecord,
  type ParsedRow,
  type Student,
} from './rules';

const junior = { _id: 'sec-j', name: 'Junior Secondary School' };
const classes: ClassRecord[] = [
  { _id: 'c-jss1a', code: 'JSS1', subclass: 'A', section: junior },
  { _id: 'c-jss1b', code: 'JSS1', subclass: 'B', section: junior },
  { _id: 'c-jss2', code: 'JSS2', section: junior },
  // Its section arrived as a bare id, not a record: it cannot place a spreadsheet row.
  { _id: 'c-pry1a', code: 'PRY1', subclass: 'A', section: 'sec-p' },
];

const student = (id: string, over: Partial<Student> = {}): Student => ({
  _id: id,
  firstName: 'Ada',
  lastName: 'Okafor',
  registrationNumber: `CHA/2025/${id}`,
  gender: 'female',
  status: 'active',
  class: classes[0],
  ...over,
});

describe('search and filters', () => {
  const list: Student[] = [
    student('0001'), // Ada Okafor, no middle name, JSS1 A
    student('0002', { firstName: 'Tunde', lastName: 'Adamu', gender: 'male', class: classes[1] }),
    student('0003', { firstName: 'Ngozi', middleName: 'Chioma', lastName: 'Eze', gender: 'Female', class: classes[2] }),
    student('0004', { firstName: 'Emeka', lastName: 'Obi', gender: 'male', class: 'c-jss1a' }),
    student('0005', { firstName: 'Ifeoma', lastName: 'Nwosu', class: null, status: 'Graduated' }),
  ];
  const ids = (filters: Partial<typeof NO_FILTERS>) =>
    filterStudents(list, { ...NO_FILTERS, ...filters }).map((s) => s._id);

  it.each([
    ['nothing typed', {}, ['0001', '0002', '0003', '0004', '0005']],
    ['"ada" also finds a last name holding it', { search: 'ada' }, ['0001', '0002']],
    ['first and last name of a student without a middle name', { search: 'Ada Okafor' }, ['0001']],
    ['runs of blanks typed', { search: 'ada   okafor' }, ['0001']],
    ['the full name with the middle name', { search: 'ngozi chioma eze' }, ['0003']],
    ['first and last name skipping a middle name', { search: 'ngozi eze' }, ['0003']],
    ['surname first, as the list shows it', { search: 'Okafor, Ada' }, ['0001']],
    ['the parts in any order, blanks around', { search: '  eze ngozi ' }, ['0003']],
    ['every word must match', { search: 'ada eze' }, []],
    ['a name with a registration number', { search: 'obi 0004' }, ['0004']],
    ['a registration number, any case', { search: 'cha/2025/0004' }, ['0004']],
    ['a class by id, whether the class is a record or an id', { classId: 'c-jss1a' }, ['0001', '0004']],
    ['gender compared in lower case', { gender: 'female' }, ['0001', '0003', '0005']],
    ['all three at once, in server order', { search: 'a', classId: 'c-jss1a', gender: 'female' }, ['0001']],
    ['by status', { status: 'graduated' }, ['0005']],
  ])('%s', (_name, filters, expected) => {
    expect(ids(filters)).toEqual(expected);
  });
});

describe('how a student reads', () => {
  it.each([
    [classes[0], 'JSS1 A'],
    [classes[2], 'JSS2'],
    [null, 'N/A'],
  ])('class %#: one form in the table and the profile, the kit label', (cls, label) => {
    expect(studentClassText(student('x', { class: cls }))).toBe(label);
  });

  it('names, last name first, and the status the row action sets', () => {
    expect(directoryName(student('x', { middleName: 'Chioma' }))).toBe('Okafor, Ada Chioma');
    expect(directoryName(student('x'))).toBe('Okafor, Ada');
    expect(['active', 'inactive', 'graduated'].map((status) => nextStatus(student('x', { status })))).toEqual([
      'inactive',
      'active',
      'active',
    ]);
  });
});

describe('class of a spreadsheet row', () => {
  it.each([
    ['jss 1a', { classCode: 'JSS1', sectionName: junior.name, classId: 'c-jss1a', label: 'JSS1 A' }],
    ['JSS1 B', { classCode: 'JSS1', sectionName: junior.name, classId: 'c-jss1b', subclass: 'B' }],
    // A bare level code matches by code: the first class of that level.
    ['jss1', { classCode: 'JSS1', classId: 'c-jss1a', label: 'JSS1 A' }],
    ['JSS2', { classCode: 'JSS2', sectionName: junior.name, label: 'JSS2' }],
  ])('"%s" matches', (cellText, expected) => {
    expect(resolveClassCell(cellText, classes)).toMatchObject(expected);
  });

  it.each([
    ['a class without a section record', 'PRY1 A', 'PRY1', 'PRY1 A'],
    ['no class of the school', 'SSS9 Z', 'SSS9 Z', 'SSS9 Z'],
    ['a blank cell', '', '', ''],
  ])('%s does not match', (_name, cellText, classCode, label) => {
    const m = resolveClassCell(cellText, classes);
    expect(m).toMatchObject({ classCode, label });
    expect(m.sectionName).toBeUndefined();
  });
});

const sheetRow = (over: Record<string, unknown> = {}) => ({
  'First Name': 'Kelechi',
  'Last Name': 'Nwosu',
  Gender: 'Male',
  'Registration Number': 'CHA/2025/9001',
  Class: 'JSS1 B',
  'Guardian Name': 'Mr. Nwosu',
  'Guardian Phone': '08031234567',
  Relationship: 'Father',
  Address: '9 Opebi Road',
  City: 'Ikeja',
  State: 'Lagos',
  ...over,
});

describe('spreadsheet rows', () => {
  it('become import rows: lower-case gender, the matched class and arm, optional e-mails left out', () => {
    expect(importRowOf(sheetRow(), classes, 7)).toEqual({
      sheetRow: 7,
      firstName: 'Kelechi',
      lastName: 'Nwosu',
      middleName: '',
      gender: 'male',
      registrationNumber: 'CHA/2025/9001',
      address: '9 Opebi Road',
      city: 'Ikeja',
      state: 'Lagos',
      classCode: 'JSS1',
      sectionName: junior.name,
      class: 'c-jss1b',
      subclass: 'B',
      nextOfKinFullname: 'Mr. Nwosu',
      nextOfKinPhoneNumber: '08031234567',
      nextOfKinRelationship: 'Father',
      label: 'JSS1 B',
    });
  });

  it('take the other column names and the defaults', () => {
    const row = importRowOf(
      {
        'First Name': 'Amaka',
        'Last Name': 'Eze',
        'Reg No': 20250417,
        'Class Code': 'jss2',
        'Student Email': 'amaka@example.com',
        'Guardian Email': 'mrs.eze@example.com',
      },
      classes,
    );
    expect(row).toMatchObject({
      gender: '',
      registrationNumber: '20250417',
      classCode: 'JSS2',
      email: 'amaka@example.com',
      nextOfKinEmail: 'mrs.eze@example.com',
      nextOfKinRelationship: 'Parent',
      address: '',
    });
  });
});

describe('import checks', () => {
  const parsed = (...rows: Record<string, unknown>[]): ParsedRow[] =>
    rows.map((r) => importRowOf(sheetRow(r), classes));

  it.each([
    [
      'a row lacking City, named',
      parsed({}, { 'First Name': 'Bisi', 'Last Name': 'Ade', City: '' }),
      '1 row(s) are missing Address, City, State or Guardian Name (e.g. Bisi Ade).',
    ],
    [
      'missing fields before unmatched classes',
      parsed({ Class: 'XYZ', Address: '' }, { Class: 'XYZ' }),
      '1 row(s) are missing Address, City, State or Guardian Name (e.g. Kelechi Nwosu).',
    ],
    [
      'unmatched classes, the first by its cell text',
      parsed({}, { Class: 'SSS9' }, { Class: 'PRY1 A' }),
      '2 row(s) have a class that doesn\'t match any class in the school (e.g. "SSS9").',
    ],
    [
      'a blank gender, never read as male',
      parsed({}, { Gender: '' }),
      '1 row(s) have no Gender, or one other than Male or Female (e.g. Kelechi Nwosu).',
    ],
    [
      'a gender other than Male or Female',
      parsed({ Gender: 'M' }, { Gender: 'boy' }),
      '2 row(s) have no Gender, or one other than Male or Female (e.g. Kelechi Nwosu).',
    ],
    [
      'a blank class',
      parsed({ Class: '' }),
      '1 row(s) have a class that doesn\'t match any class in the school (e.g. "blank").',
    ],
  ])('refuse %s', (_name, rows, error) => {
    expect(checkImport(rows)).toEqual({ kind: 'refused', error });
  });

  it('send only the named rows, without their display label; no named row sends nothing', () => {
    const check = checkImport(parsed({}, { 'First Name': '', City: '' }, { 'Registration Number': ' ' }));
    expect(check.kind).toBe('ready');
    const rows = check.kind === 'ready' ? check.rows : [];
    expect(rows).toHaveLength(1);
    expect(rows[0]).not.toHaveProperty('label');
    expect(rows[0]).toMatchObject({ registrationNumber: 'CHA/2025/9001', class: 'c-jss1b' });
    expect(checkImport(parsed({ 'Last Name': '' }))).toEqual({ kind: 'nothing' });
  });

  it('without the class list, says so instead of finding that no row matches a class', () => {
    expect(checkImport(parsed({}), false)).toEqual({ kind: 'refused', error: TEXTS.importNeedsClasses });
  });

  it('lists the rows it leaves out by their spreadsheet row, blank rows counted, and counts only what it sends', async () => {
    const header = [
      'First Name',
      'Last Name',
      'Registration Number',
      'Class',
      'Address',
      'City',
      'State',
      'Guardian Name',
      'Gender',
    ];
    const full = ['Ada', 'Okafor', 'R1', 'JSS1 A', '4 Allen Avenue', 'Ikeja', 'Lagos', 'Mrs. Okafor', 'Female'];
    const sheet = XLSX.utils.aoa_to_sheet([
      header,
      full,
      [],
      ['Bisi', '', '', 'JSS1 A'],
      ['Tunde', 'Adamu', 'R2', ...full.slice(3)],
    ]);
    const book = XLSX.utils.book_new();
    XLSX.utils.book_append_sheet(book, sheet, 'Sheet1');
    const read = await readSpreadsheet(XLSX.write(book, { type: 'array', bookType: 'xlsx' }) as ArrayBuffer);
    const rows = read.map((r, i) => importRowOf(r, classes, sheetRowNumber(r, i)));
    const plan = importPlan(rows);
    expect(plan.kept.map((r) => [r.registrationNumber, r.sheetRow])).toEqual([
      ['R1', 2],
      ['R2', 5],
    ]);
    expect(plan.skipped.map(skippedRowText)).toEqual(['Row 4 is left out: it has no Last Name, Registration Number.']);
    const check = checkImport(rows);
    expect(check.kind === 'ready' && check.rows.map((r) => r.registrationNumber)).toEqual(['R1', 'R2']);
    expect(check.kind === 'ready' && check.rows[0]).not.toHaveProperty('sheetRow');
  });
});

describe('promotion and graduation', () => {
  const inClass = [
    ...['g1', 'g2', 'g3', 'g4', 'g5'].map((id) => student(id)),
    student('g6', { status: 'inactive' }),
    student('other', { class: classes[1] }),
  ];

  it('graduates the active students of the class still ticked', () => {
    const candidates = graduationCandidates(inClass, 'c-jss1a');
    expect(candidates.map((s) => s._id)).toEqual(['g1', 'g2', 'g3', 'g4', 'g5']);
    const ids = graduatingIds(candidates, new Set(['g3']));
    expect(ids).toEqual(['g1', 'g2', 'g4', 'g5']);
    expect(TEXTS.graduated(ids.length)).toBe('4 student(s) graduated.');
    expect(writes.graduate(ids)).toMatchObject({
      method: 'POST',
      path: '/student/graduate',
      payload: { studentIds: ids },
    });
  });

  it.each([
    ['no classes', '', '', TEXTS.selectBothClasses],
    ['no target', 'c-jss1a', '', TEXTS.selectBothClasses],
    ['the same class twice', 'c-jss1a', 'c-jss1a', TEXTS.sameClass],
    ['two classes', 'c-jss1a', 'c-jss2', null],
  ])('a promotion with %s', (_, fromClassId, toClassId, problem) => {
    expect(promotionProblem({ fromClassId, toClassId })).toBe(problem);
  });

  it('promotion counts never go below 0 and the session is left out when none is chosen', () => {
    expect(promotionCount(6, 2)).toBe(4);
    expect(promotionCount(1, 3)).toBe(0);
    expect(promotionBody({ sessionId: '', fromClassId: 'a', toClassId: 'b', excludedStudents: ['x'] })).toEqual({
      fromClassId: 'a',
      toClassId: 'b',
      excludedStudents: ['x'],
    });
    expect(promotionBody({ sessionId: 's', fromClassId: 'a', toClassId: 'b', excludedStudents: [] })).toHaveProperty(
      'sessionId',
      's',
    );
  });
});

describe('request bodies', () => {
  it('admission: trimmed texts, the class section id, e-mails only when given', () => {
    const form = {
      ...emptyAdmission(),
      firstName: '  Ada ',
      lastName: 'Okafor ',
      registrationNumber: ' CHA/2025/0099',
      classId: 'c-jss1a',
      address: ' 4 Allen Avenue',
      city: 'Ikeja',
      state: 'Lagos',
      guardianName: ' Mrs. Okafor',
      guardianPhone: '0803 ',
      relationship: 'Mother',
    };
    expect(admissionBody(form, classes)).toEqual({
      firstName: 'Ada',
      lastName: 'Okafor',
      middleName: '',
      gender: 'male',
      registrationNumber: 'CHA/2025/0099',
      address: '4 Allen Avenue',
      city: 'Ikeja',
      state: 'Lagos',
      class: 'c-jss1a',
      section: 'sec-j',
      nextOfKinFullname: 'Mrs. Okafor',
      nextOfKinPhoneNumber: '0803',
      nextOfKinRelationship: 'Mother',
    });
    const withMail = admissionBody(
      { ...form, classId: 'c-pry1a', email: ' ada@example.com ', guardianEmail: 'mum@example.com' },
      classes,
    );
    expect(withMail).toMatchObject({ email: 'ada@example.com', nextOfKinEmail: 'mum@example.com' });
    expect(withMail).not.toHaveProperty('section');
  });

  it('edit: filled from the student; no class, no class field', () => {
    const form = editFormOf(
      student('x', { gender: 'FEMALE', nextOfKin: { fullName: 'Mrs. Okafor', phoneNumber: '0803' } }),
    );
    expect(form).toEqual({
      firstName: 'Ada',
      lastName: 'Okafor',
      middleName: '',
      gender: 'female',
      classId: 'c-jss1a',
      guardianName: 'Mrs. Okafor',
      guardianPhone: '0803',
      relationship: '',
    });
    expect(editBody(form, classes)).toMatchObject({ class: 'c-jss1a', section: 'sec-j' });
    const without = editBody({ ...form, classId: '' }, classes);
    expect(without).not.toHaveProperty('class');
    expect(without).not.toHaveProperty('section');
  });

  it('status changes go in the queued form: the status in the query, no body', () => {
    expect(writes.setStatus('abc', 'inactive')).toEqual({
      feature: 'students',
      operation: 'UPDATE',
      method: 'PATCH',
      path: '/student/deactivate/abc?status=inactive',
      entityId: 'abc',
    });
  });
});

describe('spreadsheets', () => {
  const roster: Student[] = [
    student('a', {
      firstName: 'Ada',
      lastName: 'Okafor',
      registrationNumber: '20250417',
      section: junior,
      nextOfKin: { fullName: 'Mrs. Okafor', phoneNumber: '08031234567' },
    }),
    student('b', {
      firstName: 'Tunde',
      middleName: 'Ayo',
      lastName: 'Adamu',
      gender: 'male',
      class: classes[2],
      status: 'graduated',
    }),
    student('c', { class: null, section: null, nextOfKin: null }),
  ];

  it('export, read back: the same rows, leading zeros and digit-only numbers kept as text', async () => {
    const rows = roster.map(exportRow);
    expect(rows[0]).toEqual({
      'Registration Number': '20250417',
      'Full Name': 'Ada Okafor',
      Gender: 'female',
      Class: 'JSS1',
      Arm: 'A',
      Section: 'Junior Secondary School',
      Status: 'active',
      'Guardian Name': 'Mrs. Okafor',
      'Guardian Phone': '08031234567',
    });
    expect(rows[1]['Full Name']).toBe('Tunde Ayo Adamu');
    expect(rows[2]).toMatchObject({ Class: '', Arm: '', Section: 'General', 'Guardian Phone': '' });

    const bytes = await buildSpreadsheet(rows, EXPORT_COLUMNS, 'Students');
    const book = XLSX.read(bytes, { type: 'array' });
    expect(book.SheetNames).toEqual(['Students']);
    expect(XLSX.utils.sheet_to_json(book.Sheets.Students, { header: 1 })[0]).toEqual([...EXPORT_COLUMNS]);
    expect(await readSpreadsheet(bytes.buffer)).toEqual(rows);
  });

  it('an import file with number cells gives text registration numbers and keeps the 0 of a formatted phone', async () => {
    const sheet = XLSX.utils.aoa_to_sheet([
      [
        'First Name',
        'Last Name',
        'Registration Number',
        'Guardian Phone',
        'Class',
        'Address',
        'City',
        'State',
        'Guardian Name',
        'Gender',
      ],
      ['Ada', 'Okafor', 20250417, 8031234567, 'jss 1a', '4 Allen Avenue', 'Ikeja', 'Lagos', 'Mrs. Okafor', 'Female'],
      ['Tunde', 'Adamu', 20250418, '07012345678', 'JSS1 B', '9 Opebi Road', 'Ikeja', 'Lagos', 'Mr. Adamu', 'Male'],
    ]);
    sheet.D2.z = '00000000000';
    const book = XLSX.utils.book_new();
    XLSX.utils.book_append_sheet(book, sheet, 'Sheet1');
    for (const bookType of ['xlsx', 'xls'] as const) {
      const bytes = XLSX.write(book, { type: 'array', bookType }) as ArrayBuffer;
      const rows = (await readSpreadsheet(bytes, { textColumns: IMPORT_TEXT_COLUMNS })).map((r) =>
        importRowOf(r, classes),
      );
      expect(rows.map((r) => [r.registrationNumber, r.nextOfKinPhoneNumber, r.class])).toEqual([
        ['20250417', '08031234567', 'c-jss1a'],
        ['20250418', '07012345678', 'c-jss1b'],
      ]);
      expect(checkImport(rows).kind).toBe('ready');
    }
  });
});

describe('queued writes shown in place', () => {
  let n = 0;
  const queued = (meta: Partial<QueuedMutation>, status: QueuedMutation['status'] = 'PENDING'): QueuedMutation => ({
    localId: `offline-mut-${++n}`,
    feature: 'students',
    operation: 'UPDATE',
    method: 'POST',
    path: '/',
    createdAt: '2026-01-01T00:00:00.000Z',
    status,
    ...meta,
  });
  const shown = (list: Student[], entries: QueuedMutation[]) =>
    withPendingWrites(list, pendingWritesOf(entries, 'students'), classes);
  const roll = [student('a'), student('b'), student('c', { status: 'inactive' }), student('d', { class: classes[1] })];

  it('an admission joins the list as its body will create it, marked as waiting and not yet to act on', () => {
    const body = admissionBody(
      {
        ...emptyAdmission(),
        firstName: 'Chioma',
        lastName: 'Obi',
        registrationNumber: 'R9',
        classId: 'c-jss1b',
        guardianName: 'Mrs. Obi',
      },
      classes,
    );
    const rows = shown(roll, [queued({ ...writes.admit(body) })]);
    expect(rows).toHaveLength(5);
    expect(rows[0]).toMatchObject({
      firstName: 'Chioma',
      registrationNumber: 'R9',
      class: classes[1],
      status: 'active',
      nextOfKin: { fullName: 'Mrs. Obi' },
      pending: 'waiting',
      pendingAdmission: true,
    });
    expect(studentClassText(rows[0])).toBe('JSS1 B');
    // An import adds each of its rows; the rest of the roll is the same records.
    const imported = shown(roll, [queued(writes.admitMany([{ ...importRowOf(sheetRow(), classes) }]))]);
    expect(imported[0]).toMatchObject({ registrationNumber: 'CHA/2025/9001', class: classes[1], pending: 'waiting' });
    expect(imported.slice(1)).toEqual(roll);
    expect(imported[1]).toBe(roll[0]);
  });

  it('edits, status changes, promotions and graduations apply in order; a refusal outweighs a wait', () => {
    const entries = [
      queued(writes.edit('a', editBody({ ...editFormOf(roll[0]), firstName: 'Adaeze', classId: 'c-jss2' }, classes))),
      queued(writes.setStatus('b', 'inactive'), 'FAILED'),
      // Active students of JSS1 A not excluded move: b is inactive by the write before, c was already.
      queued(writes.promote({ sessionId: '', fromClassId: 'c-jss1a', toClassId: 'c-jss1b', excludedStudents: [] })),
      queued(writes.graduate(['d'])),
    ];
    entries[1].errorMessage = 'Student not found';
    const rows = shown(roll, entries);
    expect(rows.map((s) => [s._id, s.firstName, studentClassText(s), s.status, s.pending])).toEqual([
      ['a', 'Adaeze', 'JSS2', 'active', 'waiting'],
      ['b', 'Ada', 'JSS1 A', 'inactive', 'refused'],
      ['c', 'Ada', 'JSS1 A', 'inactive', undefined],
      ['d', 'Ada', 'JSS1 B', 'graduated', 'waiting'],
    ]);
    expect(rows[1].pendingReason).toBe('Student not found');
    // Nothing waiting: the server's list as it is.
    expect(shown(roll, [])).toBe(roll);
  });
});
