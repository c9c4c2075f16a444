// The complaints desk's pure rules: the ticket list read whole, the search and status filter, the
// open-ticket count, the bodies and writes, and the queued writes laid over the list.
import type { MutationMeta } from '../../core/mutationQueue';
import { baseFromRecord, type PendingState, type PendingWrite, type WriteBase } from '../../workspace/kit';

export interface TicketSender {
  _id?: string;
  firstName?: string;
  surname?: string;
  staffType?: string;
}

export interface TicketReply {
  message?: string;
  senderModel?: string;
  createdAt?: string;
  /** Queued on this computer, not yet on the server. */
  pending?: PendingState;
}

export type Channel = 'school-to-admin' | 'staff-to-school';

export interface Complaint {
  _id: string;
  subject?: string;
  message?: string;
  complainType?: string;
  senderId?: TicketSender | string | null;
  status?: string;
  createdAt?: string;
  updatedAt?: string;
  replies?: TicketReply[];
}

/** A ticket as the desk shows it, with its queued writes laid over it. */
export interface ShownComplaint extends Complaint {
  pending?: PendingState;
  pendingReason?: string;
  /** Filed on this computer: no thread to act on until the server has it. */
  unfiled?: boolean;
}

export const CHANNELS: readonly [Channel, string][] = [
  ['school-to-admin', 'School to Zenlora Platform Support'],
  ['staff-to-school', 'Staff Member to School Administration'],
];

export const STATUS_FILTERS = ['all', 'pending', 'resolved'] as const;
export type StatusFilter = (typeof STATUS_FILTERS)[number];

export const TEXTS = {
  loading: 'Loading complaints…',
  failedLoad: 'Failed to load complaints.',
  failedFile: 'Could not submit ticket.',
  failedReply: 'Could not post reply.',
  failedResolve: 'Could not resolve complaint.',
  none: 'No complaints found',
  noReplies: 'No administrative replies posted yet.',
  queuedFile: 'Saved on this computer. The ticket is filed when you are back online; it is not filed twice.',
  queuedReply: 'Saved on this computer. The reply is posted when you are back online.',
  queuedResolve: 'Saved on this computer. The ticket is marked resolved when you are back online.',
} as const;

// ---- the list ------------------------------------------------------------------------------

/** The list the sync keeps offline too (its prefetch asks the same). */
export const TICKETS_LIST = { url: '/complain/school', params: { limit: 100 } } as const;

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

export function pickTickets(body: unknown): Complaint[] | undefined {
  if (!isRecord(body)) return undefined;
  const data = body.data;
  if (!Array.isArray(data)) return undefined;
  return (data as unknown[]).filter(isRecord).map((t) => t as unknown as Complaint);
}

const text = (v: unknown) => (typeof v === 'string' ? v.trim() : '');

/** The sender's first name and surname; "Staff Member" when that gives nothing. */
export function senderName(t: Complaint): string {
  const s = isRecord(t.senderId) ? t.senderId : null;
  const name = [text(s?.firstName), text(s?.surname)].filter(Boolean).join(' ');
  return name || 'Staff Member';
}

export const senderRole = (t: Complaint): string => (isRecord(t.senderId) ? text(t.senderId.staffType) : '');

export const categoryOf = (t: Complaint) =>
  t.complainType === 'school-to-admin' ? 'Platform Support' : 'Internal School';

export const isResolved = (t: Complaint) => t.status === 'resolved';

/** Subject or sender name hold the search (case ignored); the status button is `all` or the status. */
export function filterTickets(list: readonly ShownComplaint[], search: string, status: StatusFilter): ShownComplaint[] {
  const q = search.toLowerCase();
  return list.filter(
    (t) =>
      (text(t.subject).toLowerCase().includes(q) || senderName(t).toLowerCase().includes(q)) &&
      (status === 'all' || t.status === status),
  );
}

/** Open tickets over the whole list, not the page shown. */
export const openCount = (list: readonly Complaint[]) => list.filter((t) => t.status === 'pending').length;

// ---- the writes ----------------------------------------------------------------------------

export interface TicketForm {
  channel: Channel;
  subject: string;
  message: string;
}

