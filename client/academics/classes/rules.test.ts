import { describe, expect, it } from 'vitest';
import { mergeStale } from '../../core/mutationQueue';
import type { PendingWrite } from '../../workspace/kit';
import {
  ALL,
  armsWithPending,
  bulkArmNames,
  bulkBody,
  deleteQuestion,
  editBody,
  editFormOf,
  filterArms,
  formMasters,
  onlyTeachers,
  pickClasses,
  sectionNameOf,
  teacherLabel,
  withFormMasters,
  writes,
  type ClassArm,
} from './rules';

const sections = [
  { _id: 'jss', name: 'Junior Secondary School' },
  { _id: 'sss', name: 'Senior Secondary School' },
];
const gold: ClassArm = { _id: 'c1', code: 'JSS 1', subclass: 'Gold', section: sections[0] };
const diamond: ClassArm = { _id: 'c2', code: 'JSS 1', subclass: 'Diamond', section: 'Junior Secondary School' };
const bare: ClassArm = { _id: 'c3', code: 'Creche' };

describe('reading the arms', () => {
  it('joins the section groups and skips groups without a class list', () => {
    const body = { data: [{ name: 'JSS', classes: [gold, diamond] }, { name: 'Empty' }, { classes: [bare, 'x'] }] };
    expect(pickClasses(body)?.map((c) => c._id)).toEqual(['c1', 'c2', 'c3']);
    expect(pickClasses({ message: 'no data' })).toBeUndefined();
  });

  it('names the section from a record or a text, and files the rest under General Section', () => {
    expect([gold, diamond, bare, { ...bare, section: { name: ' ' } }].map(sectionNameOf)).toEqual([
      'Junior Secondary School',
      'Junior Secondary School',
      'General Section',
      'General Section',
    ]);
  });

  it('takes the form master from the assignments in force, the later one winning', () => {
    const masters = formMasters([
      { isCurrent: true, class: { _id: 'c1' }, teacher: { firstName: 'Ada', surname: 'Obi' } },
      { isCurrent: false, class: { _id: 'c2' }, teacher: { firstName: 'Old', surname: 'Master' } },
      { isCurrent: true, class: { _id: 'c1' }, teacher: { firstName: 'Bola', surname: 'Ade' } },
      { isCurrent: true, class: 'c3', teacher: { firstName: '' } },
      { isCurrent: true, teacher: { firstName: 'Nobody' } },
    ]);
    const shown = withFormMasters([gold, diamond, bare], masters).map((a) => a.formMasterName);
    expect(shown).toEqual(['Bola Ade', 'Unassigned', 'Assigned Teacher']);
    // Without the history, what the server sent: a person record or a name, never a bare id.
    const sent = withFormMasters(
      [
        { ...gold, formMaster: { firstName: 'Chika', surname: 'Eze' } },
        { ...diamond, formMaster: '64f0a1b2c3d4e5f601234567' },
        { ...bare, formMaster: 'Mrs Bello' },
      ],
      null,
    );
    expect(sent.map((a) => a.formMasterName)).toEqual(['Chika Eze', 'Unassigned', 'Mrs Bello']);
  });

  it('searches code, arm, section and form master without trimming, and filters by section name', () => {
    const arms = withFormMasters([gold, diamond, bare], new Map([['c2', 'Tunde Bakare']]));
    const ids = (search: string, section = ALL) => filterArms(arms, search, section).map((a) => a._id);
    expect(ids('gold')).toEqual(['c1']);
    expect(ids('BAKARE')).toEqual(['c2']);
    expect(ids('general')).toEqual(['c3']);
    expect(ids('jss 1 ')).toEqual([]);
    expect(ids('', 'junior secondary school')).toEqual(['c1', 'c2']);
    expect(ids('', 'General Section')).toEqual(['c3']);
  });

  it('keeps only teachers of a whole staff list', () => {
    const staff = [
      { _id: 'a', staffType: 'teacher' },
      { _id: 'b', staffType: 'director' },
      { _id: 'c', staffType: 'Teacher' },
    ];
    expect(onlyTeachers(staff).map((s) => s._id)).toEqual(['a', 'c']);
    expect(teacherLabel({ _id: 'a', firstName: 'Ada', surname: 'Obi', email: 'ada@x.ng' })).toBe('Ada Obi (ada@x.ng)');
  });
});

