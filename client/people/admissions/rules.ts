// The admissions screen's rules, free of React and the network: cycles and applicants as the
// server sends them, the applicant search and status filter, the new cycle's checks and body, the
// four writes, the offer letter's wording, and queued writes laid over the lists.
import type { MutationMeta } from '../../core/mutationQueue';
import {
  baseFromRecord,
  editedBody,
  nairaSign,
  nameSnapshot,
  parseNaira,
  worsePending,
  type PendingState,
  type PendingWrite,
} from '../../workspace/kit';

export const TEXTS = {
  failedLoadCycles: 'Failed to load admission cycles.',
  failedCreate: 'Could not create admission cycle.',
  failedCycleStatus: 'Could not update cycle status.',
  failedStatus: 'Could not update application status.',
  noCycles: 'No admission cycles yet',
  noCyclesHint: 'Create one to start accepting online applications.',
  noApplicants: 'No applicants found',
  approvedNote: 'Application approved after review',
  queuedCycle: 'Admission cycle saved on this computer. It will open when you are back online.',
  queuedCycleStatus: 'Cycle change saved on this computer. It will be sent when you are back online.',
  queuedDecision: 'Decision saved on this computer. It will be sent when you are back online.',
  closingBeforeOpening: 'The closing date cannot be before the opening date.',
} as const;

type Raw = Record<string, unknown>;
const isRecord = (v: unknown): v is Raw => typeof v === 'object' && v !== null && !Array.isArray(v);
const text = (v: unknown) => (typeof v === 'string' ? v : '');

export interface SessionRecord {
  _id: string;
  session?: string;
}

export interface AdmissionCycle {
  _id: string;
  title?: string;
  description?: string;
  sessionId?: SessionRecord | string | null;
  applicationFee?: number;
  startDate?: string;
  endDate?: string;
  currentApplications?: number;
  maxApplications?: number | null;
  status?: string;
  updatedAt?: string;
}

export interface Applicant {
  _id: string;
  trackingId?: string;
  applicationId?: string;
  childFullName?: string;
  child?: {
    gender?: string;
    classToBeEnrolled?: string;
    dateOfBirth?: string;
    previousSchool?: string;
    address?: string;
  } | null;
  parentFullName?: string;
  parentFullPhoneNumber?: string;
  parent?: { email?: string } | null;
  paymentStatus?: string;
  applicationStatus?: string;
  reviewNotes?: string;
  updatedAt?: string;
}

// ---- the lists --------------------------------------------------------------------------------

export const CYCLES_LIST = { url: '/application', params: { limit: 100 } } as const;
export const APPLICANTS_URL = '/admission';
/** The applicants of one cycle, whole (pages of 200 joined). */
export const applicantsParams = (cycleId: string) => ({ applicationId: cycleId, limit: 200 });

export const pickCycles = (body: unknown): AdmissionCycle[] | undefined => {
  const data = isRecord(body) ? body.data : undefined;
  return Array.isArray(data)
    ? (data.filter((c) => isRecord(c) && typeof c._id === 'string') as AdmissionCycle[])
    : undefined;
};

/**
 * One cycle's applicants. A record that names another cycle is never this cycle's, whatever
 * answered (a copy kept for another query, a server that ignored the filter).
 */
export const applicantsOf =
  (cycleId: string) =>
  (body: unknown): Applicant[] | undefined => {
    const data = isRecord(body) ? body.data : undefined;
    if (!Array.isArray(data)) return undefined;
    return data.filter(
      (a): a is Applicant =>
        isRecord(a) && typeof a._id === 'string' && (a.applicationId === undefined || a.applicationId === cycleId),
    );
  };

// ---- reading a cycle --------------------------------------------------------------------------

/** The date part of an ISO date-time: the text before "T". */
export const datePart = (iso: string | undefined) => text(iso).split('T')[0];

export const sessionName = (c: AdmissionCycle) => (isRecord(c.sessionId) ? text(c.sessionId.session) || '—' : '—');

export const feeText = (c: AdmissionCycle) => nairaSign(c.applicationFee ?? 0);

/** The opening and closing days of a cycle, by their date parts. */
export const periodDays = (c: AdmissionCycle) => [datePart(c.startDate), datePart(c.endDate)] as const;

