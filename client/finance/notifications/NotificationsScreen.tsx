// The notification centre: the school's notices read whole, the unread count over all of them, the
// read filter, search and audience filter, the details of a notice with its attachment, and the
// publish, edit, turn off or on and delete of those the staff member may manage.
import { Bell, CheckCheck, Megaphone, Paperclip, Plus, RefreshCw } from 'lucide-react';
import { useEffect, useMemo, useReducer } from 'react';
import { authStore } from '../../core/authStore';
import { schoolStore } from '../../core/schoolStore';
import {
  Button,
  Card,
  describeLoadError,
  EmptyState,
  ErrorBanner,
  filterSelectClass,
  formatDate,
  LoadingPanel,
  Notice as GreenNotice,
  OfflineDataBanner,
  pageCount,
  PageFrame,
  PageHeader,
  pageSlice,
  Pagination,
  PendingMark,
  SearchBox,
  ToneBadge,
  usePendingWrites,
  useWholeList,
} from '../../workspace/kit';
import { EditNoticeDialog } from './EditNoticeDialog';
import { NoticeDetailsDialog } from './NoticeDetailsDialog';
import { PublishDialog } from './PublishDialog';
import { loadReadMarks, saveReadMarks } from './readMarks';
import {
  AUDIENCE_FILTERS,
  badgeOf,
  classChoices,
  filterNotices,
  hasAttachment,
  isSchoolHead,
  mayManage,
  mayPublish,
  NOTICES_LIST,
  pickNotices,
  senderOf,
  targetClassName,
  TEXTS,
  unreadCount,
  withPending,
  type ShownNotice,
} from './rules';
import { initialNoticesState, noticesReducer } from './state';

export function NotificationsScreen() {
  const user = authStore((s) => s.user);
  // Another staff member signed in on this computer has read marks of their own.
  return <NotificationCentre key={user?._id ?? 'anon'} />;
}

function NotificationCentre() {
  const user = authStore((s) => s.user);
  const staffId = user?._id;
  const head = isSchoolHead(user);
  const [ui, dispatch] = useReducer(noticesReducer, undefined, () => initialNoticesState(loadReadMarks(staffId), head));
  useEffect(() => saveReadMarks(staffId, ui.read), [staffId, ui.read]);

  const list = useWholeList(NOTICES_LIST.url, NOTICES_LIST.params, pickNotices);
  const schoolClasses = schoolStore((s) => s.classes);
  const classes = useMemo(() => classChoices(schoolClasses), [schoolClasses]);
  const pendingWrites = usePendingWrites('general');
  const shown = useMemo(() => withPending(list.items, pendingWrites, classes), [list.items, pendingWrites, classes]);
  const read = useMemo(() => new Set(ui.read), [ui.read]);
  const notices = useMemo(() => shown.map((r) => r.notice), [shown]);
  const unread = unreadCount(notices, read);
  const filtered = useMemo(() => {
    const kept = new Set(filterNotices(notices, ui.filters, read).map((n) => n._id));
    return shown.filter((r) => kept.has(r.notice._id));
  }, [shown, notices, ui.filters, read]);
  const page = Math.min(ui.page, pageCount(filtered.length, ui.pageSize));
  const error = list.error ? describeLoadError(list.error, TEXTS.failedLoad) : null;
  const byId = (id: string) => shown.find((r) => r.notice._id === id && !r.local);

  const reload = () => void list.reload({ silent: true });
  const details = ui.dialog?.kind === 'details' ? byId(ui.dialog.id) : undefined;
  const editing = ui.dialog?.kind === 'edit' ? ui.dialog : null;
  const edited = editing ? byId(editing.id) : undefined;

  return (
    <PageFrame>
      <div data-testid="notifications-screen" className="contents">
        <PageHeader
          icon={Bell}
          iconCount={unread}
          title={TEXTS.title}
          badge={unread > 0 ? `${unread} New` : undefined}
          subtitle={TEXTS.subtitle}
          actions={
            <>
              {unread > 0 && (
                <Button
                  icon={<CheckCheck className="h-4 w-4" aria-hidden="true" />}
                  onClick={() => dispatch({ type: 'markRead', ids: notices.map((n) => n._id) })}
                >
                  Mark all read
                </Button>
              )}
              <Button
                title="Refresh"
                aria-label="Refresh"
                icon={<RefreshCw className="h-4 w-4" aria-hidden="true" />}
                onClick={reload}
              />
              {mayPublish(user) && (
                <Button
                  tone="primary"
                  icon={<Plus className="h-4 w-4" aria-hidden="true" />}
                  onClick={() => dispatch({ type: 'publishing' })}
                >
                  New Announcement
                </Button>
              )}
            </>
          }
        />

        <OfflineDataBanner show={list.fromOfflineCache} cachedAt={list.cachedAt} />
        <GreenNotice message={ui.notice} onClose={() => dispatch({ type: 'notice', text: null })} />
        <ErrorBanner message={error} />

        <Card>
          <div className="flex flex-wrap items-center gap-3 border-b border-line px-4 py-3">
            <div className="flex gap-1" role="group" aria-label="Read">
              {(
                [
                  ['all', `All (${notices.length})`],
                  ['unread', `Unread (${unread})`],
                ] as const
              ).map(([value, label]) => (
                <Button
                  key={value}
                  className="px-3 py-1.5"
                  tone={ui.filters.read === value ? 'primary' : 'plain'}
                  aria-pressed={ui.filters.read === value}
                  onClick={() => dispatch({ type: 'filter', change: { read: value } })}
                >
                  {label}
                </Button>
              ))}
            </div>
            <SearchBox
              placeholder="Search notifications..."
              value={ui.filters.search}
              onChange={(search) => dispatch({ type: 'filter', change: { search } })}
            />
            <label className="flex items-center gap-2 text-sm font-medium text-ink">
              Audience:
              <select
                className={filterSelectClass}
                value={ui.filters.audience}
                onChange={(e) => dispatch({ type: 'filter', change: { audience: e.target.value } })}
              >
                {AUDIENCE_FILTERS.map(([value, label]) => (
                  <option key={value} value={value}>
                    {label}
                  </option>
                ))}
              </select>
            </label>
          </div>

          {list.loading && notices.length === 0 ? (
            <LoadingPanel label={TEXTS.loading} />
          ) : filtered.length === 0 ? (
            <EmptyState icon={Megaphone} title={TEXTS.noneTitle} description={TEXTS.noneHint} />
          ) : (
            <>
              <ul className="divide-y divide-line" data-testid="notices-list">
                {pageSlice(filtered, page, ui.pageSize).map((row) => (
                  <NoticeLine
                    key={row.notice._id}
                    row={row}
                    unread={!read.has(row.notice._id)}
                    onOpen={() => dispatch({ type: 'open', id: row.notice._id })}
                  />
                ))}
              </ul>
              <Pagination
                currentPage={page}
                totalItems={filtered.length}
                pageSize={ui.pageSize}
                onPageChange={(p) => dispatch({ type: 'page', page: p })}
                onPageSizeChange={(pageSize) => dispatch({ type: 'pageSize', pageSize })}
              />
            </>
          )}
        </Card>

        {details && (
          <NoticeDetailsDialog
            row={details}
            mayManage={mayManage(user, details.notice)}
            onClose={() => dispatch({ type: 'close' })}
            onEdit={() =>
              dispatch({
                type: 'edit',
                id: details.notice._id,
                header: details.notice.header ?? '',
                message: details.notice.message ?? '',
              })
            }
            onChanged={(notice, close) => {
              dispatch({ type: 'changed', notice, close });
              reload();
            }}
          />
        )}
        {editing && edited && (
          <EditNoticeDialog
            notice={edited.notice}
            header={editing.header}
            message={editing.message}
            onChange={(header, message) => dispatch({ type: 'editText', header, message })}
            onClose={() => dispatch({ type: 'close' })}
            onSaved={(notice) => {
              dispatch({ type: 'edited', notice });
              reload();
            }}
          />
        )}
        {ui.dialog?.kind === 'publish' && (
          <PublishDialog
            form={ui.publish}
            head={head}
            classes={classes}
            onChange={(form) => dispatch({ type: 'publishForm', form })}
            onClose={() => dispatch({ type: 'close' })}
            onPublished={(notice) => {
              dispatch({ type: 'published', notice });
              reload();
            }}
          />
        )}
      </div>
    </PageFrame>
  );
}

