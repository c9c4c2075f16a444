// The academic periods' rules, free of React and the network: how sessions, terms and sections
// are read and shown, what the create forms must hold, the exact bodies every write sends, and
// which period the school context takes once an activation is in.
import { baseFromRecord, type MutationMeta } from '../../core/mutationQueue';
import { personName, termName, worsePending, type PendingState, type PendingWrite } from '../../workspace/kit';

export type Status = 'active' | 'inactive';

export interface Creator {
  firstName?: string;
  otherName?: string;
  surname?: string;
}

export interface Session {
  _id: string;
  session?: string;
  openDate?: string;
  closeDate?: string;
  status?: string;
  createdBy?: Creator | string | null;
  updatedAt?: string;
  createdAt?: string;
}

export interface Term {
  _id: string;
  term?: string;
  session?: string;
  openDate?: string;
  closeDate?: string;
  status?: string;
  createdBy?: Creator | string | null;
  updatedAt?: string;
  createdAt?: string;
}

export interface Section {
  _id: string;
  name?: string;
  status?: string;
  createdBy?: Creator | string | null;
  createdAt?: string;
}

export type View = 'sessions' | 'terms' | 'sections';

// ---- the three lists ------------------------------------------------------------------------

/** What the screen asks for; the sync prefetches the same, so offline copies answer it. */
export const SESSIONS_LIST = { url: '/session', params: { limit: 100 } } as const;
export const TERMS_LIST = { url: '/term', params: { limit: 100 } } as const;
export const SECTIONS_LIST = { url: '/section', params: { limit: 100 } } as const;

const listOf = <T extends { _id: string }>(value: unknown): T[] | undefined =>
  Array.isArray(value)
    ? (value.filter((r) => r && typeof r === 'object' && typeof (r as { _id?: unknown })._id === 'string') as T[])
    : undefined;
const field = (body: unknown, name: string) => (body as Record<string, unknown> | null)?.[name];
export const pickSessions = (body: unknown) => listOf<Session>(field(body, 'sessions'));
export const pickTerms = (body: unknown) => listOf<Term>(field(body, 'terms'));
export const pickSections = (body: unknown) => listOf<Section>(field(body, 'sections'));

export const PAGE_SIZES = { sessions: 10, terms: 10, sections: 8 } as const;
export const SECTION_PAGE_SIZES = [4, 8, 16] as const;

// ---- display --------------------------------------------------------------------------------

export const statusOf = (record: { status?: unknown }): Status => (record.status === 'active' ? 'active' : 'inactive');

/** The view a tab shows: `term` and `section` theirs, any other the sessions. */
export function viewOfTab(tabId: string): View {
  if (tabId === 'term') return 'terms';
  if (tabId === 'section') return 'sections';
  return 'sessions';
}

/** A date as its UTC calendar day; "—" when missing; as it came when it is no date. */
export function calendarDay(value: unknown): string {
  if (value === undefined || value === null || value === '') return '—';
  const text = typeof value === 'string' || typeof value === 'number' ? String(value) : '';
  if (!text) return '—';
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? text : date.toISOString().slice(0, 10);
}

/** The creator's name; "—" for none, a bare identifier, or a record with every part empty. */
export function creatorName(createdBy: unknown): string {
  if (!createdBy || typeof createdBy !== 'object') return '—';
  return personName(createdBy) || '—';
}

/**
 * The first letters of the words that begin with a letter, at most four, in capitals; the first
 * three characters when no word does ("Senior Secondary School" gives SSS, "123" gives 123).
 */
export function sectionCode(name: unknown): string {
  const text = typeof name === 'string' ? name : '';
  const letters = text
    .split(/\s+/)
    .filter((w) => /^[A-Za-z]/.test(w))
    .map((w) => w[0])
    .slice(0, 4)
    .join('');
  return (letters || text.slice(0, 3)).toUpperCase();
}

/** The header badge, when the school context knows either part of the period. */
export function activeBadge(session: string, term: string): string | null {
  if (!session && !term) return null;
  return `Active: ${session || '—'} • ${term || '—'}`;
}

// ---- queued writes in place ------------------------------------------------------------------

export type Shown<T> = T & { pending?: PendingState };

