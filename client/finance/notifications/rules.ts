// The notification centre's rules: notices as the server sends them, their audience badges, who
// may publish and manage, the read filter, search and audience filter, the unread count over the
// whole list, the attachment checks, the bodies sent and the four writes, and queued writes laid
// over the list. React-free.
import type { MutationMeta } from '../../core/mutationQueue';
import {
  baseFromRecord,
  editedBody,
  classLabel,
  FILE_KINDS,
  MB,
  mayDo,
  nameSnapshot,
  rolesOf,
  headRoles,
  webAddress,
  worsePending,
  type BadgeTone,
  type PendingState,
  type PendingWrite,
  type RoleHolder,
  type UploadPolicy,
} from '../../workspace/kit';

/** The list the sync service prefetches, so its offline copy is found under the same key. */
export const NOTICES_LIST = { url: '/notification', params: { limit: 100 } } as const;

export const TEXTS = {
  loading: 'Loading notifications…',
  failedLoad: 'Failed to load notifications.',
  title: 'Notification Center',
  subtitle: 'Campus broadcasts, circulars, and parent-teacher updates',
  noneTitle: 'No notifications found',
  noneHint: 'There are no circulars or announcements matching your filter.',
  classRequired: 'A target class is required for class-specific broadcasts.',
  attachmentOffline: 'Attachments need an internet connection. Remove the file or try again when online.',
  failedPublish: 'Could not publish announcement.',
  published: 'Announcement published.',
  queuedPublish: 'Announcement saved on this computer. It will be published when you are back online.',
  failedUpdate: 'Could not update the notice.',
  updated: 'Notice updated. Emails already sent are not changed.',
  queuedUpdate: 'Edit saved on this computer; it will sync when online. Emails already sent are not changed.',
  emailsNote: 'Emails already sent are not changed.',
  failedStatus: 'Could not change the notice.',
  queuedStatus: 'Change saved on this computer; it will sync when online.',
  confirmTurnOff: 'Turn this notice off? Nobody will see it until it is turned back on.',
  failedDelete: 'Could not delete the notice.',
  deleted: 'Notice deleted.',
  queuedDelete: 'Deletion saved on this computer; it will sync when online.',
  notWebAddress: 'This attachment has no web address, so it cannot be opened.',
} as const;

export const confirmDeleteText = (header: string) => `Delete "${header}" permanently?`;

type Raw = Record<string, unknown>;
const isRecord = (v: unknown): v is Raw => typeof v === 'object' && v !== null && !Array.isArray(v);
const text = (v: unknown) => (typeof v === 'string' ? v : '');

export interface Notice {
  _id: string;
  header?: string;
  message?: string;
  notificationType?: string;
  targetClass?: unknown;
  status?: string;
  from?: string;
  fileUrl?: string;
  createdAt?: string;
  updatedAt?: string;
}

/** `data.notifications`, else an empty list; records without an identifier are left out. */
export function pickNotices(body: unknown): Notice[] {
  const data = isRecord(body) ? body.data : undefined;
  const list = isRecord(data) ? data.notifications : undefined;
  return Array.isArray(list) ? (list.filter((n) => isRecord(n) && typeof n._id === 'string') as Notice[]) : [];
}

// ---- audiences ---------------------------------------------------------------------------------

export type Audience = 'school-to-both' | 'school-to-students' | 'school-to-teachers' | 'teacher-to-students';
export const CLASS_BROADCAST: Audience = 'teacher-to-students';
const FROM_ADMINISTRATION = 'admin-to-schools';

export function badgeOf(type: unknown): { label: string; tone: BadgeTone } {
  switch (type) {
    case 'school-to-students':
      return { label: 'Students', tone: 'blue' };
    case 'school-to-teachers':
      return { label: 'Teachers', tone: 'purple' };
    case 'school-to-both':
    case 'school-to-all':
      return { label: 'Whole School', tone: 'indigo' };
    case 'teacher-to-students':
      return { label: 'Class Broadcast', tone: 'teal' };
    default:
      return { label: 'General', tone: 'grey' };
  }
}

export const ALL_AUDIENCES = 'ALL';
export const AUDIENCE_FILTERS: ReadonlyArray<readonly [string, string]> = [
  [ALL_AUDIENCES, 'All Audiences'],
  ['school-to-both', 'Whole School'],
  ['school-to-students', 'Students Only'],
  ['school-to-teachers', 'Teachers Only'],
  ['teacher-to-students', 'Class Broadcast'],
];

/** The publish form's audiences: school heads choose any, everyone else the class broadcast. */
export function publishAudiences(head: boolean): ReadonlyArray<readonly [Audience, string]> {
  const broadcast = [CLASS_BROADCAST, 'Class Specific Broadcast'] as const;
  if (!head) return [broadcast];
  return [
    ['school-to-both', 'Whole School (Students & Staff)'],
    ['school-to-students', 'Students Only'],
    ['school-to-teachers', 'Teachers & Staff Only'],
    broadcast,
  ];
}

