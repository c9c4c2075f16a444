// The register's rules, free of React and the network: today's date, the register drawn up from
// the kept student list, the counts, what a save sends and what it was based on, and the summary
// period.
import type { MutationMeta, WriteBase } from '../../core/mutationQueue';
import { classLabel, formatDateTime, personName, type ClassRecord, type PendingWrite } from '../../workspace/kit';

export type { ClassRecord };

export const STATUSES = ['present', 'late', 'absent', 'excused'] as const;
export type AttendanceStatus = (typeof STATUSES)[number];

export const STATUS_LABELS: Record<AttendanceStatus, string> = {
  present: 'Present',
  late: 'Late',
  absent: 'Absent',
  excused: 'Excused',
};

export interface RegisterLine {
  studentId: string;
  name: string;
  registrationNumber: string;
  status?: AttendanceStatus;
}

export type Marks = Readonly<Record<string, AttendanceStatus>>;

export interface SummaryLine {
  studentId: string;
  name: string;
  registrationNumber: string;
  present: number;
  late: number;
  absent: number;
  excused: number;
  attendanceRate: number | null;
}

export const TEXTS = {
  title: 'Attendance',
  subtitle: 'Take the daily class register and see attendance over time',
  loadingClasses: 'Loading classes…',
  loadingRegister: 'Loading register…',
  loadingSummary: 'Loading summary…',
  failedClasses: 'Could not load classes.',
  failedRegister: 'Could not load the register.',
  failedSummary: 'Could not load the summary.',
  failedSave: 'Could not save attendance.',
  saved: 'Attendance saved.',
  queued: 'Saved on this computer. It will sync when you are back online.',
  noClassesManager: 'No classes yet',
  noClassesManagerHint: 'Create classes first.',
  noClassesTeacher: 'No class assigned',
  noClassesTeacherHint: 'Only class teachers take attendance. Ask your admin officer to assign you a class.',
  selectClass: 'Select a class',
  selectClassHint: 'Choose a class to take or view its register.',
  noStudents: 'No students',
  noStudentsHint: 'There are no active students in this class (or none saved for offline use).',
  taken: 'Register already taken for this day.',
  notTaken: 'Register not taken yet for this day.',
  noSummary: 'No attendance yet',
  noSummaryHint:
    'Summaries appear once registers have been taken (needs to have been viewed online once to work offline).',
} as const;

export const unmarkedText = (n: number) => `Mark every student first (${n} left).`;

/** The kept student list is older than the class's last change: students who joined since are missing. */
export const staleCopyText = (cachedAt: string, classChangedAt: string) =>
  `The student list on this computer was saved ${formatDateTime(cachedAt)}, before this class last changed (${formatDateTime(classChangedAt)}). Students who joined the class since are not on this register.`;

// ---- roles and dates ------------------------------------------------------------------------

const MANAGERS = ['director', 'principal', 'head-master', 'head-mistress', 'admin-officer'];

/** Attendance managers open every class; everyone else only the classes assigned to them. */
export function isAttendanceManager(user: { staffType?: unknown; isUniversalDirector?: unknown } | null | undefined) {
  if (!user) return false;
  if (user.isUniversalDirector === true) return true;
  return typeof user.staffType === 'string' && MANAGERS.includes(user.staffType.toLowerCase());
}

/** The current date in UTC, as YYYY-MM-DD: near midnight the school's day, not the desktop's. */
export const todayUtc = (now: Date = new Date()) => now.toISOString().slice(0, 10);

/** The summary's period at start: from 29 days before now (cut to its UTC date) to today. */
export function defaultPeriod(now: Date = new Date()) {
  return { from: new Date(now.getTime() - 2_505_600_000).toISOString().slice(0, 10), to: todayUtc(now) };
}

/** A date field's new value; an emptied field keeps `fallback`. */
export const dateOrKeep = (value: string, fallback: string) => (/^\d{4}-\d{2}-\d{2}$/.test(value) ? value : fallback);

// ---- classes ----------------------------------------------------------------------------------

/** GET /class answers section groups with `classes`, GET /attendance/my-classes bare classes: both become classes. */
export function pickClasses(body: unknown): ClassRecord[] | undefined {
  const data = (body as { data?: unknown } | null)?.data;
  if (!Array.isArray(data)) return undefined;
  const out: ClassRecord[] = [];
  for (const item of data as unknown[]) {
    if (!item || typeof item !== 'object') continue;
    const inner = (item as { classes?: unknown }).classes;
    if (Array.isArray(inner)) {
      for (const c of inner as unknown[])
        if (c && typeof c === 'object' && typeof (c as ClassRecord)._id === 'string') out.push(c as ClassRecord);
    } else if (typeof (item as ClassRecord)._id === 'string') out.push(item as ClassRecord);
  }
  return out;
}

