// The timetable's rules, free of React and the network: the school days, which classes belong to
// a section, the week an answer holds (only when it is the chosen class's, session's and term's),
// the checks of a new period, the day columns, and what a save sends and was based on.
import type { MutationMeta, WriteBase } from '../../core/mutationQueue';
import { classLabel, type ClassRecord, type PendingWrite } from '../../workspace/kit';

export type { ClassRecord };

export const SCHOOL_DAYS = ['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday'] as const;
export type SchoolDay = (typeof SCHOOL_DAYS)[number];

export interface SubjectRef {
  _id?: string;
  subjectName: string;
  [field: string]: unknown;
}

/** One period. Periods from the server hold all their fields and are sent back as they came. */
export interface TimeSlot {
  _id?: string;
  dayOfWeek: SchoolDay;
  startTime: string;
  endTime: string;
  subject: SubjectRef;
  [field: string]: unknown;
}

export interface SectionRecord {
  _id: string;
  name?: string;
}

export interface SubjectRecord {
  _id: string;
  subjectName?: string;
}

/** The four choices a week belongs to. */
export interface WeekChoice {
  sectionId: string;
  classId: string;
  sessionId: string;
  termId: string;
}

export const TEXTS = {
  title: 'Class Timetable & Daily Schedule',
  subtitle: 'Weekly class routines and period breakdown',
  section: 'Section:',
  classArm: 'Class Arm:',
  session: 'Session:',
  term: 'Term:',
  refresh: 'Refresh timetable',
  loading: 'Loading timetable…',
  failedLoad: 'Failed to load timetable.',
  failedSave: 'Could not save timetable.',
  addSlot: 'Add Period Slot',
  save: 'Save Timetable',
  saved: 'Saved!',
  print: 'Print Schedule',
  removeSlot: 'Remove slot',
  day: 'Day of Week *',
  subject: 'Subject *',
  selectSubject: 'Select subject',
  startTime: 'Start Time',
  endTime: 'End Time',
  addToGrid: 'Add to Grid',
  queued: 'Saved on this computer. The timetable will be sent when you are back online.',
  chooseClass: 'Choose a section and a class arm',
  chooseClassHint: 'The week of the class arm chosen, for the session and term chosen, shows here.',
  notSavedOffline:
    "This class's timetable for this term was not saved on this computer. Connect to the school server to open it.",
  needsSubject: 'Choose a subject for the period.',
  needsTimes: 'Enter a start time and an end time as HH:MM.',
  endsBeforeStart: 'The period must end after it starts: choose an End Time later than the Start Time.',
} as const;

export const periodCountText = (n: number) => `${n} Periods`;
export const noPeriodsText = (day: string) => `No periods allocated for ${day}`;
export const slotTimesText = (s: Pick<TimeSlot, 'startTime' | 'endTime'>) => `${s.startTime} - ${s.endTime}`;
export const overlapText = (day: string, other: TimeSlot) =>
  `This period overlaps ${other.subject.subjectName} (${slotTimesText(other)}) on ${day}. Periods of a day cannot overlap.`;

// ---- choices ----------------------------------------------------------------------------------

const idOf = (v: unknown): string | undefined =>
  typeof v === 'string' ? v : v && typeof v === 'object' ? ((v as { _id?: unknown })._id as string) : undefined;

/** The classes of a section: those whose `section` is a record with that `_id`; every class with no section chosen. */
export function classesOfSection(classes: readonly ClassRecord[], sectionId: string): ClassRecord[] {
  if (!sectionId) return [...classes];
  return classes.filter((c) => {
    const s = c.section;
    return !!s && typeof s === 'object' && (s as { _id?: unknown })._id === sectionId;
  });
}

/** The chosen class, or the section's first when the chosen one is not among its classes. */
export function classInSection(classes: readonly ClassRecord[], sectionId: string, classId: string): string {
  const own = classesOfSection(classes, sectionId);
  return own.some((c) => c._id === classId) ? classId : (own[0]?._id ?? '');
}

export const pickSections = (body: unknown): SectionRecord[] | undefined => pickNamed(body, 'sections');

export function pickSubjects(body: unknown): SubjectRecord[] | undefined {
  const data = (body as { data?: unknown } | null)?.data;
  const list = Array.isArray(data) ? data : (data as { data?: unknown } | undefined)?.data;
  if (!Array.isArray(list)) return undefined;
  return (list as unknown[]).filter(
    (s): s is SubjectRecord => !!s && typeof s === 'object' && typeof (s as SubjectRecord)._id === 'string',
  );
}

