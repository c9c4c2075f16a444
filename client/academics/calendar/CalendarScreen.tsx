// The school calendar: the school's dated events (holidays and breaks, exam days, meetings, school
// events), added, edited and deleted by the school's heads and admin officers. Every day shown is
// the event's calendar day as stored, so no desktop time zone moves an event a day.
import { CalendarDays, Pencil, Plus, Trash2 } from 'lucide-react';
import { useMemo, useReducer } from 'react';
import {
  Button,
  Card,
  describeRequestError,
  EmptyState,
  ErrorBanner,
  LoadingPanel,
  Notice,
  OfflineDataBanner,
  PageFrame,
  PageHeader,
  PendingMark,
  TableHead,
  useMayDo,
  usePendingWrites,
  useWholeList,
  type SentOrQueued,
  iconButtonClass,
} from '../../workspace/kit';
import { DeleteDialog } from './DeleteDialog';
import { EventDialog } from './EventDialog';
import { CALENDAR_LIST, categoryLabel, dateText, pickEvents, TEXTS, withPending, type CalendarEvent } from './rules';

type Dialog = { kind: 'add' } | { kind: 'edit' | 'delete'; event: CalendarEvent } | null;

interface View {
  dialog: Dialog;
  notice: string | null;
}
const reduce = (s: View, change: Partial<View>): View => ({ ...s, ...change });

export function CalendarScreen() {
  const [ui, set] = useReducer(reduce, { dialog: null, notice: null });
  const list = useWholeList(CALENDAR_LIST.url, CALENDAR_LIST.params, pickEvents);
  const may = useMayDo();
  const general = usePendingWrites('general');
  const pending = useMemo(() => general.filter((p) => p.path.startsWith(CALENDAR_LIST.url)), [general]);
  const shown = useMemo(() => withPending(list.items, pending), [list.items, pending]);
  const error = list.error ? describeRequestError(list.error, TEXTS.failedLoad) : null;

  const afterWrite = (sentText: string) => (result: SentOrQueued<unknown>) => {
    set({ dialog: null, notice: result.outcome === 'queued' ? result.notice : sentText });
    // A queued write leaves the list as the server last gave it; the change shows as waiting.
    if (result.outcome === 'sent') void list.reload();
  };

  return (
    <PageFrame>
      <div data-testid="calendar-screen" className="contents">
        <PageHeader
          icon={CalendarDays}
          title={TEXTS.title}
          subtitle={TEXTS.subtitle}
          actions={
            may('calendar.create') && (
              <Button
                tone="primary"
                icon={<Plus className="h-4 w-4" aria-hidden="true" />}
                onClick={() => set({ dialog: { kind: 'add' } })}
              >
                {TEXTS.add}
              </Button>
            )
          }
        />
        <OfflineDataBanner show={list.fromOfflineCache} cachedAt={list.cachedAt} />
        <Notice message={ui.notice} onClose={() => set({ notice: null })} />
        <ErrorBanner message={error} />

        <Card>
          {list.loading && shown.length === 0 ? (
            <LoadingPanel label={TEXTS.loading} />
          ) : shown.length === 0 ? (
            <EmptyState icon={CalendarDays} title={TEXTS.noEvents} description={TEXTS.noEventsHint} />
          ) : (
            <div className="overflow-x-auto">
              <table className="w-full text-left text-sm" data-testid="calendar-table">
                <TableHead columns={['Date', 'Event', 'Type', 'Actions']} />
                <tbody>
                  {shown.map(({ event, pending: state, deleting, added }) => (
                    <tr key={event._id} className={`border-t border-line ${deleting ? 'line-through opacity-60' : ''}`}>
                      <td className="px-4 py-3 whitespace-nowrap">{dateText(event)}</td>
                      <td className="px-4 py-3">
                        <p className="font-medium text-ink-dark">
                          {event.title}
                          {state && (
                            <span className="ml-2 no-underline">
                              <PendingMark state={state} />
                            </span>
                          )}
                        </p>
                        {event.description && <p className="text-xs text-ink-muted">{event.description}</p>}
                      </td>
                      <td className="px-4 py-3">{categoryLabel(event.category)}</td>
                      <td className="px-4 py-3">
                        <div className="flex items-center gap-1">
                          {may('calendar.update') && (
                            <Button
                              className="px-3 py-1 text-xs"
                              icon={<Pencil className="h-3.5 w-3.5" aria-hidden="true" />}
                              disabled={added || deleting}
                              onClick={() => set({ dialog: { kind: 'edit', event } })}
                            >
                              Edit
                            </Button>
                          )}
                          {may('calendar.delete') && (
                            <button
                              type="button"
                              className={iconButtonClass}
                              title="Delete"
                              aria-label={`Delete ${event.title ?? ''}`.trim()}
                              disabled={added || deleting}
                              onClick={() => set({ dialog: { kind: 'delete', event } })}
                            >
                              <Trash2 className="h-4 w-4" aria-hidden="true" />
                            </button>
                          )}
                        </div>
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
          )}
        </Card>

        {(ui.dialog?.kind === 'add' || ui.dialog?.kind === 'edit') && (
          <EventDialog
            event={ui.dialog.kind === 'edit' ? ui.dialog.event : null}
            onClose={() => set({ dialog: null })}
            onSaved={afterWrite(TEXTS.saved)}
          />
        )}
        {ui.dialog?.kind === 'delete' && (
          <DeleteDialog
            event={ui.dialog.event}
            onClose={() => set({ dialog: null })}
            onDeleted={afterWrite(TEXTS.deleted)}
          />
        )}
      </div>
    </PageFrame>
  );
}