export function applicationsText(c: AdmissionCycle): string {
  const count = String(c.currentApplications ?? 0);
  return typeof c.maxApplications === 'number' ? `${count} / ${c.maxApplications}` : count;
}

export const isOpen = (c: AdmissionCycle) => c.status === 'open';

/** Close for an open cycle, Reopen for any other but a draft, which has neither. */
export function cycleToggle(c: AdmissionCycle): 'close' | 'reopen' | null {
  if (c.status === 'draft') return null;
  return isOpen(c) ? 'close' : 'reopen';
}

// ---- applicants ---------------------------------------------------------------------------------

export const STATUSES = {
  submitted: { label: 'Submitted', tone: 'amber' },
  under_review: { label: 'Under Review', tone: 'blue' },
  approved: { label: 'Accepted', tone: 'green' },
  rejected: { label: 'Rejected', tone: 'red' },
  waitlisted: { label: 'Waitlisted', tone: 'grey' },
} as const;
export type ApplicantStatus = keyof typeof STATUSES;

export const ALL = 'all';
export const STATUS_FILTERS: ReadonlyArray<readonly [string, string]> = [
  [ALL, 'All'],
  ...Object.entries(STATUSES).map(([key, s]) => [key, s.label] as const),
];

export function statusLabel(status: string | undefined): string {
  return status && status in STATUSES ? STATUSES[status as ApplicantStatus].label : status || '—';
}

export interface ApplicantFilters {
  search: string;
  status: string;
}
export const NO_FILTERS: ApplicantFilters = { search: '', status: ALL };

export function filterApplicants<T extends Applicant>(list: readonly T[], f: ApplicantFilters): T[] {
  const q = f.search.toLowerCase();
  return list.filter((a) => {
    const found =
      text(a.childFullName).toLowerCase().includes(q) ||
      text(a.trackingId).toLowerCase().includes(q) ||
      text(a.parentFullName).toLowerCase().includes(q);
    return found && (f.status === ALL || a.applicationStatus === f.status);
  });
}

export const isApproved = (a: Applicant) => a.applicationStatus === 'approved';
export const isRejected = (a: Applicant) => a.applicationStatus === 'rejected';
export const isPaid = (a: Applicant) => a.paymentStatus === 'paid';

// ---- the new cycle --------------------------------------------------------------------------------

export interface CycleForm {
  title: string;
  description: string;
  sessionId: string;
  fee: string;
  maximum: string;
  startDate: string;
  endDate: string;
}

export const emptyCycleForm: CycleForm = {
  title: '',
  description: '',
  sessionId: '',
  fee: '',
  maximum: '',
  startDate: '',
  endDate: '',
};

/** After an opening the texts are emptied; the session and the dates stay for the next. */
export const cycleFormAfterSave = (f: CycleForm): CycleForm => ({
  ...f,
  title: '',
  description: '',
  fee: '',
  maximum: '',
});

/** Submit does nothing until these are filled. */
export const cycleFormReady = (f: CycleForm) =>
  f.title.trim() !== '' && f.description.trim() !== '' && f.sessionId !== '' && f.startDate !== '' && f.endDate !== '';

export interface CycleBody {
  title: string;
  description: string;
  sessionId: string;
  applicationFee: number;
  startDate: string;
  endDate: string;
  maxApplications?: number;
  status: 'open';
}

export type Checked<T> = { ok: true; value: T } | { ok: false; message: string };

const DATE_INPUT = /^\d{4}-\d{2}-\d{2}$/;

/**
 * The opening's body, or why it cannot be sent. The fee is whole naira and 0 when empty; text
 * that is no amount is refused rather than read as a free cycle. The closing date may not fall
 * before the opening date. The maximum is a whole number of at least 1 ("030" is 30).
 */
