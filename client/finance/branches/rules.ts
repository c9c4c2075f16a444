// The branch campuses' pure rules: the page asked of the server, the cards' texts and figures, the
// bodies sent, the writes and their bases, and the queued writes laid over the page shown.
import type { MutationMeta } from '../../core/mutationQueue';
import {
  baseFromRecord,
  editedBody,
  formatCount,
  QUEUED_WRITE_TEXT,
  type PendingState,
  type PendingWrite,
  type WriteBase,
} from '../../workspace/kit';

export interface BranchManager {
  _id?: string;
  firstName?: string;
  lastName?: string;
}

export interface BranchCampus {
  _id: string;
  branchName?: string;
  branchCode?: string;
  address?: string;
  city?: string;
  state?: string;
  lga?: string;
  phoneNumber?: string;
  email?: string;
  description?: string;
  status?: string;
  isMainBranch?: boolean;
  branchManager?: BranchManager | string | null;
  studentCount?: unknown;
  staffCount?: unknown;
  updatedAt?: string;
}

/** A campus as the page shows it: with a queued change laid over it. */
export interface ShownBranch extends BranchCampus {
  pending?: PendingState;
  pendingReason?: string;
  /** What waits: a new campus is not acted on until it is through; a deletion shows as such. */
  pendingKind?: 'add' | 'edit' | 'delete' | 'main';
}

export const TEXT_FIELDS = [
  'branchName',
  'branchCode',
  'address',
  'city',
  'state',
  'lga',
  'phoneNumber',
  'email',
  'description',
] as const;
export type BranchForm = Record<(typeof TEXT_FIELDS)[number], string>;

export const emptyBranchForm = (): BranchForm => ({
  branchName: '',
  branchCode: '',
  address: '',
  city: '',
  state: '',
  lga: '',
  phoneNumber: '',
  email: '',
  description: '',
});

export const TEXTS = {
  loading: 'Loading campus branches…',
  failedLoad: 'Failed to load campus branches.',
  failedCreate: 'Could not create branch.',
  failedUpdate: 'Could not update branch.',
  failedDelete: 'Could not delete this branch.',
  failedSetMain: 'Could not set main campus.',
  noSchool: 'No active school context found. Please re-login and try again.',
  confirmDelete: (b: BranchCampus) => `Delete "${b.branchName ?? ''}"? This cannot be undone.`,
  noneFound: 'No campuses found',
  noneMatch: 'No satellite branches match your search criteria.',
  noneYet: 'This school has no additional branches configured yet.',
  queuedAdd: 'Saved on this computer. The campus is added when you are back online.',
  queuedEdit: 'Saved on this computer. The changes are sent when you are back online.',
  queuedDelete: 'Saved on this computer. The campus is deleted when you are back online.',
  queuedMain: 'Saved on this computer. The campus becomes the main campus when you are back online.',
  queued: QUEUED_WRITE_TEXT,
} as const;

// ---- the page asked of the server ------------------------------------------------------------

export const BRANCHES_URL = '/branches';
export const START_PAGE_SIZE = 9;
export const SEARCH_WAIT_MS = 450;