export { classLabel };

/** A register drawn up from a student list kept before the class last changed: when each was. */
export function staleStudents(keptAt: string | null, cls: ClassRecord | undefined) {
  const changedAt = classChangedAt(cls);
  return keptAt && changedAt && Date.parse(keptAt) < Date.parse(changedAt) ? { keptAt, changedAt } : null;
}

/** When the class last changed, as far as its record says. */
export function classChangedAt(cls: ClassRecord | undefined): string | null {
  for (const v of [cls?.updatedAt, cls?.createdAt]) if (typeof v === 'string' && v !== '') return v;
  return null;
}

// ---- the register -------------------------------------------------------------------------------

const idOf = (v: unknown): string | undefined =>
  typeof v === 'string' ? v : v && typeof v === 'object' ? ((v as { _id?: unknown })._id as string) : undefined;

/** A kept student, in whatever shape the list was saved: with `enrollments`, or one `class` and `status`. */
export interface KeptStudent {
  _id?: unknown;
  firstName?: unknown;
  middleName?: unknown;
  lastName?: unknown;
  registrationNumber?: unknown;
  class?: unknown;
  status?: unknown;
  enrollments?: unknown;
}

function activeIn(student: KeptStudent, classId: string): boolean {
  if (Array.isArray(student.enrollments))
    return student.enrollments.some(
      (e) =>
        !!e &&
        typeof e === 'object' &&
        idOf((e as { class?: unknown }).class) === classId &&
        (e as { status?: unknown }).status === 'active',
    );
  return idOf(student.class) === classId && student.status === 'active';
}

/** The register drawn up offline: every active student of the class in the kept list, in its order, unmarked. */
export function drawRegister(students: readonly KeptStudent[], classId: string): RegisterLine[] {
  const out: RegisterLine[] = [];
  for (const s of students) {
    if (typeof s._id !== 'string' || !activeIn(s, classId)) continue;
    out.push({
      studentId: s._id,
      name: personName(s),
      registrationNumber: typeof s.registrationNumber === 'string' ? s.registrationNumber : '',
    });
  }
  return out;
}

export interface RegisterAnswer {
  class?: { _id?: unknown } | null;
  date?: unknown;
  taken?: unknown;
  students?: unknown;
  version?: unknown;
}

const isStatus = (v: unknown): v is AttendanceStatus => STATUSES.includes(v as AttendanceStatus);

/** The register's lines, when the answer is this class's and day's; else null (another's copy). */
export function linesOf(answer: RegisterAnswer | null | undefined, classId: string, date: string) {
  if (!answer || idOf(answer.class) !== classId || answer.date !== date || !Array.isArray(answer.students)) return null;
  const lines: RegisterLine[] = [];
  for (const raw of answer.students as unknown[]) {
    const l = raw as Partial<RegisterLine> | null;
    if (!l || typeof l.studentId !== 'string') continue;
    const line: RegisterLine = {
      studentId: l.studentId,
      name: typeof l.name === 'string' ? l.name : '',
      registrationNumber: typeof l.registrationNumber === 'string' ? l.registrationNumber : '',
    };
    if (isStatus(l.status)) line.status = l.status;
    lines.push(line);
  }
  return lines;
}

/** The marks the lines carry. */
export const marksOf = (lines: readonly RegisterLine[]): Record<string, AttendanceStatus> =>
  Object.fromEntries(lines.filter((l) => l.status).map((l) => [l.studentId, l.status!]));

export const allPresent = (lines: readonly RegisterLine[]): Record<string, AttendanceStatus> =>
  Object.fromEntries(lines.map((l) => [l.studentId, 'present' as const]));

export function countMarks(lines: readonly RegisterLine[], marks: Marks) {
  const counts = { present: 0, late: 0, absent: 0, excused: 0 };
  for (const l of lines) {
    const m = marks[l.studentId];
    if (m) counts[m]++;
  }
  return counts;
}

export const unmarkedCount = (lines: readonly RegisterLine[], marks: Marks) =>
  lines.filter((l) => !marks[l.studentId]).length;

export const statusLine = (taken: boolean, c: ReturnType<typeof countMarks>) =>
  `${taken ? TEXTS.taken : TEXTS.notTaken} · ${c.present} present · ${c.late} late · ${c.absent} absent · ${c.excused} excused`;

export const REGISTER_PATH = '/attendance/register';
/** A register never taken: what a register drawn up offline is based on. */
export const UNTAKEN_VERSION = '0';

export const registerReadPath = (classId: string, date: string) =>
  `${REGISTER_PATH}?${new URLSearchParams({ classId, date }).toString()}`;