// ---- who may do what ---------------------------------------------------------------------------

/** A director, principal or head (or a universal director), by role or delegated role. */
export function isSchoolHead(user: RoleHolder | null | undefined): boolean {
  if (!user) return false;
  if (user.isUniversalDirector === true) return true;
  const mine = rolesOf(user);
  return headRoles.some((r) => mine.has(r));
}

export const mayPublish = (user: RoleHolder | null | undefined) => mayDo(user, 'notifications.publish');

/** Edit, turn off or on, delete: heads any notice but the administration's, teachers class broadcasts. */
export function mayManage(user: RoleHolder | null | undefined, notice: Pick<Notice, 'notificationType'>): boolean {
  if (notice.notificationType === FROM_ADMINISTRATION || !mayDo(user, 'notifications.update')) return false;
  if (isSchoolHead(user)) return true;
  return rolesOf(user).has('teacher') && notice.notificationType === CLASS_BROADCAST;
}

// ---- showing a notice --------------------------------------------------------------------------

/** The target class's name, only when the notice carries the class record (not an identifier alone). */
export function targetClassName(notice: Notice): string {
  const cls = notice.targetClass;
  if (!isRecord(cls)) return '';
  return text(cls.className) || classLabel(cls) || text(cls.name);
}

export const senderOf = (notice: Notice) => text(notice.from).trim() || 'School Admin';
export const hasAttachment = (notice: Notice) => text(notice.fileUrl).trim() !== '';
/** The attachment's address when it may be opened (http or https only), else null. */
export const attachmentAddress = (notice: Notice) => webAddress(notice.fileUrl);

// ---- read marks, filters, the count -------------------------------------------------------------

export type ReadFilter = 'all' | 'unread';

export interface NoticeFilters {
  read: ReadFilter;
  search: string;
  audience: string;
}

export const NO_FILTERS: NoticeFilters = { read: 'all', search: '', audience: ALL_AUDIENCES };

/** Unread over every loaded notice, whatever the filters. */
export const unreadCount = (notices: readonly Notice[], read: ReadonlySet<string>) =>
  notices.reduce((n, x) => n + (read.has(x._id) ? 0 : 1), 0);

export function filterNotices(notices: readonly Notice[], f: NoticeFilters, read: ReadonlySet<string>): Notice[] {
  const q = f.search.trim().toLowerCase();
  return notices.filter(
    (n) =>
      (f.read === 'all' || !read.has(n._id)) &&
      (f.audience === ALL_AUDIENCES || n.notificationType === f.audience) &&
      (q === '' || text(n.header).toLowerCase().includes(q) || text(n.message).toLowerCase().includes(q)),
  );
}

// ---- the attachment ----------------------------------------------------------------------------

/** A PDF, a picture, or a Word, Excel or PowerPoint file, of at most 10 MB: checked before upload. */
export const ATTACHMENT_POLICY: UploadPolicy = {
  kinds: [
    FILE_KINDS.pdf,
    FILE_KINDS.png,
    FILE_KINDS.jpeg,
    FILE_KINDS.webp,
    FILE_KINDS.gif,
    FILE_KINDS.word,
    FILE_KINDS.excel,
    FILE_KINDS.powerpoint,
  ],
  maxBytes: 10 * MB,
};

// ---- the forms and their bodies ---------------------------------------------------------------

export interface PublishForm {
  audience: Audience;
  targetClass: string;
  header: string;
  message: string;
  file: File | null;
}

export const emptyPublishForm = (head: boolean): PublishForm => ({
  audience: head ? 'school-to-both' : CLASS_BROADCAST,
  targetClass: '',
  header: '',
  message: '',
  file: null,
});

/** After publishing the text, class and file are emptied; the audience stays. */
export const formAfterPublish = (f: PublishForm): PublishForm => ({
  ...f,
  targetClass: '',
  header: '',
  message: '',
  file: null,
});

/** Both texts filled (after trimming): until then publishing does nothing. */
export const publishReady = (f: Pick<PublishForm, 'header' | 'message'>) =>
  f.header.trim() !== '' && f.message.trim() !== '';

export interface NoticeBody {
  header: string;
  message: string;
  notificationType: Audience;
  targetClass?: string;
  file?: string;
}

export type Checked<T> = { ok: true; value: T } | { ok: false; message: string };

/** The publish body without its file, or what is wrong with the form. */
export function publishBody(f: PublishForm): Checked<NoticeBody> {
  const body: NoticeBody = { header: f.header.trim(), message: f.message.trim(), notificationType: f.audience };
  if (f.audience === CLASS_BROADCAST) {
    if (!f.targetClass) return { ok: false, message: TEXTS.classRequired };
    body.targetClass = f.targetClass;
  }
  return { ok: true, value: body };
}