export function cycleBody(f: CycleForm): Checked<CycleBody> {
  const fee = parseNaira(f.fee, 'Application fee', { min: 0, optional: true });
  if (!fee.ok) return fee;
  let maxApplications: number | undefined;
  const maximum = f.maximum.trim();
  if (maximum !== '') {
    if (!/^\d+$/.test(maximum) || Number.parseInt(maximum, 10) < 1)
      return { ok: false, message: 'Max applications must be a whole number of at least 1.' };
    maxApplications = Number.parseInt(maximum, 10);
  }
  if (!DATE_INPUT.test(f.startDate) || !DATE_INPUT.test(f.endDate))
    return { ok: false, message: 'Choose the portal open and close dates.' };
  // Dates of one fixed shape compare as text.
  if (f.endDate < f.startDate) return { ok: false, message: TEXTS.closingBeforeOpening };
  const body: CycleBody = {
    title: f.title.trim(),
    description: f.description.trim(),
    sessionId: f.sessionId,
    applicationFee: fee.value,
    startDate: f.startDate,
    endDate: f.endDate,
    status: 'open',
  };
  if (maxApplications !== undefined) body.maxApplications = maxApplications;
  return { ok: true, value: body };
}

// ---- the writes -----------------------------------------------------------------------------------

const seg = (id: string) => encodeURIComponent(id);
export const CYCLE_PATH = '/application';
export const cycleTogglePath = (id: string, to: 'close' | 'reopen') => `${CYCLE_PATH}/${seg(id)}/${to}`;
export const statusPath = (id: string) => `${APPLICANTS_URL}/${seg(id)}/status`;

const LABELS = { applicationStatus: 'Decision', reviewNotes: 'Review notes', status: 'Portal status' };
/** The clash panel words a decision and a portal state as the lists do. */
const WORDS = {
  applicationStatus: Object.fromEntries(Object.entries(STATUSES).map(([key, s]) => [key, s.label])),
  status: { open: 'Open', closed: 'Closed', draft: 'Draft' },
};

export const writes = {
  openCycle: (body: CycleBody): MutationMeta => ({
    feature: 'general',
    operation: 'CREATE',
    method: 'POST',
    path: CYCLE_PATH,
    payload: { ...body },
  }),
  /**
   * Close or reopen. The body names the state it sets (the server reads the path alone), so a
   * change replayed after a colleague's opposite one is a clash for the user, never applied over
   * it, and one that agrees with the colleague's goes through as the no-change it is.
   */
  toggleCycle: (cycle: AdmissionCycle, to: 'close' | 'reopen'): MutationMeta => ({
    feature: 'general',
    operation: 'UPDATE',
    method: 'PATCH',
    path: cycleTogglePath(cycle._id, to),
    payload: { status: to === 'close' ? 'closed' : 'open' },
    entityId: cycle._id,
    base: baseFromRecord(cycle, ['status'], { labels: LABELS, words: WORDS }),
    ...nameSnapshot(cycle.title),
  }),
  /**
   * A decision is based on the applicant as shown: one that reaches the server after a
   * colleague's different decision is held for the user to choose, never applied over it.
   */
  setStatus: (applicant: Applicant, status: 'approved' | 'rejected', reviewNotes: string): MutationMeta => {
    const payload = { applicationStatus: status, reviewNotes };
    return {
      feature: 'general',
      operation: 'UPDATE',
      method: 'PATCH',
      path: statusPath(applicant._id),
      payload,
      entityId: applicant._id,
      base: baseFromRecord(applicant, Object.keys(payload), { labels: LABELS, words: WORDS }),
      ...nameSnapshot(applicant.childFullName),
    };
  },
};

// ---- queued writes in place -----------------------------------------------------------------------

export interface Shown {
  /** The change waits on this computer, or was refused on replay. */
  pending?: PendingState;
  pendingReason?: string;
}
export type ShownCycle = AdmissionCycle & Shown & { /** Opened offline: nothing to act on yet. */ local?: boolean };
export type ShownApplicant = Applicant & Shown;

const LOCAL_ID = 'pending:';
const ownPath = (w: PendingWrite) => w.path.split('?')[0];

function mark<T extends Shown>(row: T, w: PendingWrite): T {
  const out: T = { ...row, pending: worsePending(row.pending, w.state) };
  if (w.state === 'refused' && w.reason) out.pendingReason = w.reason;
  return out;
}

