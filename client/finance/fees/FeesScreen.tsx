// School fees: every payment the school has collected (read whole), the billing schedules, the
// verification of a Paystack reference and printable receipts. Serves the schoolfees and payments tabs.
import {
  BadgeCheck,
  CalendarClock,
  CheckCircle2,
  CreditCard,
  Eye,
  FileText,
  Plus,
  Receipt as ReceiptIcon,
  ShieldCheck,
  Wallet,
} from 'lucide-react';
import { useMemo, useReducer, useState } from 'react';
import { schoolStore } from '../../core/schoolStore';
import {
  Button,
  Card,
  describeLoadError,
  EmptyState,
  ErrorBanner,
  formatNaira,
  inputClass,
  LoadingPanel,
  Notice,
  OfflineDataBanner,
  pageCount,
  PageFrame,
  PageHeader,
  PendingMark,
  pageSlice,
  Pagination,
  printDocument,
  SearchBox,
  StatCard,
  ToneBadge,
  useMayDo,
  usePendingWrites,
  usePeriodChoice,
  useScreenPrint,
  useWholeList,
  TableHead,
  RefreshButton,
} from '../../workspace/kit';
import { CreateScheduleDialog } from './CreateScheduleDialog';
import { ReceiptDialog } from './ReceiptDialog';
import {
  ALL_STATUSES,
  capitalised,
  emptyScheduleForm,
  feeFigures,
  filterTransactions,
  pendingSchedules,
  periodBadge,
  pickSchedules,
  pickSections,
  pickTransactions,
  scheduleFormAfterSave,
  scheduleOf,
  SCHEDULES_LIST,
  SECTIONS_LIST,
  STATUS_OPTIONS,
  TEXTS,
  transactionOf,
  transactionTone,
  TRANSACTIONS_LIST,
  type FeeSchedule,
  type FeeTransaction,
  type ScheduleForm,
} from './rules';
import { ScheduleDetailsDialog } from './ScheduleDetailsDialog';
import { TransactionsPrint } from './TransactionsPrint';
import { VerifyDialog } from './VerifyDialog';

type Dialog =
  | { kind: 'create' }
  | { kind: 'verify' }
  | { kind: 'details'; schedule: FeeSchedule }
  | { kind: 'receipt'; transaction: FeeTransaction }
  | null;

interface View {
  view: 'transactions' | 'schedules';
  search: string;
  status: string;
  txPage: number;
  txSize: number;
  schedulePage: number;
  scheduleSize: number;
  dialog: Dialog;
  notice: string | null;
}

type Change = Partial<View>;
const initialView: View = {
  view: 'transactions',
  search: '',
  status: ALL_STATUSES,
  txPage: 1,
  txSize: 10,
  schedulePage: 1,
  scheduleSize: 10,
  dialog: null,
  notice: null,
};
const reduce = (state: View, change: Change): View => ({ ...state, ...change });