describe('the forms', () => {
  it.each([
    ['Gold, Diamond', ['Gold', 'Diamond']],
    [' Gold ,, Diamond ,', ['Gold', 'Diamond']],
    ['Gold, gold , GOLD, Diamond', ['Gold', 'Diamond']],
    [' , ,', []],
  ])('the bulk names %j send %j', (typed, names) => {
    expect(bulkArmNames(typed)).toEqual(names);
    const body = bulkBody({ level: ' JSS 1 ', names: typed, section: 'Junior Secondary School' });
    expect(body?.classes ?? []).toEqual(
      names.map((subclass) => ({ section: 'Junior Secondary School', code: 'JSS 1', subclass })),
    );
  });

  it('opens an edit on the section by id, by name, or on none, and sends the section name', () => {
    expect(editFormOf(gold, sections).sectionId).toBe('jss');
    expect(editFormOf(diamond, sections).sectionId).toBe('jss');
    const stray = editFormOf({ ...diamond, section: 'Sixth Form' }, sections);
    expect(stray.sectionId).toBe('');
    expect(editBody(stray, sections)).toBeNull();
    expect(editBody({ code: ' JSS 2 ', subclass: '', sectionId: 'sss' }, sections)).toEqual({
      section: 'Senior Secondary School',
      code: 'JSS 2',
      subclass: '',
    });
  });

  it('asks before deleting with the code and the arm in quotes', () => {
    expect(deleteQuestion(gold)).toBe('Delete class arm JSS 1 "Gold"? This cannot be undone.');
    expect(deleteQuestion(bare)).toBe('Delete class arm Creche? This cannot be undone.');
  });
});

describe('edits on an old copy', () => {
  const shown: ClassArm = {
    _id: 'c1',
    code: 'JSS 1',
    subclass: 'Gold',
    section: { _id: 'jss', name: 'Junior Secondary School' },
    formMaster: { _id: 'tA', firstName: 'Ada' },
    updatedAt: 'v1',
  };

  it("keeps a colleague's change to another field and sends mine on their version", () => {
    const meta = writes.edit(shown, { section: 'Junior Secondary School', code: 'JSS 2', subclass: 'Gold' });
    const server = { ...shown, subclass: 'Emerald', updatedAt: 'v2' };
    const merged = mergeStale({ path: meta.path, payload: meta.payload, base: meta.base! }, server, 'v2');
    expect(merged.clashes).toEqual([]);
    expect(merged.payload).toEqual({ section: 'Junior Secondary School', code: 'JSS 2', subclass: 'Emerald' });
    expect(merged.base.version).toBe('v2');
  });

  it('meets two form masters chosen on both sides as a clash, and takes the same choice as agreed', () => {
    const meta = writes.assign(shown, { classId: 'c1', teacherId: 'tB', termId: 't', sessionId: 's' });
    const other = { ...shown, formMaster: { _id: 'tC' }, updatedAt: 'v2' };
    const clash = mergeStale({ path: meta.path, payload: meta.payload, base: meta.base! }, other, 'v2');
    expect(clash.clashes).toMatchObject([{ field: 'teacherId', yours: 'tB', server: 'tC' }]);
    const same = { ...shown, formMaster: { _id: 'tB' }, updatedAt: 'v2' };
    expect(mergeStale({ path: meta.path, payload: meta.payload, base: meta.base! }, same, 'v2').clashes).toEqual([]);
  });

  it("lays a held edit over a fresher read with only the fields it changed, never a colleague's later change undone", () => {
    // Renamed offline while a colleague renamed it too: the replay is held on the code. The
    // colleague then renames the arm; the held edit's arm is the copy it was merged with, and shown
    // (so sent by the next edit, on the newest version) it would undo that change.
    const meta = writes.edit(shown, { section: 'Junior Secondary School', code: 'JSS 2', subclass: 'Gold' });
    const queued = {
      localId: 'q1',
      operation: 'UPDATE',
      method: 'PUT',
      path: meta.path,
      payload: meta.payload,
      entityId: 'c1',
      base: meta.base,
      state: 'waiting',
    } as PendingWrite;
    const arm = { ...shown, formMasterName: 'Ada' };
    expect(armsWithPending([arm], [queued], sections)[0]).toMatchObject({ code: 'JSS 2', pending: 'waiting' });
    const held = mergeStale(
      { path: meta.path, payload: meta.payload, base: meta.base! },
      { ...shown, code: 'JSS 1A', updatedAt: 'v2' },
      'v2',
    );
    expect(held.clashes.map((c) => c.field)).toEqual(['code']);
    const entry: PendingWrite = { ...queued, state: 'refused', payload: held.payload, base: held.base };
    const fresher = { ...arm, code: 'JSS 1A', subclass: 'Emerald', updatedAt: 'v3' };
    const [laid] = armsWithPending([fresher], [entry], sections);
    expect(laid).toMatchObject({ code: 'JSS 2', subclass: 'Emerald', pending: 'refused' });
    expect(editBody(editFormOf(laid, sections), sections)).toEqual({
      section: 'Junior Secondary School',
      code: 'JSS 2',
      subclass: 'Emerald',
    });
  });
});
