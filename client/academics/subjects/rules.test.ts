import { describe, expect, it } from 'vitest';
import { mergeStale } from '../../core/mutationQueue';
import type { PendingWrite } from '../../workspace/kit';
import {
  allocationBody,
  allocationPeriod,
  allocationsOf,
  allocationSubject,
  checkImport,
  editFormOf,
  exportRow,
  importRowOf,
  pickAllocations,
  searchSubjects,
  sheetTitle,
  staffName,
  subjectBadge,
  subjectBody,
  subjectsWithPending,
  writes,
  type Subject,
} from './rules';

const sections = [
  { _id: 'jss', name: 'Junior Secondary School' },
  { _id: 'pry', name: 'Primary' },
];
const maths: Subject = {
  _id: 's1',
  subjectName: 'Mathematics',
  subjectCode: 'MTH',
  section: { name: 'Junior Secondary School' },
  status: 'active',
  createdBy: { firstName: 'Ngozi', surname: 'Okafor' },
};
const music: Subject = { _id: 's2', subjectName: 'Music', status: 'inactive' };

describe('display and search', () => {
  it('shows a subject without a section under All Sections, in the table and the export', () => {
    expect(exportRow(music)).toEqual({
      'Subject Name': 'Music',
      'Subject Code': '',
      Section: 'All Sections',
      Status: 'inactive',
      'Created By': '—',
    });
    expect(exportRow(maths)['Created By']).toBe('Ngozi Okafor');
    expect([subjectBadge(maths), subjectBadge(music), subjectBadge({ subjectName: 'x' })]).toEqual(['MT', 'MU', 'X']);
    expect(staffName({ firstName: ' ', surname: '' })).toBe('—');
  });

  it.each([
    ['mth', ['s1']],
    ['JUNIOR', ['s1']],
    ['mu', ['s2']],
    ['   ', ['s1', 's2']],
    ['zz', []],
  ])('the search %j keeps %j', (search, ids) => {
    expect(searchSubjects([maths, music], search).map((s) => s._id)).toEqual(ids);
  });

  it('reads allocations from their groups and words them for the tables', () => {
    const a = {
      _id: 'a1',
      subject: { subjectName: 'Mathematics', subjectCode: 'MTH' },
      class: { code: 'JSS 1', subclass: 'Diamond' },
      teacher: { _id: 't1', firstName: 'Ada', surname: 'Obi' },
      session: { session: '2025/2026' },
      term: {},
    };
    const all = pickAllocations({
      data: [{ classes: [a] }, { name: 'no list' }, { classes: [{ ...a, _id: 'a2', teacher: 't2' }] }],
    })!;
    expect(all.map((x) => x._id)).toEqual(['a1', 'a2']);
    expect([allocationSubject(a), allocationPeriod(a), sheetTitle(a), sheetTitle({ _id: 'x' })]).toEqual([
      'Mathematics (MTH)',
      '2025/2026 / —',
      'Mathematics Sheet',
      'Score Sheet',
    ]);
    // A copy of the whole school's allocations standing in for one teacher's keeps only theirs.
    expect(allocationsOf(all, 't2').map((x) => x._id)).toEqual(['a2']);
  });
});

describe('the forms', () => {
  it('trims the subject and leaves an empty code out', () => {
    expect(subjectBody({ name: ' Physics ', code: '  ', section: 'Senior Secondary School' })).toEqual({
      subjectName: 'Physics',
      section: 'Senior Secondary School',
    });
    expect(subjectBody({ name: '  ', code: 'PHY', section: 'x' })).toBeNull();
    expect(subjectBody({ name: 'Physics', code: 'PHY', section: '' })).toBeNull();
  });

  it('allocates by the chosen arm and subject ids, never by a code two arms share', () => {
    const classes = [
      { _id: 'gold', code: 'JSS 1', subclass: 'Gold' },
      { _id: 'diamond', code: 'JSS 1', subclass: 'Diamond' },
    ];
    const body = allocationBody(
      {
        subjectId: 's1',
        classId: 'diamond',
        teacherEmail: ' teacher@crestwood.sch.ng ',
        sessionId: 'ses',
        termId: 'ter',
      },
      [maths, music],
      classes,
    );
    expect(body).toEqual({
      classId: 'diamond',
      subjectId: 's1',
      classCode: 'JSS 1',
      subjectName: 'Mathematics',
      teacherEmail: 'teacher@crestwood.sch.ng',
      session: 'ses',
      term: 'ter',
    });
    expect(
      allocationBody(
        { subjectId: 's1', classId: 'diamond', teacherEmail: ' ', sessionId: 'ses', termId: 'ter' },
        [maths],
        classes,
      ),
    ).toBeNull();
  });
});