/** `q` only when the trimmed search holds text. */
export function pageParams(page: number, pageSize: number, query: string): Record<string, string | number> {
  const q = query.trim();
  return q ? { page, limit: pageSize, q } : { page, limit: pageSize };
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** `data` (anything else counts as empty) and `pagination.totalItems`, else the number received. */
export function pickBranchPage(body: unknown): { items: BranchCampus[]; total: number } {
  const b = isRecord(body) ? body : {};
  const items = Array.isArray(b.data)
    ? (b.data as unknown[]).filter(isRecord).map((x) => x as unknown as BranchCampus)
    : [];
  const total = isRecord(b.pagination) ? Number(b.pagination.totalItems) : NaN;
  return { items, total: Number.isFinite(total) && total >= 0 ? total : items.length };
}

// ---- the cards -------------------------------------------------------------------------------

const text = (v: unknown) => (typeof v === 'string' ? v.trim() : '');

export const isMain = (b: BranchCampus) => b.isMainBranch === true;

export type StatusBadge = { label: string; tone: 'green' | 'amber' | 'grey' };
export function statusBadge(b: BranchCampus): StatusBadge {
  if (b.status === 'active') return { label: 'Active', tone: 'green' };
  if (b.status === 'pending_verification') return { label: 'Pending Verification', tone: 'amber' };
  return { label: 'Inactive', tone: 'grey' };
}

export function addressLine(b: BranchCampus): string {
  const parts = [b.address, b.city, b.state].map(text).filter(Boolean);
  return parts.length ? parts.join(', ') : 'No address on file';
}

/** A manager given as an identifier only, or without a name, is "Unassigned". */
export function managerName(b: BranchCampus): string {
  const m = b.branchManager;
  if (!isRecord(m)) return 'Unassigned';
  const name = `${text(m.firstName)} ${text(m.lastName)}`.trim();
  return name || 'Unassigned';
}

export const orDash = (v: unknown) => (text(v) ? text(v) : '—');

const count = (v: unknown): number => {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) ? n : 0;
};
export const countOrDash = (v: unknown) =>
  (typeof v === 'number' && Number.isFinite(v)) ||
  (typeof v === 'string' && v.trim() !== '' && Number.isFinite(Number(v)))
    ? formatCount(count(v))
    : '—';

export interface Headline {
  total: number;
  campusLine: string;
  students: string;
  staff: string;
}

/** The three figures over the cards: the server's total, and sums over the page shown. */
export function headline(page: readonly BranchCampus[], total: number): Headline {
  const mainHere = page.some(isMain);
  const satellites = Math.max(0, total - (mainHere ? 1 : 0));
  return {
    total,
    campusLine: `${mainHere ? '1 Main Campus, ' : ''}${satellites} Satellites`,
    students: formatCount(page.reduce((s, b) => s + count(b.studentCount), 0)),
    staff: formatCount(page.reduce((s, b) => s + count(b.staffCount), 0)),
  };
}

// ---- the forms and bodies --------------------------------------------------------------------

/** The edit form from a campus, missing values as empty text. */
export function formOf(b: BranchCampus): BranchForm {
  const form = emptyBranchForm();
  for (const f of TEXT_FIELDS) form[f] = typeof b[f] === 'string' ? b[f] : '';
  return form;
}

export const canSubmit = (form: BranchForm) => form.branchName.trim() !== '';

/** The creation body, trimmed; an empty code is left out so the server assigns one. */
export function createBody(form: BranchForm, schoolId: string): Record<string, string> {
  const body: Record<string, string> = { branchName: form.branchName.trim() };
  if (form.branchCode.trim()) body.branchCode = form.branchCode.trim();
  body.schoolId = schoolId;
  for (const f of ['address', 'city', 'state', 'lga', 'phoneNumber', 'email', 'description'] as const)
    body[f] = form[f].trim();
  return body;
}

/** The edit body, trimmed, without the code (it never changes). */
export function editBody(form: BranchForm): Record<string, string> {
  const body: Record<string, string> = {};
  for (const f of ['branchName', 'address', 'city', 'state', 'lga', 'phoneNumber', 'email', 'description'] as const)
    body[f] = form[f].trim();
  return body;
}

/** The school's identifier in the school context: `_id`, else `id`. */
export function schoolIdOf(school: unknown): string {
  if (!isRecord(school)) return '';
  for (const v of [school._id, school.id]) if (typeof v === 'string' && v !== '') return v;
  return '';
}

// ---- the writes ------------------------------------------------------------------------------

const general = { feature: 'general' } as const;
const idInPath = (id: string) => encodeURIComponent(id);

const LABELS: Record<string, string> = {
  branchName: 'Branch name',
  address: 'Campus address',
  city: 'City',
  state: 'State',
  lga: 'LGA',
  phoneNumber: 'Phone',
  email: 'Email',
  description: 'Description',
  mainBranch: 'Main campus',
};

export const editBase = (shown: BranchCampus, body: Record<string, unknown>): WriteBase | undefined =>
  baseFromRecord(shown, Object.keys(body), { labels: LABELS });

