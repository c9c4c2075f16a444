// The whole filtered ledger on paper: every row, across as many pages as it needs.
import { nairaSign } from '../../workspace/kit';
import { decidedBy, personText, sectionName, termName, type Expense } from './rules';

export function LedgerPrint({ expenses, total }: { expenses: readonly Expense[]; total: number }) {
  return (
    <section data-testid="ledger-print" className="text-xs text-[#303972]">
      <h2 className="mb-1 text-base font-bold">School Expenses</h2>
      <p className="mb-3">
        {expenses.length} expense entries · total {nairaSign(total)}
      </p>
      <table className="w-full border-collapse">
        <thead>
          <tr className="border-b border-[#303972] text-left">
            {['Date', 'Expense Details', 'Section / Term', 'Amount', 'Status', 'Approved/Rejected By'].map((h) => (
              <th key={h} className="py-1 pr-2 font-semibold">
                {h}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {expenses.map((e) => (
            <tr key={e.id} className="break-inside-avoid border-b border-line" data-testid="ledger-print-row">
              <td className="py-1 pr-2">{e.date}</td>
              <td className="py-1 pr-2">
                {e.reason}
                <br />
                Req by: {personText(e.createdBy)}
              </td>
              <td className="py-1 pr-2">
                {sectionName(e)} • {termName(e)}
              </td>
              <td className="py-1 pr-2">{nairaSign(e.amountSpent)}</td>
              <td className="py-1 pr-2 capitalize">{e.status}</td>
              <td className="py-1 pr-2">{decidedBy(e)}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </section>
  );
}