function pickNamed<T extends { _id: string }>(body: unknown, field: string): T[] | undefined {
  if (!body || typeof body !== 'object') return undefined;
  const b = body as Record<string, unknown>;
  const data = b.data as Record<string, unknown> | unknown[] | undefined;
  const list = [b[field], Array.isArray(data) ? data : data?.[field]].find(Array.isArray) as unknown[] | undefined;
  return list?.filter((r): r is T => !!r && typeof r === 'object' && typeof (r as T)._id === 'string');
}

/** The identity of a week; null until all four are chosen. */
export function weekKey(c: WeekChoice): string | null {
  if (!c.sectionId || !c.classId || !c.sessionId || !c.termId) return null;
  return [c.sessionId, c.termId, c.classId, c.sectionId].join('|');
}

export const weekQuery = (c: WeekChoice) => ({
  session: c.sessionId,
  term: c.termId,
  class: c.classId,
  section: c.sectionId,
});

// ---- the week an answer holds ---------------------------------------------------------------------

const isDay = (v: unknown): v is SchoolDay => SCHOOL_DAYS.includes(v as SchoolDay);
const isTime = (v: unknown): v is string => typeof v === 'string' && /^([01]\d|2[0-3]):[0-5]\d$/.test(v);

function slotOf(raw: unknown): TimeSlot | null {
  if (!raw || typeof raw !== 'object') return null;
  const s = raw as Record<string, unknown>;
  if (!isDay(s.dayOfWeek) || typeof s.startTime !== 'string' || typeof s.endTime !== 'string') return null;
  const subject =
    s.subject && typeof s.subject === 'object'
      ? (s.subject as SubjectRef)
      : { subjectName: typeof s.subject === 'string' ? s.subject : '' };
  return { ...s, dayOfWeek: s.dayOfWeek, startTime: s.startTime, endTime: s.endTime, subject };
}

export interface LoadedWeek {
  /** The week's identity as chosen when it was asked for. */
  key: string;
  slots: TimeSlot[];
  /** The week's version as loaded (absent from a server that keeps none). */
  version?: string;
}

/** Thrown for an answer that names another class, session or term than the one asked for. */
export class OtherWeekError extends Error {
  constructor() {
    super('The server answered with the timetable of another class or term.');
    this.name = 'OtherWeekError';
  }
}

/**
 * The week in a GET /timetable/get answer, for the choice asked for: the first timetable's periods
 * (none: an empty week). A timetable that names another class, session or term is never taken
 * for this one.
 */
export function weekOf(body: unknown, choice: WeekChoice): LoadedWeek {
  const key = weekKey(choice);
  if (!key) throw new Error('No week is chosen.');
  const b = (body ?? {}) as { data?: unknown; version?: unknown };
  const list = Array.isArray(b.data) ? (b.data as unknown[]) : [];
  const first = list[0] as Record<string, unknown> | undefined;
  if (!first || typeof first !== 'object')
    return { key, slots: [], ...(typeof b.version === 'string' ? { version: b.version } : {}) };
  for (const [field, id] of [
    ['class', choice.classId],
    ['session', choice.sessionId],
    ['term', choice.termId],
  ] as const) {
    const named = idOf(first[field]);
    if (named !== undefined && named !== id) throw new OtherWeekError();
  }
  const slots = Array.isArray(first.timeSlots)
    ? (first.timeSlots as unknown[]).map(slotOf).filter((s): s is TimeSlot => s !== null)
    : [];
  const version = typeof first.version === 'string' ? first.version : undefined;
  return { key, slots, ...(version ? { version } : {}) };
}

// ---- the grid -----------------------------------------------------------------------------------

/** A day's periods by start time (text order is time order for HH:MM); equal starts keep list order. */
export const daySlots = (slots: readonly TimeSlot[], day: SchoolDay) =>
  slots
    .filter((s) => s.dayOfWeek === day)
    .sort((a, b) => (a.startTime < b.startTime ? -1 : a.startTime > b.startTime ? 1 : 0));

export interface SlotDraft {
  day: SchoolDay;
  startTime: string;
  endTime: string;
  subjectName: string;
}

export const EMPTY_DRAFT: SlotDraft = { day: 'Monday', startTime: '08:00', endTime: '08:45', subjectName: '' };

/** Why a new period cannot join the week, or null. Periods that only touch (08:45 after 08:45) are fine. */
export function draftProblem(draft: SlotDraft, slots: readonly TimeSlot[]): string | null {
  if (!draft.subjectName.trim()) return TEXTS.needsSubject;
  if (!isTime(draft.startTime) || !isTime(draft.endTime)) return TEXTS.needsTimes;
  if (draft.endTime <= draft.startTime) return TEXTS.endsBeforeStart;
  const other = daySlots(slots, draft.day).find((s) => s.startTime < draft.endTime && draft.startTime < s.endTime);
  return other ? overlapText(draft.day, other) : null;
}

