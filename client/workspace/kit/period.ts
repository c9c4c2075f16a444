// The one rule for choosing an academic period: a session, then one of that session's own terms,
// each term shown with its session ("First Term, 2025/2026") so a term of last session can never
// pass for this one; the school's current period is chosen until the user picks another.
import { periodText } from './connection';

export interface SessionRecord {
  _id: string;
  session?: string;
  status?: string;
}

export interface TermRecord {
  _id: string;
  /** "1st", "2nd" or "3rd" (or the server's own name). */
  term?: string;
  /** The owning session: a record with `_id`, its identifier, or its name. */
  session?: unknown;
  status?: string;
}

export interface PeriodChoice {
  sessionId: string;
  termId: string;
}

export const NO_PERIOD: PeriodChoice = { sessionId: '', termId: '' };

/** Where the pickers read their lists (the same reads the sync prefetches). */
export const SESSIONS_READ = { url: '/session', params: { limit: 100 } } as const;
export const TERMS_READ = { url: '/term', params: { limit: 100 } } as const;

const TERM_NAMES: Record<string, string> = { '1st': 'First Term', '2nd': 'Second Term', '3rd': 'Third Term' };

/** "1st" → "First Term"; a name the server already spelt out stays as it is. */
export function termName(term: Pick<TermRecord, 'term'> | string | undefined): string {
  const code = (typeof term === 'string' ? term : (term?.term ?? '')).trim();
  return TERM_NAMES[code.toLowerCase()] ?? code;
}

const idOf = (value: unknown): string | undefined => {
  if (typeof value === 'string') return value;
  if (value && typeof value === 'object') {
    const id = (value as { _id?: unknown })._id;
    if (typeof id === 'string') return id;
  }
  return undefined;
};

/** Whether a term belongs to the session, whichever way the server names its owner. */
export function termInSession(term: TermRecord, session: SessionRecord): boolean {
  const owner = term.session;
  if (owner == null || owner === '') return false;
  const id = idOf(owner);
  if (id !== undefined && id === session._id) return true;
  const name = typeof owner === 'string' ? owner : periodText(owner);
  return name !== '' && name === session.session;
}

/** The terms of one session only, in server order; none while no session is chosen. */
export function termsOfSession(terms: readonly TermRecord[], session: SessionRecord | undefined): TermRecord[] {
  return session ? terms.filter((t) => termInSession(t, session)) : [];
}

/** "First Term, 2025/2026". */
export function termLabel(term: TermRecord, session: SessionRecord | undefined): string {
  const name = termName(term);
  return session?.session ? `${name}, ${session.session}` : name;
}

/** A current-period value of the school context (a name, or a record) against a record's id and names. */
function matches(current: unknown, id: string, names: string[]): boolean {
  if (current == null) return false;
  if (idOf(current) === id) return true;
  const text = periodText(current).trim().toLowerCase();
  return text !== '' && names.some((n) => n.trim().toLowerCase() === text);
}

/**
 * The school's current period among the lists: the session named by the school context (else the
 * active one), and within it the current term (else its active term). Empty parts when the lists
 * hold no match, so a screen never silently works on some other period.
 */
export function currentPeriodChoice(
  sessions: readonly SessionRecord[],
  terms: readonly TermRecord[],
  current: { session: unknown; term: unknown },
): PeriodChoice {
  const session =
    sessions.find((s) => matches(current.session, s._id, [s.session ?? ''])) ??
    sessions.find((s) => s.status === 'active');
  if (!session) return NO_PERIOD;
  const own = termsOfSession(terms, session);
  const term =
    own.find((t) => matches(current.term, t._id, [t.term ?? '', termName(t)])) ??
    own.find((t) => t.status === 'active');
  return { sessionId: session._id, termId: term?._id ?? '' };
}

/** A new session drops a term that is not one of its own. */
export function chooseSession(
  choice: PeriodChoice,
  sessionId: string,
  sessions: readonly SessionRecord[],
  terms: readonly TermRecord[],
): PeriodChoice {
  const session = sessions.find((s) => s._id === sessionId);
  const keep = terms.some((t) => t._id === choice.termId && session !== undefined && termInSession(t, session));
  return { sessionId, termId: keep ? choice.termId : '' };
}

export const pickSessionList = (body: unknown): SessionRecord[] | undefined => pickList(body, 'sessions');
export const pickTermList = (body: unknown): TermRecord[] | undefined => pickList(body, 'terms');

/** The list under its named field, or in `data` / `data.data`; records without an `_id` are left out. */
function pickList<T extends { _id: string }>(body: unknown, field: string): T[] | undefined {
  if (!body || typeof body !== 'object') return undefined;
  const b = body as Record<string, unknown>;
  const data = b.data as Record<string, unknown> | unknown[] | undefined;
  const list = [
    b[field],
    Array.isArray(data) ? data : data?.[field],
    Array.isArray(data) ? undefined : data?.data,
  ].find(Array.isArray) as unknown[] | undefined;
  return list?.filter((r): r is T => !!r && typeof r === 'object' && typeof (r as { _id?: unknown })._id === 'string');
}