export const emptyTicketForm = (): TicketForm => ({ channel: 'school-to-admin', subject: '', message: '' });
export const canFile = (f: TicketForm) => f.subject.trim() !== '' && f.message.trim() !== '';

const general = { feature: 'general' } as const;
const idInPath = (id: string) => encodeURIComponent(id);
export const TICKET_PATH = '/complain/school';

export const writes = {
  file: (form: TicketForm): MutationMeta => ({
    ...general,
    operation: 'CREATE',
    method: 'POST',
    path: `/complain/${form.channel}`,
    payload: { subject: form.subject.trim(), message: form.message.trim(), complainType: form.channel },
  }),
  reply: (ticketId: string, message: string): MutationMeta => ({
    ...general,
    operation: 'CREATE',
    method: 'POST',
    path: `${TICKET_PATH}/${idInPath(ticketId)}/reply`,
    payload: { message: message.trim() },
    entityId: ticketId,
  }),
  /**
   * The ticket's one change of state, on the version shown. The new status rides in the body (the
   * server needs none) so that a stale resolution is merged: resolved by a colleague too is no clash.
   */
  resolve: (ticket: Complaint, base?: WriteBase): MutationMeta => ({
    ...general,
    operation: 'UPDATE',
    method: 'PATCH',
    path: `${TICKET_PATH}/${idInPath(ticket._id)}/resolve`,
    payload: { status: 'resolved' },
    entityId: ticket._id,
    ...(base ? { base } : {}),
  }),
};

export const resolveBase = (ticket: Complaint) => baseFromRecord(ticket, ['status'], { labels: { status: 'Status' } });

// ---- queued writes over the list ---------------------------------------------------------------

const FILE_PATHS = new Set(CHANNELS.map(([c]) => `/complain/${c}`));
const worse = (a: PendingState | undefined, b: PendingState) =>
  a === 'refused' || b === 'refused' ? 'refused' : 'waiting';

/**
 * The tickets with the desk's queued writes over them, in the order made: a ticket filed here at the
 * top (pending, marked waiting), a reply appended to its thread, a resolution as the new status.
 * `here`: tickets this screen resolved, and tickets as the server answered a reply, before the
 * list was read again; `me`, the signed-in staff member, who files the tickets queued here.
 */
export function withPendingWrites(
  list: readonly Complaint[],
  pending: readonly PendingWrite[],
  here: { resolved?: ReadonlySet<string>; answered?: ReadonlyMap<string, Complaint>; me?: TicketSender | null } = {},
): ShownComplaint[] {
  const shown: ShownComplaint[] = list.map((listed) => {
    // A reply's answer holds more of the thread than a list read before it.
    const answer = here.answered?.get(listed._id);
    const t = answer && (answer.replies?.length ?? 0) > (listed.replies?.length ?? 0) ? answer : listed;
    return { ...t, ...(here.resolved?.has(t._id) ? { status: 'resolved' } : {}) };
  });
  const filed: ShownComplaint[] = [];
  for (const w of pending) {
    if (!isRecord(w.payload)) continue;
    if (w.method === 'POST' && FILE_PATHS.has(w.path)) {
      filed.unshift({
        _id: `pending-${w.localId}`,
        subject: text(w.payload.subject),
        message: text(w.payload.message),
        complainType: text(w.payload.complainType),
        senderId: here.me ?? null,
        status: 'pending',
        createdAt: w.createdAt,
        replies: [],
        pending: w.state,
        pendingReason: w.reason,
        unfiled: true,
      });
      continue;
    }
    const ticket = shown.find((t) => t._id === w.entityId);
    if (!ticket || !w.path.startsWith(`${TICKET_PATH}/`)) continue;
    if (w.path.endsWith('/reply')) {
      ticket.replies = [
        ...(ticket.replies ?? []),
        { message: text(w.payload.message), createdAt: w.createdAt, pending: w.state },
      ];
    } else if (w.path.endsWith('/resolve')) ticket.status = 'resolved';
    else continue;
    ticket.pending = worse(ticket.pending, w.state);
    if (w.state === 'refused') ticket.pendingReason = w.reason;
  }
  return [...filed, ...shown];
}
