// School expenses: the ledger of spending read whole, its sums over every entry, the record and edit
// forms, and the approval or rejection of a pending expense.
import { CalendarRange, CheckCircle2, Clock, Pencil, Plus, Printer, Receipt, Wallet } from 'lucide-react';
import { useMemo, useReducer, useState } from 'react';
import { schoolStore } from '../../core/schoolStore';
import {
  Button,
  Card,
  describeLoadError,
  ErrorBanner,
  inputClass,
  LoadingPanel,
  nairaSign,
  Notice,
  OfflineDataBanner,
  pageCount,
  PageFrame,
  PageHeader,
  PendingMark,
  pageSlice,
  Pagination,
  periodText,
  printDocument,
  SearchBox,
  StatCard,
  useMayDo,
  usePendingWrites,
  useScreenPrint,
  useWholeList,
  TableHead,
} from '../../workspace/kit';
import { ExpenseDetailsDialog } from './ExpenseDetailsDialog';
import { ExpenseFormDialog, type SectionRecord } from './ExpenseFormDialog';
import { ExpenseStatus } from './ExpenseStatus';
import { LedgerPrint } from './LedgerPrint';
import {
  ALL_SECTIONS,
  decidedBy,
  editFormOf,
  emptyExpenseForm,
  expenseFigures,
  expenseOf,
  EXPENSES_LIST,
  filterExpenses,
  formAfterSave,
  NO_FILTERS,
  personText,
  pickExpenses,
  sectionName,
  SECTIONS_LIST,
  STATUS_FILTERS,
  termName,
  TEXTS,
  type Expense,
  type ExpenseFilters,
  type ExpenseForm,
  withPending,
} from './rules';

type Dialog = { kind: 'new' } | { kind: 'edit'; expense: Expense } | { kind: 'details'; expense: Expense } | null;

interface View {
  filters: ExpenseFilters;
  page: number;
  pageSize: number;
  dialog: Dialog;
  notice: string | null;
}
const reduce = (s: View, change: Partial<View>): View => ({ ...s, ...change });
const initialView: View = { filters: NO_FILTERS, page: 1, pageSize: 10, dialog: null, notice: null };

const pickSections = (body: unknown) => (body as { sections?: SectionRecord[] } | null)?.sections;