export function FeesScreen() {
  const [ui, set] = useReducer(reduce, initialView);
  const [form, setForm] = useState<ScheduleForm>(emptyScheduleForm);
  const schedulesList = useWholeList(SCHEDULES_LIST.url, SCHEDULES_LIST.params, pickSchedules);
  const transactionsList = useWholeList(TRANSACTIONS_LIST.url, TRANSACTIONS_LIST.params, pickTransactions);
  const sectionsList = useWholeList(SECTIONS_LIST.url, SECTIONS_LIST.params, pickSections);
  const currentSession = schoolStore((s) => s.currentSession);
  const currentTerm = schoolStore((s) => s.currentTerm);
  const may = useMayDo();

  const schedules = useMemo(() => schedulesList.items.map(scheduleOf), [schedulesList.items]);
  // Schedules created on this computer show first, marked, until the server has them.
  const periods = usePeriodChoice();
  const queued = usePendingWrites('fees');
  const shownSchedules = useMemo(
    () => [
      ...pendingSchedules(queued, { sections: sectionsList.items, sessions: periods.sessions, terms: periods.terms }),
      ...schedules.map((schedule) => ({ schedule, pending: undefined })),
    ],
    [queued, sectionsList.items, periods.sessions, periods.terms, schedules],
  );
  const transactions = useMemo(() => transactionsList.items.map(transactionOf), [transactionsList.items]);
  const figures = feeFigures(transactions, schedules);
  const filtered = useMemo(
    () => filterTransactions(transactions, ui.search, ui.status),
    [transactions, ui.search, ui.status],
  );

  const loading = schedulesList.loading || transactionsList.loading;
  const loadError = transactionsList.error ?? schedulesList.error;
  const error = loadError ? describeLoadError(loadError, TEXTS.failedLoad) : null;
  const offline = schedulesList.fromOfflineCache || transactionsList.fromOfflineCache;
  const cachedAt = transactionsList.cachedAt ?? schedulesList.cachedAt;
  const firstLoad = loading && transactions.length === 0 && schedules.length === 0;

  const reloadAll = () => {
    void schedulesList.reload({ silent: true });
    void transactionsList.reload({ silent: true });
    void sectionsList.reload({ silent: true });
  };

  // The whole filtered list, every row, on as many pages as it needs.
  const printTransactions = () =>
    printDocument(
      <TransactionsPrint
        transactions={filtered}
        title="Payment Transactions"
        total={feeFigures(filtered, []).revenue}
      />,
    );
  useScreenPrint(printTransactions);

  const txShownPage = Math.min(ui.txPage, pageCount(filtered.length, ui.txSize));
  const scheduleShownPage = Math.min(ui.schedulePage, pageCount(shownSchedules.length, ui.scheduleSize));
  const badge = periodBadge(currentSession, currentTerm);

  return (
    <PageFrame>
      <div data-testid="fees-screen" className="contents">
        <PageHeader
          icon={CreditCard}
          title="School Fees & Collections"
          badge={badge ?? undefined}
          subtitle="Paystack collections, billing schedules, and reference verification"
          actions={
            <>
              <Button
                icon={<ShieldCheck className="h-4 w-4" aria-hidden="true" />}
                onClick={() => set({ dialog: { kind: 'verify' } })}
              >
                Verify Payment
              </Button>
              {ui.view === 'schedules' && may('fees.createSchedule') && (
                <Button
                  tone="primary"
                  icon={<Plus className="h-4 w-4" aria-hidden="true" />}
                  onClick={() => set({ dialog: { kind: 'create' } })}
                >
                  Create Fee Schedule
                </Button>
              )}
              <RefreshButton label="Refresh fees data" onClick={reloadAll} spinning={firstLoad} />
            </>
          }
        />

        <OfflineDataBanner show={offline} cachedAt={cachedAt} />
        <Notice message={ui.notice} onClose={() => set({ notice: null })} />
        <ErrorBanner message={error} />

        <div className="grid gap-4 sm:grid-cols-3">
          <StatCard
            icon={Wallet}
            label="Total Revenue Collected"
            figure={formatNaira(figures.revenue)}
            testId="fees-total-revenue"
          />
          <StatCard
            icon={FileText}
            label="Transactions Recorded"
            figure={`${figures.transactions} Payments`}
            testId="fees-transaction-count"
          />
          <StatCard
            icon={CalendarClock}
            label="Active Billing Schedules"
            figure={`${figures.schedules} Section Schedules`}
          />
        </div>

        <div className="flex flex-wrap gap-2" role="group" aria-label="View">
          {(
            [
              ['transactions', `Payment Transactions & Collections (${transactions.length})`],
              ['schedules', `Fee Billing Schedules (${schedules.length})`],
            ] as const
          ).map(([view, label]) => (
            <Button
              key={view}
              tone={ui.view === view ? 'primary' : 'plain'}
              aria-pressed={ui.view === view}
              onClick={() => set({ view })}
            >
              {label}
            </Button>
          ))}
        </div>

        {firstLoad ? (
          <Card>
            <LoadingPanel label="Loading school fees data…" />
          </Card>
        ) : ui.view === 'transactions' ? (
          <Card>
            <div className="flex flex-wrap items-center gap-3 border-b border-line px-4 py-3">
              <SearchBox
                className="min-w-[16rem] flex-1"
                placeholder="Search reference or student..."
                value={ui.search}
                onChange={(v) => set({ search: v })}
              />
              <label className="flex items-center gap-2 text-sm font-medium text-ink">
                Status:
                <select
                  className={`${inputClass.replace('w-full ', '')} w-40`}
                  value={ui.status}
                  onChange={(e) => set({ status: e.target.value })}
                >
                  {STATUS_OPTIONS.map((o) => (
                    <option key={o.value} value={o.value}>
                      {o.label}
                    </option>
                  ))}
                </select>
              </label>
            </div>
            {transactions.length === 0 ? (
              <EmptyState icon={ReceiptIcon} title={TEXTS.noTransactions} />
            ) : (
              <>
                <div className="overflow-x-auto">
                  <table className="w-full text-left text-sm" data-testid="transactions-table">
                    <TableHead
                      columns={['Reference', 'Student Name', 'Section / Term', 'Amount', 'Date', 'Status', 'Receipt']}
                    />
                    <tbody>
                      {pageSlice(filtered, txShownPage, ui.txSize).map((t) => (
                        <tr key={t._id} className="border-t border-line">
                          <td className="px-4 py-3 font-mono text-xs">{t.reference}</td>
                          <td className="px-4 py-3 font-medium text-ink-dark">{t.studentName}</td>
                          <td className="px-4 py-3">
                            {t.section} • {t.term}
                          </td>
                          <td className="px-4 py-3 font-semibold">{formatNaira(t.amount)}</td>
                          <td className="px-4 py-3">{t.date}</td>
                          <td className="px-4 py-3">
                            <ToneBadge
                              tone={transactionTone(t.status)}
                              icon={
                                t.status === 'successful' ? (
                                  <CheckCircle2 className="h-3 w-3" aria-hidden="true" />
                                ) : undefined
                              }
                            >
                              {capitalised(t.status)}
                            </ToneBadge>
                          </td>
                          <td className="px-4 py-3">
                            {t.status === 'successful' && (
                              <Button
                                className="px-3 py-1 text-xs"
                                icon={<BadgeCheck className="h-3.5 w-3.5" aria-hidden="true" />}
                                onClick={() => set({ dialog: { kind: 'receipt', transaction: t } })}
                              >
                                Receipt
                              </Button>
                            )}
                          </td>
                        </tr>
                      ))}
                    </tbody>
                  </table>
                </div>
                <Pagination
                  currentPage={txShownPage}
                  totalItems={filtered.length}
                  pageSize={ui.txSize}
                  onPageChange={(txPage) => set({ txPage })}
                  onPageSizeChange={(txSize) => set({ txSize, txPage: 1 })}
                />
              </>
            )}
          </Card>
        ) : (
          <Card>
            {shownSchedules.length === 0 ? (
              <EmptyState icon={CalendarClock} title={TEXTS.noSchedules} description={TEXTS.noSchedulesHint} />
            ) : (
              <>
                <div className="overflow-x-auto">
                  <table className="w-full text-left text-sm" data-testid="schedules-table">
                    <TableHead
                      columns={[
                        'Section',
                        'Session & Term',
                        'Standard Fee',
                        'Late Penalty',
                        'Due Date',
                        'Status',
                        'Action',
                      ]}
                    />
                    <tbody>
                      {pageSlice(shownSchedules, scheduleShownPage, ui.scheduleSize).map(({ schedule: s, pending }) => (
                        <tr key={s._id} className="border-t border-line">
                          <td className="px-4 py-3 font-medium text-ink-dark">{s.section}</td>
                          <td className="px-4 py-3">
                            {s.session} • {s.term}
                          </td>
                          <td className="px-4 py-3 font-semibold">{formatNaira(s.amount)}</td>
                          <td className="px-4 py-3">{formatNaira(s.lateFees)}</td>
                          <td className="px-4 py-3">{s.closeDate}</td>
                          <td className="px-4 py-3">
                            <div className="flex flex-col items-start gap-1">
                              <ToneBadge tone={s.status === 'active' ? 'green' : 'grey'}>
                                {capitalised(s.status)}
                              </ToneBadge>
                              <PendingMark state={pending} />
                            </div>
                          </td>
                          <td className="px-4 py-3">
                            <Button
                              className="px-3 py-1 text-xs"
                              icon={<Eye className="h-3.5 w-3.5" aria-hidden="true" />}
                              onClick={() => set({ dialog: { kind: 'details', schedule: s } })}
                            >
                              View Details
                            </Button>
                          </td>
                        </tr>
                      ))}
                    </tbody>
                  </table>
                </div>
                <Pagination
                  currentPage={scheduleShownPage}
                  totalItems={shownSchedules.length}
                  pageSize={ui.scheduleSize}
                  onPageChange={(schedulePage) => set({ schedulePage })}
                  onPageSizeChange={(scheduleSize) => set({ scheduleSize, schedulePage: 1 })}
                />
              </>
            )}
          </Card>
        )}

        {ui.dialog?.kind === 'create' && (
          <CreateScheduleDialog
            form={form}
            onChange={setForm}
            sections={sectionsList.items}
            onClose={() => set({ dialog: null })}
            onSaved={(notice) => {
              setForm(scheduleFormAfterSave);
              set({ dialog: null, notice });
              void schedulesList.reload({ silent: true });
            }}
          />
        )}
        {ui.dialog?.kind === 'verify' && (
          <VerifyDialog
            onClose={() => set({ dialog: null })}
            onAnswered={() => void transactionsList.reload({ silent: true })}
          />
        )}
        {ui.dialog?.kind === 'details' && (
          <ScheduleDetailsDialog schedule={ui.dialog.schedule} onClose={() => set({ dialog: null })} />
        )}
        {ui.dialog?.kind === 'receipt' && (
          <ReceiptDialog transaction={ui.dialog.transaction} onClose={() => set({ dialog: null })} />
        )}
      </div>
    </PageFrame>
  );
}