/**
 * A list with its queued writes laid over it: a queued creation as a row of its own (from what it
 * sends), a queued activation as a mark on its row. Both marked until the server takes them.
 */
export function withPending<T extends { _id: string }>(
  items: readonly T[],
  pending: readonly PendingWrite[],
  createPath: string,
  activatePath: (id: string) => string,
  fromPayload: (payload: Record<string, unknown>) => Omit<T, '_id'>,
): Shown<T>[] {
  const out: Shown<T>[] = items.map((item) => {
    let mark: PendingState | undefined;
    for (const p of pending)
      if (p.entityId === item._id && p.path.startsWith(activatePath(item._id))) mark = worsePending(mark, p.state);
    return mark ? { ...item, pending: mark } : item;
  });
  for (const p of pending)
    if (p.path === createPath && p.payload && !Array.isArray(p.payload))
      out.push({ ...(fromPayload(p.payload) as T), _id: p.localId, pending: p.state });
  return out;
}

/** A row that stands for a creation still waiting on this computer. */
export const isQueuedRecord = (record: { _id: string; pending?: PendingState }) =>
  record.pending !== undefined && record._id.startsWith('offline-');

const idInPathOf =
  (prefix: string, suffix = '') =>
  (id: string) =>
    `${prefix}${encodeURIComponent(id)}${suffix}`;
export const SESSION_ACTIVATION = idInPathOf('/session/deactivate/', '?');
export const TERM_ACTIVATION = idInPathOf('/term/', '?');
/** Sections are never activated: no path marks one. */
export const SECTION_ACTIVATION_NONE = () => '\u0000';
const asText = (v: unknown) => (typeof v === 'string' ? v : '');
export const sessionOfPayload = (p: Record<string, unknown>): Omit<Session, '_id'> => ({
  session: asText(p.session),
  openDate: asText(p.openDate),
  closeDate: asText(p.closeDate),
  status: 'inactive',
});
export const termOfPayload = (p: Record<string, unknown>): Omit<Term, '_id'> => ({
  term: asText(p.term),
  session: asText(p.session),
  openDate: asText(p.openDate),
  closeDate: asText(p.closeDate),
  status: 'inactive',
});
export const sectionOfPayload = (p: Record<string, unknown>): Omit<Section, '_id'> => ({
  name: asText(p.name),
  status: 'active',
});

// ---- the create forms -----------------------------------------------------------------------

export interface SessionForm {
  title: string;
  openDate: string;
  closeDate: string;
}
export interface TermForm {
  term: '1st' | '2nd' | '3rd';
  session: string;
  openDate: string;
  closeDate: string;
}
export const EMPTY_SESSION_FORM: SessionForm = { title: '', openDate: '', closeDate: '' };
export const EMPTY_TERM_FORM: TermForm = { term: '1st', session: '', openDate: '', closeDate: '' };
export const TERM_CHOICES = [
  { value: '1st', label: 'First Term' },
  { value: '2nd', label: 'Second Term' },
  { value: '3rd', label: 'Third Term' },
] as const;

export const SESSION_TITLE = /^\d{4}\/\d{4}$/;

/** What a session form sends, or why it cannot be sent (the form says it). */
export function sessionBody(form: SessionForm): { body: Record<string, string> } | { error: string } {
  const title = form.title.trim();
  if (!title || !form.openDate || !form.closeDate) return { error: TEXTS.fillSession };
  if (!SESSION_TITLE.test(title)) return { error: TEXTS.badTitle };
  // Session days travel as midnight UTC; term days as plain YYYY-MM-DD.
  return {
    body: { session: title, openDate: `${form.openDate}T00:00:00.000Z`, closeDate: `${form.closeDate}T00:00:00.000Z` },
  };
}

export function termBody(form: TermForm): Record<string, string> | null {
  if (!form.session || !form.openDate || !form.closeDate) return null;
  return { term: form.term, session: form.session, openDate: form.openDate, closeDate: form.closeDate };
}

export function sectionBody(name: string): { name: string } | null {
  const trimmed = name.trim();
  return trimmed ? { name: trimmed } : null;
}