function NoticeLine({ row, unread, onOpen }: { row: ShownNotice; unread: boolean; onOpen: () => void }) {
  const n = row.notice;
  const badge = badgeOf(n.notificationType);
  const className = targetClassName(n);
  const body = (
    <>
      <span
        className={`mt-1.5 h-2.5 w-2.5 shrink-0 rounded-full ${unread ? 'bg-primary' : 'bg-line'}`}
        aria-label={unread ? 'Unread' : undefined}
        role={unread ? 'img' : undefined}
      />
      <span className="flex min-w-0 flex-1 flex-col gap-1">
        <span className="flex flex-wrap items-center gap-2">
          <span className={`text-ink-dark ${unread ? 'font-bold' : 'font-medium'}`}>{n.header}</span>
          <ToneBadge tone={badge.tone}>{badge.label}</ToneBadge>
          {n.status === 'inactive' && <ToneBadge tone="grey">Turned off</ToneBadge>}
          <PendingMark state={row.pending} />
          <span className="ml-auto whitespace-nowrap text-xs text-ink-muted">{formatDate(n.createdAt)}</span>
        </span>
        <span className="line-clamp-2 whitespace-pre-line break-words text-sm text-ink">{n.message}</span>
        <span className="flex flex-wrap items-center gap-x-2 text-xs text-ink-muted">
          <span>{`From: ${senderOf(n)}`}</span>
          {className && <span>{`• Class: ${className}`}</span>}
          {hasAttachment(n) && (
            <span className="inline-flex items-center gap-1 text-primary">
              <Paperclip className="h-3 w-3" aria-hidden="true" />
              Attachment included
            </span>
          )}
        </span>
      </span>
    </>
  );
  return (
    <li data-notice={n._id}>
      {row.local ? (
        <div className="flex gap-3 px-4 py-3 opacity-80">{body}</div>
      ) : (
        <button
          type="button"
          className="flex w-full gap-3 px-4 py-3 text-left hover:bg-page/60 focus-visible:bg-page/60"
          onClick={onOpen}
        >
          {body}
        </button>
      )}
    </li>
  );
}
