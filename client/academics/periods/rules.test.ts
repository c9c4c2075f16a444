import { describe, expect, it } from 'vitest';
import {
  activeBadge,
  calendarDay,
  creatorName,
  defaultTermSession,
  periodAfterSession,
  periodAfterTerm,
  periodOfAnswer,
  sectionBody,
  sectionCode,
  sessionBody,
  termBody,
  TEXTS,
  viewOfTab,
  writes,
  type Session,
} from './rules';

describe('display', () => {
  it.each([
    ['Senior Secondary School', 'SSS'],
    ['Junior Secondary School 2', 'JSS'],
    ['123', '123'],
    ['nursery and pre-school  wing five', 'NAPW'],
    ['  Primary', 'P'],
    ['4 Arts', 'A'],
  ])('the code of section %j is %j', (name, code) => {
    expect(sectionCode(name)).toBe(code);
  });

  it.each([
    ['2025-09-08T00:00:00.000Z', '2025-09-08'],
    // The UTC day, not the local one, whatever the desktop's zone.
    ['2025-09-07T23:30:00.000-02:00', '2025-09-08'],
    ['2025-12-12', '2025-12-12'],
    ['', '—'],
    [undefined, '—'],
    ['next Monday', 'next Monday'],
  ])('the date %j shows as %j', (value, shown) => {
    expect(calendarDay(value)).toBe(shown);
  });

  it.each([
    [{ firstName: 'Ngozi', otherName: '', surname: 'Okafor' }, 'Ngozi Okafor'],
    [{ firstName: ' ', surname: '' }, '—'],
    ['64f0c0ffee', '—'],
    [null, '—'],
  ])('the creator %j is %j', (createdBy, shown) => {
    expect(creatorName(createdBy)).toBe(shown);
  });

  it('follows the tab and badges the period only when one part is known', () => {
    expect([viewOfTab('term'), viewOfTab('section'), viewOfTab('session'), viewOfTab('other')]).toEqual([
      'terms',
      'sections',
      'sessions',
      'sessions',
    ]);
    expect(activeBadge('', '')).toBeNull();
    expect(activeBadge('2025/2026', '')).toBe('Active: 2025/2026 • —');
  });
});

describe('the create forms', () => {
  it.each(['2025-2026', '25/26', '2025/26', ' 2025/2026x'])('refuses the session title %j', (title) => {
    expect(sessionBody({ title, openDate: '2025-09-08', closeDate: '2026-07-24' })).toEqual({ error: TEXTS.badTitle });
  });

  it('sends session days as midnight UTC and term days as plain days', () => {
    expect(sessionBody({ title: ' 2025/2026 ', openDate: '2025-09-08', closeDate: '2026-07-24' })).toEqual({
      body: { session: '2025/2026', openDate: '2025-09-08T00:00:00.000Z', closeDate: '2026-07-24T00:00:00.000Z' },
    });
    expect(sessionBody({ title: '2025/2026', openDate: '', closeDate: '2026-07-24' })).toEqual({
      error: TEXTS.fillSession,
    });
    expect(termBody({ term: '2nd', session: '2025/2026', openDate: '2026-01-05', closeDate: '2026-04-02' })).toEqual({
      term: '2nd',
      session: '2025/2026',
      openDate: '2026-01-05',
      closeDate: '2026-04-02',
    });
    expect(termBody({ term: '1st', session: '', openDate: '2026-01-05', closeDate: '2026-04-02' })).toBeNull();
    expect(sectionBody('  Sixth Form ')).toEqual({ name: 'Sixth Form' });
    expect(sectionBody('   ')).toBeNull();
  });

  it('preselects the active session for a new term, else the first, and keeps a choice', () => {
    const sessions: Session[] = [
      { _id: 'a', session: '2024/2025', status: 'inactive' },
      { _id: 'b', session: '2025/2026', status: 'active' },
    ];
    expect(defaultTermSession('', sessions)).toBe('2025/2026');
    expect(defaultTermSession('', [sessions[0]])).toBe('2024/2025');
    expect(defaultTermSession('2024/2025', sessions)).toBe('2024/2025');
    expect(defaultTermSession('', [])).toBe('');
  });
});

describe('activations', () => {
  it('sends status in the query of both, and in the body of a term too', () => {
    expect(writes.activateSession({ _id: 's/1', status: 'inactive', updatedAt: 'v1' })).toMatchObject({
      feature: 'general',
      operation: 'UPDATE',
      method: 'PATCH',
      path: '/session/deactivate/s%2F1?status=active',
      entityId: 's/1',
      base: { version: 'v1', fields: { status: { value: 'inactive' } } },
    });
    expect(writes.activateTerm({ _id: 't1' })).toMatchObject({
      path: '/term/t1?status=active',
      payload: { status: 'active' },
      entityId: 't1',
    });
  });

  it('takes the period in the server form whatever path set it', () => {
    const current = { session: '2025/2026', term: 'First Term' };
    // A term of last session makes its session current and its label the term.
    expect(periodAfterTerm({ _id: 't', term: '2nd', session: '2024/2025' }, current)).toEqual({
      session: '2024/2025',
      term: 'Second Term',
    });
    expect(periodAfterTerm({ _id: 't', term: '3rd' }, current)).toEqual({ session: '2025/2026', term: 'Third Term' });
    expect(periodAfterSession({ _id: 's', session: '2026/2027' }, current)).toEqual({
      session: '2026/2027',
      term: 'First Term',
    });
    // The server's answer, whether it spells the term out or sends its code.
    expect(periodOfAnswer({ data: { session: '2026/2027', term: 'Second Term' } })).toEqual({
      session: '2026/2027',
      term: 'Second Term',
    });
    expect(periodOfAnswer({ data: { session: '2026/2027', term: '2nd' } })?.term).toBe('Second Term');
    expect(periodOfAnswer({ data: { session: '', term: '1st' } })).toBeNull();
    expect(periodOfAnswer({ message: 'No academic session has been set up yet.' })).toBeNull();
  });
});