/** The term form's session once sessions are in: kept when chosen, else the active one, else the first. */
export function defaultTermSession(chosen: string, sessions: readonly Session[]): string {
  if (chosen || sessions.length === 0) return chosen;
  return (sessions.find((s) => statusOf(s) === 'active') ?? sessions[0]).session ?? '';
}

// ---- activations and the school context -----------------------------------------------------

export interface Period {
  session: string;
  term: string;
}

/** What the context takes when the server took a session's activation but cannot be re-read. */
export function periodAfterSession(session: Session, current: Period): Period {
  return { session: session.session ?? '', term: current.term };
}

/** Likewise for a term: its session (else the current one) and its label ("First Term"). */
export function periodAfterTerm(term: Term, current: Period): Period {
  return { session: term.session || current.session, term: termName(term) };
}

/** The server's current period from /staff/last-term-session, in the one form the context holds. */
export function periodOfAnswer(body: unknown): Period | null {
  const data = field(body, 'data') ?? body;
  const session = field(data, 'session');
  const term = field(data, 'term');
  if (typeof session !== 'string' || typeof term !== 'string' || !session) return null;
  return { session, term: termName(term) };
}

// ---- the writes -----------------------------------------------------------------------------

const general = { feature: 'general' } as const;
/** Activating a session or a term ends the others' active state, so activations replay in the
 *  order they were made, whichever record each names. */
export const ACTIVE_PERIOD_SCOPE = 'active-period';
const idInPath = (id: string) => encodeURIComponent(id);

export const writes = {
  createSession: (body: Record<string, string>): MutationMeta => ({
    ...general,
    operation: 'CREATE',
    method: 'POST',
    path: '/session/create',
    payload: body,
  }),
  // The empty body is sent online and on replay alike; the status travels in the query. Based on
  // the record's version, so a stale activation is merged rather than applied blind.
  activateSession: (session: Session): MutationMeta => ({
    ...general,
    operation: 'UPDATE',
    method: 'PATCH',
    path: `/session/deactivate/${idInPath(session._id)}?status=active`,
    payload: {},
    entityId: session._id,
    orderScope: ACTIVE_PERIOD_SCOPE,
    base: baseFromRecord(session, ['status']),
  }),
  createTerm: (body: Record<string, string>): MutationMeta => ({
    ...general,
    operation: 'CREATE',
    method: 'POST',
    path: '/term',
    payload: body,
  }),
  activateTerm: (term: Term): MutationMeta => ({
    ...general,
    operation: 'UPDATE',
    method: 'PATCH',
    path: `/term/${idInPath(term._id)}?status=active`,
    payload: { status: 'active' },
    entityId: term._id,
    orderScope: ACTIVE_PERIOD_SCOPE,
    base: baseFromRecord(term, ['status']),
  }),
  createSection: (body: { name: string }): MutationMeta => ({
    ...general,
    operation: 'CREATE',
    method: 'POST',
    path: '/section/create',
    payload: body,
  }),
};

// ---- texts ----------------------------------------------------------------------------------

export const TEXTS = {
  title: 'Academic Sessions, Terms & Sections',
  subtitle: 'Configure academic cycles, terms duration, and institutional divisions (Nursery, Primary, JSS, SSS)',
  loadingSessions: 'Loading academic sessions…',
  loadingTerms: 'Loading academic terms…',
  loadingSections: 'Loading school sections…',
  failedSessions: 'Failed to load academic sessions.',
  failedTerms: 'Failed to load academic terms.',
  failedSections: 'Failed to load school sections.',
  failedCreateSession: 'Could not create session.',
  failedCreateTerm: 'Could not create term.',
  failedCreateSection: 'Could not create section.',
  failedActivateSession: 'Could not activate this session.',
  failedActivateTerm: 'Could not activate this term.',
  fillSession: 'Enter the session title and both dates.',
  badTitle: 'Format: YYYY/YYYY, e.g. 2025/2026',
  queuedSession: 'Session saved on this computer. It will be created when you are back online.',
  queuedTerm: 'Term saved on this computer. It will be created when you are back online.',
  queuedSection: 'Section saved on this computer. It will be created when you are back online.',
  // The header and every screen keep the period they had until the server takes the change.
  queuedActivation: (name: string) =>
    `Activation of ${name} saved on this computer. It waits to be sent; the current period stays as it is until the server takes it.`,
} as const;