export function ExpensesScreen() {
  const [ui, set] = useReducer(reduce, initialView);
  const [newForm, setNewForm] = useState<ExpenseForm>(emptyExpenseForm);
  const [editForm, setEditForm] = useState<ExpenseForm>(emptyExpenseForm);
  const list = useWholeList(EXPENSES_LIST.url, EXPENSES_LIST.params, pickExpenses);
  const sectionsList = useWholeList(SECTIONS_LIST.url, SECTIONS_LIST.params, pickSections);
  const currentSession = schoolStore((s) => s.currentSession);
  const currentTerm = schoolStore((s) => s.currentTerm);
  const may = useMayDo();

  const expenses = useMemo(() => list.items.map(expenseOf), [list.items]);
  const figures = expenseFigures(expenses);
  const pendingWrites = usePendingWrites('expenses');
  // Queued writes in place, marked; the figures and the printed ledger are the server's.
  const shown = useMemo(
    () => withPending(expenses, pendingWrites, sectionsList.items),
    [expenses, pendingWrites, sectionsList.items],
  );
  const pendingOf = useMemo(() => new Map(shown.map((r) => [r.expense.id, r.pending])), [shown]);
  const filtered = useMemo(
    () =>
      filterExpenses(
        shown.map((r) => r.expense),
        ui.filters,
      ),
    [shown, ui.filters],
  );
  const shownPage = Math.min(ui.page, pageCount(filtered.length, ui.pageSize));
  const error = list.error ? describeLoadError(list.error, TEXTS.failedLoad) : null;

  const printLedger = () => {
    const ledger = filterExpenses(expenses, ui.filters);
    printDocument(<LedgerPrint expenses={ledger} total={expenseFigures(ledger).total} />);
  };
  useScreenPrint(printLedger);

  const setFilter = (change: Partial<ExpenseFilters>) => set({ filters: { ...ui.filters, ...change } });
  const afterWrite = (notice: string | null) => {
    set({ dialog: null, notice });
    void list.reload({ silent: true });
  };
  const openEdit = (expense: Expense) => {
    setEditForm(editFormOf(expense));
    set({ dialog: { kind: 'edit', expense } });
  };

  const session = periodText(currentSession);
  const term = periodText(currentTerm);

  return (
    <PageFrame>
      <div data-testid="expenses-screen" className="contents">
        <PageHeader
          icon={Receipt}
          title="School Expenses"
          subtitle="Monitor operational expenditure, maintenance funds, and administrative disbursements."
          actions={
            <>
              <Button icon={<Printer className="h-4 w-4" aria-hidden="true" />} onClick={printLedger}>
                Print Ledger
              </Button>
              {may('expenses.create') && (
                <Button
                  tone="primary"
                  icon={<Plus className="h-4 w-4" aria-hidden="true" />}
                  onClick={() => set({ dialog: { kind: 'new' } })}
                >
                  New Expense
                </Button>
              )}
            </>
          }
        />

        <OfflineDataBanner show={list.fromOfflineCache} cachedAt={list.cachedAt} />
        <Notice message={ui.notice} onClose={() => set({ notice: null })} />
        <ErrorBanner message={error} />

        <div className="grid gap-4 sm:grid-cols-2 xl:grid-cols-4">
          <StatCard
            icon={Wallet}
            label="Total Recorded"
            figure={nairaSign(figures.total)}
            hint={`${figures.entries} expense entries`}
            testId="expenses-total"
          />
          <StatCard
            icon={CheckCircle2}
            label="Approved Outflow"
            figure={nairaSign(figures.approved)}
            hint="Disbursed and accounted for"
            testId="expenses-approved"
          />
          <StatCard
            icon={Clock}
            label="Pending Approvals"
            figure={nairaSign(figures.pending)}
            hint={`${figures.pendingCount} requisition pending`}
            testId="expenses-pending"
          />
          <StatCard
            icon={CalendarRange}
            label="Active Period"
            figure={session || '—'}
            hint={term || 'No active term'}
          />
        </div>

        <Card>
          <div className="flex flex-wrap items-center gap-3 border-b border-line px-4 py-3">
            <SearchBox
              className="min-w-[16rem] flex-1"
              placeholder="Search by expense reason, requester or notes..."
              value={ui.filters.search}
              onChange={(v) => setFilter({ search: v })}
            />
            <div className="flex gap-1" role="group" aria-label="Status">
              {STATUS_FILTERS.map((s) => (
                <Button
                  key={s}
                  className="px-3 py-1.5 capitalize"
                  tone={ui.filters.status === s ? 'primary' : 'plain'}
                  aria-pressed={ui.filters.status === s}
                  onClick={() => setFilter({ status: s })}
                >
                  {s[0].toUpperCase() + s.slice(1)}
                </Button>
              ))}
            </div>
            <select
              className={`${inputClass.replace('w-full ', '')} w-52`}
              aria-label="Section"
              value={ui.filters.section}
              onChange={(e) => setFilter({ section: e.target.value })}
            >
              <option value={ALL_SECTIONS}>All Sections</option>
              {sectionsList.items.map((s) => (
                <option key={s._id} value={s.name ?? ''}>
                  {s.name}
                </option>
              ))}
            </select>
          </div>

          {list.loading && expenses.length === 0 ? (
            <LoadingPanel label="Loading expense records…" />
          ) : (
            <>
              <div className="overflow-x-auto">
                <table className="w-full text-left text-sm" data-testid="expenses-table">
                  <TableHead
                    columns={[
                      'Date',
                      'Expense Details',
                      'Section / Term',
                      'Amount',
                      'Status',
                      'Approved/Rejected By',
                      'Actions',
                    ]}
                  />
                  <tbody>
                    {filtered.length === 0 ? (
                      <tr>
                        <td colSpan={7} className="px-4 py-12 text-center">
                          <p className="font-semibold text-ink-dark">{TEXTS.noRecords}</p>
                          <p className="text-sm text-ink-muted">{TEXTS.noRecordsHint}</p>
                        </td>
                      </tr>
                    ) : (
                      pageSlice(filtered, shownPage, ui.pageSize).map((e) => {
                        // A new expense still on this computer has no record on the server to open yet.
                        const local = expenses.every((x) => x.id !== e.id);
                        return (
                          <tr
                            key={e.id}
                            className={`border-t border-line ${local ? '' : 'cursor-pointer hover:bg-page/60'}`}
                            onClick={() => !local && set({ dialog: { kind: 'details', expense: e } })}
                          >
                            <td className="px-4 py-3 whitespace-nowrap">{e.date}</td>
                            <td className="px-4 py-3">
                              <p className="font-medium text-ink-dark">{e.reason}</p>
                              <p className="text-xs text-ink-muted">Req by: {personText(e.createdBy)}</p>
                            </td>
                            <td className="px-4 py-3">
                              {sectionName(e)}
                              <br />
                              <span className="text-xs text-ink-muted">{termName(e)}</span>
                            </td>
                            <td className="px-4 py-3 font-semibold">{nairaSign(e.amountSpent)}</td>
                            <td className="px-4 py-3">
                              <div className="flex flex-col items-start gap-1">
                                <ExpenseStatus status={e.status} />
                                <PendingMark state={pendingOf.get(e.id)} />
                              </div>
                            </td>
                            <td className="px-4 py-3">{decidedBy(e)}</td>
                            <td className="px-4 py-3" onClick={(ev) => ev.stopPropagation()}>
                              <div className={`flex items-center gap-1 ${local ? 'invisible' : ''}`}>
                                {may('expenses.update') && (
                                  <button
                                    type="button"
                                    className="rounded-lg p-1.5 text-ink-muted hover:bg-page hover:text-primary"
                                    title="Edit Expense"
                                    aria-label="Edit Expense"
                                    onClick={() => openEdit(e)}
                                  >
                                    <Pencil className="h-4 w-4" aria-hidden="true" />
                                  </button>
                                )}
                                <Button
                                  className="px-3 py-1 text-xs"
                                  onClick={() => set({ dialog: { kind: 'details', expense: e } })}
                                >
                                  Details
                                </Button>
                              </div>
                            </td>
                          </tr>
                        );
                      })
                    )}
                  </tbody>
                </table>
              </div>
              <Pagination
                currentPage={shownPage}
                totalItems={filtered.length}
                pageSize={ui.pageSize}
                onPageChange={(page) => set({ page })}
                onPageSizeChange={(pageSize) => set({ pageSize, page: 1 })}
              />
            </>
          )}
        </Card>

        {ui.dialog?.kind === 'new' && (
          <ExpenseFormDialog
            form={newForm}
            onChange={setNewForm}
            sections={sectionsList.items}
            onClose={() => set({ dialog: null })}
            onSaved={(notice) => {
              setNewForm(formAfterSave);
              afterWrite(notice);
            }}
          />
        )}
        {ui.dialog?.kind === 'edit' && (
          <ExpenseFormDialog
            expense={ui.dialog.expense}
            form={editForm}
            onChange={setEditForm}
            sections={sectionsList.items}
            onClose={() => set({ dialog: null })}
            onSaved={afterWrite}
          />
        )}
        {ui.dialog?.kind === 'details' && (
          <ExpenseDetailsDialog
            expense={ui.dialog.expense}
            mayDecide={may('expenses.approve') && may('expenses.reject')}
            mayEdit={may('expenses.update')}
            onEdit={() => ui.dialog?.kind === 'details' && openEdit(ui.dialog.expense)}
            onClose={() => set({ dialog: null })}
            onDecided={afterWrite}
          />
        )}
      </div>
    </PageFrame>
  );
}