/** The main campus as a write names it: its identifier, and its name for the clash panel. */
const mainRef = (b: BranchCampus) => ({ _id: b._id, name: b.branchName ?? '' });

/**
 * The choice of a main campus is based on the campus's version and on which campus was the main
 * one when the user chose (when the page showed it): a colleague's other choice made meanwhile is
 * then a clash, not silently undone. The server reports the main campus as `mainBranch` beside a
 * stale campus.
 */
export function setMainBase(branch: BranchCampus, mainShown: BranchCampus | undefined): WriteBase | undefined {
  const base = baseFromRecord(branch, []);
  if (!base) return undefined;
  if (!mainShown) return base;
  return { ...base, fields: { mainBranch: { value: mainShown._id, label: LABELS.mainBranch, inPath: true } } };
}

export const writes = {
  create: (body: Record<string, unknown>): MutationMeta => ({
    ...general,
    operation: 'CREATE',
    method: 'POST',
    path: BRANCHES_URL,
    payload: body,
  }),
  edit: (id: string, body: Record<string, unknown>, base?: WriteBase): MutationMeta => ({
    ...general,
    operation: 'UPDATE',
    method: 'PUT',
    path: `${BRANCHES_URL}/${idInPath(id)}`,
    payload: body,
    entityId: id,
    ...(base ? { base } : {}),
  }),
  remove: (id: string): MutationMeta => ({
    ...general,
    operation: 'DELETE',
    method: 'DELETE',
    path: `${BRANCHES_URL}/${idInPath(id)}`,
    entityId: id,
  }),
  setMain: (branch: BranchCampus, base?: WriteBase): MutationMeta => ({
    ...general,
    operation: 'UPDATE',
    method: 'PATCH',
    path: `${BRANCHES_URL}/${idInPath(branch._id)}/set-main`,
    // The campus the write makes main, for the merge of a stale choice (the server reads none).
    payload: { mainBranch: mainRef(branch) },
    entityId: branch._id,
    ...(base ? { base } : {}),
  }),
};

// ---- queued writes over the page -------------------------------------------------------------

const isBranchWrite = (w: PendingWrite) => w.path === BRANCHES_URL || w.path.startsWith(`${BRANCHES_URL}/`);

/**
 * The page with the campus writes that wait laid over it, in the order made: an edit shows its new
 * values, a deletion and a new main campus their mark. New campuses show at the top of the first
 * page of the unsearched list, not acted on until the server has them.
 */
export function withPendingWrites(
  page: readonly BranchCampus[],
  pending: readonly PendingWrite[],
  options: { firstUnsearchedPage: boolean },
): ShownBranch[] {
  const shown: ShownBranch[] = page.map((b) => ({ ...b }));
  const added: ShownBranch[] = [];
  const mark = (b: ShownBranch, w: PendingWrite, kind: ShownBranch['pendingKind']) => {
    b.pending = w.state === 'refused' || b.pending === 'refused' ? 'refused' : 'waiting';
    if (w.state === 'refused') b.pendingReason = w.reason;
    b.pendingKind = kind;
  };
  for (const w of pending.filter(isBranchWrite)) {
    if (w.method === 'POST') {
      if (!options.firstUnsearchedPage || !isRecord(w.payload)) continue;
      const b: ShownBranch = { _id: `pending-${w.localId}`, status: 'pending_verification' };
      for (const f of TEXT_FIELDS) if (typeof w.payload[f] === 'string') b[f] = w.payload[f];
      mark(b, w, 'add');
      added.push(b);
      continue;
    }
    const target = shown.find((b) => b._id === w.entityId);
    if (!target) continue;
    if (w.method === 'PUT' && isRecord(w.payload)) {
      const edit = editedBody(
        w,
        page.find((b) => b._id === w.entityId),
      );
      for (const f of TEXT_FIELDS) if (typeof edit[f] === 'string') target[f] = edit[f];
      mark(target, w, 'edit');
    } else if (w.method === 'DELETE') mark(target, w, 'delete');
    else if (w.method === 'PATCH') mark(target, w, 'main');
  }
  return [...added, ...shown];
}