export interface RegisterBody {
  [field: string]: unknown;
  classId: string;
  date: string;
  records: { studentId: string; status: AttendanceStatus }[];
}

/** One record per line, in register order. Throws when a line is unmarked: callers check first. */
export function saveBody(classId: string, date: string, lines: readonly RegisterLine[], marks: Marks): RegisterBody {
  return {
    classId,
    date,
    records: lines.map((l) => {
      const status = marks[l.studentId];
      if (!status) throw new Error(`unmarked student ${l.studentId}`);
      return { studentId: l.studentId, status };
    }),
  };
}

/**
 * What a save was based on: the register's version (a register drawn up offline counts as never
 * taken) and each student's mark as shown when it was loaded. A register a colleague saved meanwhile
 * is then merged student by student: the marks this teacher did not change take the colleague's.
 */
export function registerBase(
  version: string | undefined,
  shown: readonly RegisterLine[],
  classId: string,
  date: string,
): WriteBase {
  const rows: Record<string, Record<string, unknown>> = {};
  const names: Record<string, string> = {};
  for (const l of shown) {
    rows[l.studentId] = { status: l.status ?? '' };
    names[l.studentId] = l.name || l.registrationNumber || l.studentId;
  }
  return {
    version: version || UNTAKEN_VERSION,
    rows: {
      list: 'records',
      key: 'studentId',
      at: 'students',
      labels: { status: 'Attendance' },
      names,
      // A clash shows marks as the register does.
      words: { status: STATUS_LABELS },
      rows,
    },
    readPath: registerReadPath(classId, date),
  };
}

/**
 * A register (its class and day) is one record to the write queue: a later save of it waits behind
 * an earlier one and, once that one goes, is rebased on the marks it sent. The later save was made
 * on the register showing them, so they are no change of its own, and a colleague's newer mark of
 * the same student is kept rather than overwritten with them.
 */
export const saveWrite = (body: RegisterBody, base: WriteBase): MutationMeta => ({
  feature: 'attendance',
  operation: 'RECORD',
  method: 'PUT',
  path: REGISTER_PATH,
  payload: body,
  entityId: `register:${body.classId}:${body.date}`,
  base,
});

/**
 * The marks of this class's and day's register still waiting in the queue, newest last, laid over
 * what is shown: only the marks each write changed from the register it was based on. A write sends
 * every student, and a held or refused one keeps the others as they were then: laid over a fresher
 * read they would undo a later mark (a colleague's, or this teacher's own saved since), and the next
 * save, made from what is shown, would send the old mark for good. For the same reason a held or
 * refused register's mark shows only while the register read (`loaded`) still holds the mark it was
 * based on: a student marked since keeps the newer mark, and the change waits in the footer.
 */
export function queuedMarks(
  pending: readonly PendingWrite[],
  classId: string,
  date: string,
  loaded?: Readonly<Record<string, AttendanceStatus | undefined>>,
) {
  let marks: Record<string, AttendanceStatus> | null = null;
  let state: PendingWrite['state'] | undefined;
  for (const p of pending) {
    const body = p.payload as Partial<RegisterBody> | undefined;
    if (p.path !== REGISTER_PATH || !body || body.classId !== classId || body.date !== date) continue;
    if (!Array.isArray(body.records)) continue;
    marks = { ...(marks ?? {}) };
    const based = p.base?.rows?.rows;
    for (const r of body.records) {
      if (!r || !isStatus(r.status)) continue;
      const from = based?.[r.studentId];
      if (from && from.status === r.status) continue;
      const movedOn = p.state === 'refused' && from && loaded && (loaded[r.studentId] ?? '') !== (from.status ?? '');
      if (!movedOn) marks[r.studentId] = r.status;
    }
    state = state === 'refused' || p.state === 'refused' ? 'refused' : 'waiting';
  }
  return marks ? { marks, state } : null;
}

// ---- the summary --------------------------------------------------------------------------------

export function pickSummary(body: unknown): SummaryLine[] {
  const list = ((body as { data?: unknown } | null)?.data as { students?: unknown } | null)?.students;
  if (!Array.isArray(list)) return [];
  const n = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
  return (list as Partial<SummaryLine>[])
    .filter((l) => l && typeof l.studentId === 'string')
    .map((l) => ({
      studentId: l.studentId!,
      name: typeof l.name === 'string' ? l.name : '',
      registrationNumber: typeof l.registrationNumber === 'string' ? l.registrationNumber : '',
      present: n(l.present),
      late: n(l.late),
      absent: n(l.absent),
      excused: n(l.excused),
      attendanceRate:
        typeof l.attendanceRate === 'number' && Number.isFinite(l.attendanceRate) ? l.attendanceRate : null,
    }));
}

export const rateText = (rate: number | null) => (rate === null ? '—' : `${rate}%`);