/** A period's own identity from the moment it is added, so a week saved twice never holds it twice. */
export function newSlotId(): string {
  const bytes = new Uint8Array(12);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

export const slotFromDraft = (draft: SlotDraft, id = newSlotId()): TimeSlot => ({
  _id: id,
  dayOfWeek: draft.day,
  startTime: draft.startTime,
  endTime: draft.endTime,
  subject: { subjectName: draft.subjectName.trim() },
});

export const slotName = (s: TimeSlot) => `${s.dayOfWeek} ${slotTimesText(s)} ${s.subject.subjectName}`.trim();

// ---- saving ---------------------------------------------------------------------------------------

export const SAVE_PATH = '/timetable/manage';

export interface WeekBody {
  [field: string]: unknown;
  session: string;
  term: string;
  class: string;
  section: string;
  timeSlots: TimeSlot[];
}

export const saveBody = (c: WeekChoice, slots: readonly TimeSlot[]): WeekBody => ({
  session: c.sessionId,
  term: c.termId,
  class: c.classId,
  section: c.sectionId,
  timeSlots: slots.map((s) => ({ ...s })),
});

/**
 * What a save was based on: the week's version and its periods as loaded. The week is sent whole,
 * periods only added and removed, so a colleague's week saved meanwhile is merged period by
 * period: their new periods stay, the ones this user removed go.
 */
export function weekBase(loaded: LoadedWeek): WriteBase | undefined {
  if (!loaded.version) return undefined;
  const rows: Record<string, Record<string, unknown>> = {};
  const names: Record<string, string> = {};
  for (const s of loaded.slots) {
    if (!s._id) continue;
    rows[s._id] = {
      dayOfWeek: s.dayOfWeek,
      startTime: s.startTime,
      endTime: s.endTime,
      // By name: a period added here names its subject only.
      subject: s.subject.subjectName,
    };
    names[s._id] = slotName(s);
  }
  return {
    version: loaded.version,
    rows: {
      list: 'timeSlots',
      key: '_id',
      whole: true,
      fieldsAt: { subject: 'subject.subjectName' },
      labels: { dayOfWeek: 'Day', startTime: 'Start', endTime: 'End', subject: 'Subject' },
      names,
      rows,
    },
  };
}

/** The record a save changes: the week (a class's weeks of other terms are other records). */
export const weekEntity = (body: Pick<WeekBody, 'class' | 'session' | 'term'>) =>
  `${body.class}:${body.session}:${body.term}`;

export const saveWrite = (body: WeekBody, base: WriteBase | undefined): MutationMeta => ({
  feature: 'general',
  operation: 'UPDATE',
  method: 'POST',
  path: SAVE_PATH,
  payload: body,
  entityId: weekEntity(body),
  ...(base ? { base } : {}),
});

/**
 * The week as loaded with this week's saves still waiting in the queue laid over it, oldest first:
 * each adds the periods it added and drops the ones it removed, so a colleague's periods read
 * since stay in view (and in the next save). Each save was made on the week as then shown, the
 * periods its earlier queued saves added included, so what it removed is weighed against those
 * too. A save with no base stands for the whole week; a refused one is left out.
 */
export function queuedWeek(
  pending: readonly PendingWrite[],
  c: WeekChoice,
  loaded: readonly TimeSlot[],
  /** The week was read from this computer's copy: the queued saves may know it better. */
  fromCopy = false,
) {
  let slots = [...loaded];
  let waiting = false;
  // The periods the user's earlier queued saves added (and did not remove again).
  const own = new Set<string>();
  for (const p of pending) {
    const body = p.payload as Partial<WeekBody> | undefined;
    // A refused save changes nothing: it waits in the footer for the user to retry or discard it.
    if (p.state === 'refused' || p.path !== SAVE_PATH || !body || !Array.isArray(body.timeSlots)) continue;
    if (body.class !== c.classId || body.session !== c.sessionId || body.term !== c.termId) continue;
    const sent = body.timeSlots.map(slotOf).filter((s): s is TimeSlot => s !== null);
    const based = p.base?.rows?.rows;
    if (!based) slots = sent;
    else {
      const sentIds = new Set(sent.map((s) => s._id));
      const known = new Set([...Object.keys(based), ...own]);
      const removed = [...known].filter((id) => !sentIds.has(id));
      slots = slots.filter((s) => !s._id || !removed.includes(s._id));
      for (const s of sent) {
        // A period the save kept is shown as the week read has it; but a copy on this computer
        // may be older than the save (merged since with the server's week), which then knows better.
        if (s._id && known.has(s._id) && (!fromCopy || slots.some((x) => x._id === s._id))) continue;
        if (s._id) own.add(s._id);
        if (!slots.some((x) => x._id === s._id)) slots.push(s);
      }
      for (const id of removed) own.delete(id);
    }
    waiting = true;
  }
  return waiting ? { slots, state: 'waiting' as const } : null;
}

export { classLabel };