describe('spreadsheet import', () => {
  it('reads Subject Name else Name, Code as text, and the first section when none is given', () => {
    expect(importRowOf({ Name: ' Civic Education ', Code: 7, Section: 'Primary' }, sections)).toEqual({
      subjectName: 'Civic Education',
      subjectCode: '7',
      section: 'Primary',
    });
    expect(importRowOf({ 'Subject Name': 'Drama', Name: 'ignored' }, sections)).toEqual({
      subjectName: 'Drama',
      section: 'Junior Secondary School',
    });
    expect(importRowOf({ Code: 'X' }, [])).toEqual({ subjectName: '', subjectCode: 'X', section: '' });
  });

  it('sends the rows with a name in file order, or names the first problem and sends nothing', () => {
    const rows = [
      { subjectName: 'Drama', section: 'primary' },
      { subjectName: '', section: 'Primary' },
      { subjectName: 'Music', subjectCode: 'MUS', section: 'Primary' },
    ];
    expect(checkImport(rows, sections)).toEqual({
      kind: 'ready',
      rows: [
        { subjectName: 'Drama', section: 'Primary' },
        { subjectName: 'Music', subjectCode: 'MUS', section: 'Primary' },
      ],
    });
    expect(checkImport([{ subjectName: '', section: 'Primary' }], sections)).toEqual({ kind: 'nothing' });
    const stray = checkImport([...rows, { subjectName: 'Art', section: 'Sixth Form' }], sections);
    expect(stray).toMatchObject({ kind: 'refused', error: expect.stringContaining('"Sixth Form"') });
    const twice = checkImport([...rows, { subjectName: 'DRAMA', section: 'Primary' }], sections);
    expect(twice).toMatchObject({ kind: 'refused', error: expect.stringContaining('"DRAMA"') });
  });
});

describe('queued edits in the list', () => {
  it("lays a held edit over a fresher read with only the fields it changed, never a colleague's later change undone", () => {
    // Renamed offline while a colleague renamed it too: the replay is held on the name. The
    // colleague then changes the code; the held edit's code is the copy it was merged with, and
    // shown (so sent by the next edit, on the newest version) it would undo that change.
    const shown = { ...maths, updatedAt: 'v1' };
    const body = subjectBody({ ...editFormOf(shown, sections), name: 'Further Mathematics' })!;
    const meta = writes.edit(shown, body);
    const queued = {
      localId: 'q1',
      operation: 'UPDATE',
      method: 'PUT',
      path: meta.path,
      payload: meta.payload,
      entityId: 's1',
      base: meta.base,
      state: 'waiting',
    } as PendingWrite;
    expect(subjectsWithPending([shown], [queued])[0]).toMatchObject({ subjectName: 'Further Mathematics' });
    const held = mergeStale(
      { path: meta.path, payload: meta.payload, base: meta.base! },
      { ...shown, subjectName: 'Maths', updatedAt: 'v2' },
      'v2',
    );
    expect(held.clashes.map((c) => c.field)).toEqual(['subjectName']);
    const entry: PendingWrite = { ...queued, state: 'refused', payload: held.payload, base: held.base };
    const fresher = { ...shown, subjectName: 'Maths', subjectCode: 'MATH', updatedAt: 'v3' };
    const [laid] = subjectsWithPending([fresher], [entry]);
    expect(laid).toMatchObject({
      subjectName: 'Further Mathematics',
      subjectCode: 'MATH',
      section: { name: 'Junior Secondary School' },
      status: 'active',
      pending: 'refused',
    });
    expect(subjectBody(editFormOf(laid, sections))).toMatchObject({ subjectCode: 'MATH' });
  });
});
