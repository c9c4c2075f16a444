// The weekly timetable of one class arm for a session and term: the periods of each school day,
// added and removed on screen and saved as a whole week. The grid on screen is always the chosen
// week's: an answer for an earlier choice is dropped, another week's offline copy is never shown
// as this one's, and nothing is saved onto a week that was not loaded for the choice on screen.
import { CalendarClock, Plus, Printer, RefreshCw, Save, Trash2 } from 'lucide-react';
import { useEffect, useMemo, useReducer } from 'react';
import {
  Button,
  Card,
  EmptyState,
  ErrorBanner,
  Field,
  flattenClassGroups,
  inputClass,
  LoadingPanel,
  Notice,
  OfflineDataBanner,
  PageFrame,
  PageHeader,
  PendingMark,
  PeriodPicker,
  printDocument,
  termLabel,
  useLatestLoad,
  usePendingWrites,
  usePeriodChoice,
  useScreenPrint,
  useSyncRefresh,
  useWholeList,
} from '../../workspace/kit';
import { AddSlotDialog } from './AddSlotDialog';
import { PrintedWeek } from './PrintedWeek';
import {
  classesOfSection,
  classInSection,
  classLabel,
  daySlots,
  draftProblem,
  noPeriodsText,
  periodCountText,
  pickSections,
  pickSubjects,
  queuedWeek,
  SCHOOL_DAYS,
  slotFromDraft,
  slotName,
  slotTimesText,
  TEXTS,
  weekKey,
  type WeekChoice,
} from './rules';
import { initialTimetableState, shownSlots, timetableReducer } from './state';
import { loadWeek, saveWeek, weekLoadError } from './timetable';

/** The same reads as the sync prefetch, so the choices are there offline. */
const SECTIONS_READ = { url: '/section', params: { limit: 100 } } as const;
const CLASSES_READ = { url: '/class', params: { limit: 200 } } as const;
const SAVED_SHOWN_MS = 3000;

