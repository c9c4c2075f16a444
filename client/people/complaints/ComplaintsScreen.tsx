// The complaints desk: tickets to the platform's support or the school's administration, read as
// threads, answered and resolved. The list is read whole; search, status and paging happen here.
import { CheckCircle2, Clock, MessageSquareWarning, Plus, RefreshCw } from 'lucide-react';
import { useMemo, useReducer, useState } from 'react';
import { authStore } from '../../core/authStore';
import {
  Button,
  Card,
  describeLoadError,
  EmptyState,
  ErrorBanner,
  formatDate,
  LoadingPanel,
  NotSavedOfflineBanner,
  Notice,
  OfflineDataBanner,
  pageCount,
  PageFrame,
  PageHeader,
  pageSlice,
  Pagination,
  PendingMark,
  SearchBox,
  showMessage,
  TableHead,
  useMayDo,
  usePendingWrites,
  useWholeList,
  type SentOrQueued,
} from '../../workspace/kit';
import { resolveTicket } from './desk';
import { FileTicketDialog } from './FileTicketDialog';
import { ReplyDialog } from './ReplyDialog';
import {
  categoryOf,
  filterTickets,
  isResolved,
  openCount,
  pickTickets,
  senderName,
  senderRole,
  STATUS_FILTERS,
  TEXTS,
  TICKETS_LIST,
  withPendingWrites,
  type Complaint,
  type ShownComplaint,
} from './rules';
import { deskReducer, initialDeskState } from './state';
import { ThreadDialog } from './ThreadDialog';

const COLUMNS = ['Subject & Description', 'Sender', 'Category', 'Date', 'Status', 'Action'] as const;

const noticeOf = (result: SentOrQueued<unknown>) => (result.outcome === 'queued' ? result.notice : null);
const asTicket = (v: unknown): Complaint | undefined =>
  typeof v === 'object' && v !== null && typeof (v as Complaint)._id === 'string' ? (v as Complaint) : undefined;
const capital = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);