/** The cycles as the user left them: queued openings as rows of their own, closes and reopens laid over. */
export function cyclesWithPending(
  cycles: readonly AdmissionCycle[],
  pending: readonly PendingWrite[],
  sessions: readonly SessionRecord[],
): ShownCycle[] {
  const rows: ShownCycle[] = [...cycles];
  const added: ShownCycle[] = [];
  for (const w of pending) {
    const path = ownPath(w);
    const body = isRecord(w.payload) ? w.payload : {};
    if (w.method === 'POST' && path === CYCLE_PATH) {
      const session = sessions.find((s) => s._id === body.sessionId);
      added.push(
        mark<ShownCycle>(
          {
            _id: `${LOCAL_ID}${w.localId}`,
            title: text(body.title),
            description: text(body.description),
            sessionId: session ?? text(body.sessionId),
            applicationFee: typeof body.applicationFee === 'number' ? body.applicationFee : 0,
            startDate: text(body.startDate),
            endDate: text(body.endDate),
            currentApplications: 0,
            maxApplications: typeof body.maxApplications === 'number' ? body.maxApplications : undefined,
            status: text(body.status) || 'open',
            local: true,
          },
          w,
        ),
      );
      continue;
    }
    const m = /^\/application\/([^/]+)\/(close|reopen)$/.exec(path);
    if (w.method !== 'PATCH' || !m) continue;
    const id = w.entityId ?? decodeURIComponent(m[1]);
    const at = rows.findIndex((c) => c._id === id);
    if (at >= 0) rows[at] = mark({ ...rows[at], status: m[2] === 'close' ? 'closed' : 'open' }, w);
  }
  return [...added, ...rows];
}

/** The applicants with their queued decisions laid over them, each marked as waiting. */
export function applicantsWithPending(list: readonly Applicant[], pending: readonly PendingWrite[]): ShownApplicant[] {
  let rows: ShownApplicant[] | null = null;
  let index: Map<string, number> | null = null;
  for (const w of pending) {
    const m = /^\/admission\/([^/]+)\/status$/.exec(ownPath(w));
    if (w.method !== 'PATCH' || !m) continue;
    rows ??= [...list];
    index ??= new Map(rows.map((a, i) => [a._id, i]));
    const at = index.get(w.entityId ?? decodeURIComponent(m[1]));
    if (at === undefined) continue;
    // What it changed, while the applicant as read still stands where the decision found it.
    const body = editedBody(w, list[at]);
    const next: ShownApplicant = { ...rows[at] };
    if (typeof body.applicationStatus === 'string') next.applicationStatus = body.applicationStatus;
    if (typeof body.reviewNotes === 'string') next.reviewNotes = body.reviewNotes;
    rows[at] = mark(next, w);
  }
  return rows ?? (list as ShownApplicant[]);
}

/** Whether a queued write is one of this screen's (its feature is shared with others). */
export const isAdmissionsWrite = (w: PendingWrite) => /^\/(application|admission)(\/|$)/.test(ownPath(w));

// ---- the offer letter ---------------------------------------------------------------------------

export const DEFAULT_SCHOOL_NAME = 'Zenlora Academy';

/** The signed-in user's school when it is a record with a name, else the school context's, else the default. */
export function letterSchool(userSchool: unknown, contextSchool: unknown): { name: string; logo: string } {
  const user = isRecord(userSchool) ? userSchool : null;
  const context = isRecord(contextSchool) ? contextSchool : null;
  const name = text(user?.schoolName) || text(context?.schoolName) || DEFAULT_SCHOOL_NAME;
  const logo = text(user?.logo) || text(user?.schoolLogo) || text(context?.logo) || text(context?.schoolLogo);
  return { name, logo };
}

export interface LetterText {
  ref: string;
  greeting: string;
  offer: string;
  instructions: string;
}

export function letterText(a: Applicant): LetterText {
  return {
    ref: `Ref: ${text(a.trackingId)}/OFFER`,
    greeting: `Dear ${text(a.parentFullName)},`,
    offer: `We are pleased to inform you that your child/ward, ${text(a.childFullName)}, has been offered provisional admission into ${text(a.child?.classToBeEnrolled)} for the upcoming academic cycle.`,
    instructions:
      'To accept this offer, please complete registration and school fee payments via the Zenlora portal or administrative bursary office within 14 days.',
  };
}