export function TimetableScreen() {
  const [state, dispatch] = useReducer(timetableReducer, initialTimetableState);
  const period = usePeriodChoice();
  const sections = useWholeList(SECTIONS_READ.url, SECTIONS_READ.params, pickSections);
  const classes = useWholeList(CLASSES_READ.url, CLASSES_READ.params, flattenClassGroups);

  // Defaults while nothing is picked: the first section, and the section's first class.
  const sectionId = state.sectionId || sections.items[0]?._id || '';
  const sectionClasses = useMemo(() => classesOfSection(classes.items, sectionId), [classes.items, sectionId]);
  const classId = classInSection(classes.items, sectionId, state.classId);
  const chosenClass = sectionClasses.find((c) => c._id === classId);
  const subjects = useWholeList('/subject', sectionId ? { section: sectionId, limit: 200 } : null, pickSubjects);

  const { sessionId, termId } = period.choice;
  const choice: WeekChoice = useMemo(
    () => ({ sectionId, classId, sessionId, termId }),
    [sectionId, classId, sessionId, termId],
  );
  const key = weekKey(choice);
  const week = useLatestLoad(key, (signal) => loadWeek(choice, signal));
  useSyncRefresh(() => void week.reload({ silent: true }), key !== null);

  // Only the answer for the week on screen counts.
  const loaded = key !== null && week.loadedFor === key ? week.data : undefined;
  const pending = usePendingWrites('general');
  const queued = useMemo(
    () => (loaded ? queuedWeek(pending, choice, loaded.slots, loaded.fromOfflineCopy) : null),
    [pending, choice, loaded],
  );
  const slots = shownSlots(state, key, queued?.slots ?? loaded?.slots ?? []);
  const editable = loaded !== undefined && !week.loading;

  useEffect(() => {
    if (!state.savedFor) return;
    const timer = setTimeout(() => dispatch({ type: 'savedShown' }), SAVED_SHOWN_MS);
    return () => clearTimeout(timer);
  }, [state.savedFor]);

  const addSlot = () => {
    if (!key) return;
    const problem = draftProblem(state.draft, slots);
    if (problem) return dispatch({ type: 'draftError', message: problem });
    dispatch({ type: 'add', key, shown: slots, slot: slotFromDraft(state.draft) });
  };

  const save = async () => {
    if (!key || !loaded) return;
    const sent = state.editsFor === key ? state.edits : slots;
    dispatch({ type: 'saving' });
    const result = await saveWeek(choice, slots, loaded);
    if (result.outcome === 'refused') return dispatch({ type: 'refused', key, message: result.message });
    dispatch({ type: 'saved', key, notice: result.outcome === 'queued' ? result.notice : null });
    // The queued week shows in place; a sent one is read again on its new version.
    if (result.outcome === 'sent') await week.reload({ silent: true });
    dispatch({ type: 'settled', key, sent });
  };

  const print = () => {
    if (!chosenClass || !editable) return;
    printDocument(
      <PrintedWeek
        className={classLabel(chosenClass)}
        period={period.term ? termLabel(period.term, period.session) : (period.session?.session ?? '')}
        slots={slots}
      />,
      { landscape: true },
    );
  };
  useScreenPrint(print);

  const loadError = key !== null ? weekLoadError(week.error) : null;
  const saveError = state.saveError?.for === key ? state.saveError.text : null;
  const notice = state.notice?.for === key ? state.notice.text : null;

  return (
    <PageFrame>
      <div data-testid="timetable-screen" className="contents">
        <PageHeader
          icon={CalendarClock}
          title={TEXTS.title}
          subtitle={TEXTS.subtitle}
          actions={
            <div className="flex flex-wrap gap-2">
              <Button
                aria-label={TEXTS.refresh}
                title={TEXTS.refresh}
                disabled={!key}
                icon={<RefreshCw className={`h-4 w-4 ${week.loading ? 'animate-spin' : ''}`} aria-hidden="true" />}
                onClick={() => {
                  dispatch({ type: 'reset' });
                  void week.reload();
                }}
              />
              <Button
                icon={<Printer className="h-4 w-4" aria-hidden="true" />}
                disabled={!editable || !chosenClass}
                onClick={print}
              >
                {TEXTS.print}
              </Button>
              <Button
                icon={<Plus className="h-4 w-4" aria-hidden="true" />}
                disabled={!editable}
                onClick={() => dispatch({ type: 'openAdd' })}
              >
                {TEXTS.addSlot}
              </Button>
              {/* As wide saved as unsaved: "Saved!" must not move the header's buttons for 3 s. */}
              <Button
                tone="primary"
                className="min-w-[11rem]"
                icon={<Save className="h-4 w-4" aria-hidden="true" />}
                busy={state.saving}
                disabled={!editable || !classId}
                onClick={() => void save()}
              >
                {state.savedFor === key && key !== null ? TEXTS.saved : TEXTS.save}
              </Button>
            </div>
          }
        />
        <ErrorBanner message={saveError ?? loadError} />
        <Notice message={notice} />
        <Card className="grid grid-cols-1 gap-4 p-4 md:grid-cols-2 xl:grid-cols-4">
          <Field label={TEXTS.section}>
            <select
              className={inputClass}
              value={sectionId}
              onChange={(e) => dispatch({ type: 'section', sectionId: e.target.value })}
            >
              {sections.items.map((s) => (
                <option key={s._id} value={s._id}>
                  {s.name ?? s._id}
                </option>
              ))}
            </select>
          </Field>
          <Field label={TEXTS.classArm}>
            <select
              className={inputClass}
              value={classId}
              onChange={(e) => dispatch({ type: 'class', classId: e.target.value })}
            >
              {sectionClasses.map((c) => (
                <option key={c._id} value={c._id}>
                  {classLabel(c)}
                </option>
              ))}
            </select>
          </Field>
          <PeriodPicker
            {...period.picker}
            sessionLabel={TEXTS.session}
            termLabel={TEXTS.term}
            className="md:col-span-2"
          />
        </Card>
        {loaded && <OfflineDataBanner show={loaded.fromOfflineCopy} cachedAt={loaded.cachedAt} />}
        {!key ? (
          <Card>
            <EmptyState icon={CalendarClock} title={TEXTS.chooseClass} description={TEXTS.chooseClassHint} />
          </Card>
        ) : !loaded ? (
          // Nothing is shown that is not this week's: the banner above says why it is missing.
          week.loading ? (
            <Card>
              <LoadingPanel label={TEXTS.loading} />
            </Card>
          ) : null
        ) : (
          <div className="grid grid-cols-1 gap-3 lg:grid-cols-5" data-testid="timetable-grid" aria-busy={week.loading}>
            {SCHOOL_DAYS.map((day) => {
              const ofDay = daySlots(slots, day);
              return (
                <section
                  key={day}
                  aria-label={day}
                  className="flex flex-col rounded-2xl border border-line bg-white"
                  data-day={day}
                >
                  <header className="border-b border-line px-4 py-3">
                    <h2 className="font-semibold text-ink-dark">{day}</h2>
                    <p className="text-xs text-ink-muted">{periodCountText(ofDay.length)}</p>
                  </header>
                  <ul className="flex flex-1 flex-col gap-2 p-3">
                    {ofDay.length === 0 ? (
                      <li className="py-6 text-center text-xs text-ink-muted">{noPeriodsText(day)}</li>
                    ) : (
                      ofDay.map((s, i) => (
                        <li
                          key={s._id ?? `${s.startTime}-${i}`}
                          className="flex items-start gap-2 rounded-xl border border-line bg-page/60 px-3 py-2"
                          data-slot={s._id}
                        >
                          <div className="min-w-0 flex-1">
                            {/* Wrapped, not cut: a day column is narrow and a subject is often named at length. */}
                            <p className="break-words text-sm font-semibold leading-snug text-ink-dark">
                              {s.subject.subjectName}
                            </p>
                            <p className="text-xs text-ink-muted">{slotTimesText(s)}</p>
                            {queued && state.editsFor !== key && <PendingMark state={queued.state} />}
                          </div>
                          <button
                            type="button"
                            aria-label={`${TEXTS.removeSlot}: ${slotName(s)}`}
                            title={TEXTS.removeSlot}
                            disabled={!editable}
                            onClick={() => dispatch({ type: 'remove', key, shown: slots, slot: s })}
                            className="rounded-lg p-1 text-ink-muted hover:bg-red-50 hover:text-red-700 disabled:opacity-40"
                          >
                            <Trash2 className="h-4 w-4" aria-hidden="true" />
                          </button>
                        </li>
                      ))
                    )}
                  </ul>
                </section>
              );
            })}
          </div>
        )}
        {state.adding && (
          <AddSlotDialog
            draft={state.draft}
            subjects={subjects.items}
            error={state.draftError}
            onChange={(change) => dispatch({ type: 'draft', change })}
            onAdd={addSlot}
            onClose={() => dispatch({ type: 'closeAdd' })}
          />
        )}
      </div>
    </PageFrame>
  );
}