export function ComplaintsScreen() {
  const tickets = useWholeList<Complaint>(TICKETS_LIST.url, TICKETS_LIST.params, pickTickets);
  const [state, dispatch] = useReducer(deskReducer, undefined, initialDeskState);
  const [resolving, setResolving] = useState<string | null>(null);
  const pending = usePendingWrites('general');
  const me = authStore((s) => s.user);
  const { items, error } = tickets;
  const shown = useMemo(
    () =>
      withPendingWrites(error ? [] : items, pending, { resolved: state.resolvedHere, answered: state.answered, me }),
    [items, error, pending, state.resolvedHere, state.answered, me],
  );
  const filtered = useMemo(() => filterTickets(shown, state.search, state.status), [shown, state.search, state.status]);
  const page = Math.min(state.page, pageCount(filtered.length, state.pageSize));
  const rows = pageSlice(filtered, page, state.pageSize);
  const loadError = error ? describeLoadError(error, TEXTS.failedLoad) : null;
  const { dialog } = state;
  const threadId = dialog?.kind === 'thread' ? dialog.id : null;
  const open = threadId === null ? undefined : shown.find((t) => t._id === threadId);

  const may = useMayDo();
  const mayFile = may('complaints.fileToPlatform') || may('complaints.fileToSchool');
  const mayReply = may('complaints.reply');
  const mayResolve = may('complaints.resolve');

  const { reload } = tickets;
  const quietReload = () => void reload({ silent: true });

  const resolve = async (ticket: ShownComplaint) => {
    if (resolving) return;
    setResolving(ticket._id);
    try {
      const result = await resolveTicket(ticket);
      if (result.outcome === 'refused') showMessage(result.message);
      else {
        dispatch({ type: 'resolved', id: ticket._id, notice: noticeOf(result) });
        quietReload();
      }
    } finally {
      setResolving(null);
    }
  };

  return (
    <PageFrame>
      <div data-testid="complaints-screen" className="contents">
        <PageHeader
          icon={MessageSquareWarning}
          title="Complaints & Inquiries Desk"
          badge={`${openCount(shown)} Open Tickets`}
          subtitle="Resolution tracking for staff pastoral issues and administrative requests"
          actions={
            mayFile && (
              <Button
                tone="primary"
                icon={<Plus className="h-4 w-4" aria-hidden="true" />}
                onClick={() => dispatch({ type: 'open', dialog: { kind: 'file' } })}
              >
                File Support Ticket
              </Button>
            )
          }
        />
        <OfflineDataBanner show={tickets.fromOfflineCache && !error} cachedAt={tickets.cachedAt} />
        <NotSavedOfflineBanner show={tickets.notSavedOffline} />
        <Notice message={state.notice} onClose={() => dispatch({ type: 'notice', text: null })} />
        <ErrorBanner message={loadError} />

        <Card>
          <div className="flex flex-wrap items-center gap-3 border-b border-line px-4 py-3">
            <SearchBox
              className="min-w-[14rem] flex-1"
              placeholder="Search subject or complainant..."
              value={state.search}
              onChange={(text) => dispatch({ type: 'search', text })}
            />
            <div className="flex gap-1" role="group" aria-label="Status">
              {STATUS_FILTERS.map((s) => (
                <button
                  key={s}
                  type="button"
                  aria-pressed={state.status === s}
                  className={`rounded-lg px-3 py-1.5 text-sm font-medium ${
                    state.status === s ? 'bg-primary text-white' : 'text-ink hover:bg-page'
                  }`}
                  onClick={() => dispatch({ type: 'status', status: s })}
                >
                  {capital(s)}
                </button>
              ))}
            </div>
            <button
              type="button"
              className="rounded-lg p-1.5 text-ink-muted hover:bg-page hover:text-primary"
              title="Refresh tickets"
              aria-label="Refresh tickets"
              onClick={() => {
                dispatch({ type: 'notice', text: null });
                quietReload();
              }}
            >
              <RefreshCw className="h-5 w-5" aria-hidden="true" />
            </button>
          </div>

          {tickets.loading ? (
            <LoadingPanel label={TEXTS.loading} />
          ) : filtered.length === 0 ? (
            <EmptyState icon={MessageSquareWarning} title={TEXTS.none} />
          ) : (
            <>
              <div className="overflow-x-auto">
                <table className="w-full text-left text-sm" data-testid="complaints-table">
                  <TableHead columns={COLUMNS} />
                  <tbody>
                    {rows.map((t) => (
                      <tr key={t._id} className="border-t border-line align-top" data-testid="complaint-row">
                        <td className="max-w-md px-4 py-3">
                          <p className="flex flex-wrap items-center gap-2 font-semibold text-ink-dark">
                            {t.subject}
                            <PendingMark state={t.pending} reason={t.pendingReason} />
                          </p>
                          <p className="line-clamp-2 text-xs text-ink-muted">{t.message}</p>
                        </td>
                        <td className="px-4 py-3">
                          <p>{senderName(t)}</p>
                          <p className="text-xs text-ink-muted">{senderRole(t)}</p>
                        </td>
                        <td className="whitespace-nowrap px-4 py-3">{categoryOf(t)}</td>
                        <td className="whitespace-nowrap px-4 py-3">{formatDate(t.createdAt)}</td>
                        <td className="px-4 py-3">
                          <StatusBadge ticket={t} />
                        </td>
                        <td className="px-4 py-3">
                          <Button
                            className="whitespace-nowrap"
                            disabled={t.unfiled}
                            onClick={() =>
                              dispatch({ type: 'open', dialog: { kind: 'thread', id: t._id, replying: false } })
                            }
                          >
                            {`Thread (${t.replies?.length ?? 0})`}
                          </Button>
                        </td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              </div>
              <Pagination
                currentPage={page}
                totalItems={filtered.length}
                pageSize={state.pageSize}
                onPageChange={(p) => dispatch({ type: 'page', page: p })}
                onPageSizeChange={(size) => dispatch({ type: 'pageSize', pageSize: size })}
              />
            </>
          )}
        </Card>

        {state.dialog?.kind === 'file' && (
          <FileTicketDialog
            form={state.form}
            onChange={(form) => dispatch({ type: 'form', form })}
            onClose={() => dispatch({ type: 'close' })}
            onFiled={(result) => {
              dispatch({ type: 'filed', notice: noticeOf(result) });
              quietReload();
            }}
          />
        )}
        {open && state.dialog?.kind === 'thread' && !state.dialog.replying && (
          <ThreadDialog
            ticket={open}
            resolving={resolving === open._id}
            onResolve={mayResolve ? () => void resolve(open) : null}
            onReply={mayReply ? () => dispatch({ type: 'replying', on: true }) : null}
            onClose={() => dispatch({ type: 'close' })}
          />
        )}
        {open && state.dialog?.kind === 'thread' && state.dialog.replying && (
          <ReplyDialog
            ticket={open}
            onClose={() => dispatch({ type: 'replying', on: false })}
            onReplied={(result) => {
              const answer = result.outcome === 'sent' ? result.body?.complaint : undefined;
              dispatch({ type: 'replied', notice: noticeOf(result), ticket: asTicket(answer) });
              // The thread shows the reply at once: from the queue while it waits, from the server after.
              quietReload();
            }}
          />
        )}
      </div>
    </PageFrame>
  );
}

function StatusBadge({ ticket }: { ticket: Complaint }) {
  const resolved = isResolved(ticket);
  const Icon = resolved ? CheckCircle2 : Clock;
  return (
    <span
      className={`inline-flex items-center gap-1 rounded-full px-2 py-0.5 text-xs font-semibold ${
        resolved ? 'bg-emerald-50 text-emerald-700' : 'bg-amber-50 text-amber-800'
      }`}
    >
      <Icon className="h-3.5 w-3.5" aria-hidden="true" />
      {ticket.status}
    </span>
  );
}