export interface ClassChoice {
  id: string;
  label: string;
}

/** The school's classes as the form offers them: "JSS1 A", by `_id` (else `id`). */
export function classChoices(classes: readonly unknown[]): ClassChoice[] {
  const out: ClassChoice[] = [];
  for (const c of classes) {
    if (!isRecord(c)) continue;
    const id = text(c._id) || text(c.id);
    if (id) out.push({ id, label: classLabel(c) || text(c.name) || id });
  }
  return out;
}

// ---- the writes --------------------------------------------------------------------------------

const noticePath = (id: string) => `/notification/${encodeURIComponent(id)}`;

export const writes = {
  publish: (body: NoticeBody): MutationMeta => ({
    feature: 'general',
    operation: 'CREATE',
    method: 'POST',
    path: '/notification',
    payload: { ...body },
  }),
  /** Based on the notice as shown: a colleague's newer change to the other field is kept, not overwritten. */
  edit: (notice: Notice, header: string, message: string): MutationMeta => ({
    feature: 'general',
    operation: 'UPDATE',
    method: 'PUT',
    path: noticePath(notice._id),
    payload: { header: header.trim(), message: message.trim() },
    entityId: notice._id,
    base: baseFromRecord(notice, ['header', 'message'], { labels: { header: 'Headline', message: 'Message' } }),
  }),
  setStatus: (notice: Notice, status: 'active' | 'inactive'): MutationMeta => ({
    feature: 'general',
    operation: 'UPDATE',
    method: 'PATCH',
    path: `${noticePath(notice._id)}?status=${status}`,
    payload: {},
    entityId: notice._id,
    base: baseFromRecord(notice, ['status'], {
      labels: { status: 'On or off' },
      words: { status: { active: 'On', inactive: 'Turned off' } },
    }),
    ...nameSnapshot(notice.header),
  }),
  remove: (notice: Notice): MutationMeta => ({
    feature: 'general',
    operation: 'DELETE',
    method: 'DELETE',
    path: noticePath(notice._id),
    entityId: notice._id,
    ...nameSnapshot(notice.header),
  }),
};

/** The status a turn off or on sets. */
export const nextStatus = (notice: Notice): 'active' | 'inactive' =>
  notice.status === 'active' ? 'inactive' : 'active';

// ---- queued writes in place --------------------------------------------------------------------

export interface ShownNotice {
  notice: Notice;
  /** Its change waits on this computer, or was refused on replay. */
  pending?: PendingState;
  /** Published on this computer only: not on the server yet, nothing to open or manage. */
  local?: boolean;
}

const isNoticeWrite = (w: PendingWrite) => w.path === '/notification' || w.path.startsWith('/notification/');
const idOfPath = (path: string) => decodeURIComponent(path.split('?')[0].split('/').pop() ?? '');
const statusOfPath = (path: string) => new URLSearchParams(path.split('?')[1] ?? '').get('status');

/**
 * The list as the user left it: queued notices first, queued edits and state changes laid over
 * their notices and marked, queued deletions gone.
 */
export function withPending(
  notices: readonly Notice[],
  pending: readonly PendingWrite[],
  classes: readonly ClassChoice[],
): ShownNotice[] {
  const rows = notices.map((notice): ShownNotice => ({ notice }));
  const byId = new Map(rows.map((r) => [r.notice._id, r]));
  const gone = new Set<string>();
  const added: ShownNotice[] = [];
  for (const w of pending.filter(isNoticeWrite)) {
    const body = isRecord(w.payload) ? w.payload : {};
    if (w.operation === 'CREATE') {
      const cls = classes.find((c) => c.id === body.targetClass);
      added.unshift({
        notice: {
          _id: w.localId,
          header: text(body.header),
          message: text(body.message),
          notificationType: text(body.notificationType),
          status: 'active',
          targetClass: cls ? { _id: cls.id, className: cls.label } : body.targetClass,
          fileUrl: text(body.file),
        },
        pending: w.state,
        local: true,
      });
      continue;
    }
    const id = w.entityId ?? idOfPath(w.path);
    const row = byId.get(id);
    if (!row) continue;
    if (w.operation === 'DELETE') {
      // A deletion the server refused brings the notice back, marked, until retried or discarded.
      if (w.state === 'refused') row.pending = 'refused';
      else gone.add(id);
      continue;
    }
    const notice = { ...row.notice };
    if (w.method === 'PUT') {
      const edit = editedBody(
        w,
        notices.find((n) => n._id === id),
      );
      if ('header' in edit) notice.header = text(edit.header);
      if ('message' in edit) notice.message = text(edit.message);
    } else {
      notice.status = statusOfPath(w.path) ?? notice.status;
    }
    row.notice = notice;
    row.pending = worsePending(row.pending, w.state);
  }
  return [...added, ...rows.filter((r) => !gone.has(r.notice._id))];
}
