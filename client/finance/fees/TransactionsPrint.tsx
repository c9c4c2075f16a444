// Every payment of the filtered list, for paper: the whole list across as many pages as it needs.
import { formatNaira } from '../../workspace/kit';
import { capitalised, type FeeTransaction } from './rules';

export function TransactionsPrint({
  transactions,
  title,
  total,
}: {
  transactions: readonly FeeTransaction[];
  title: string;
  total: number;
}) {
  return (
    <section data-testid="transactions-print" className="text-xs text-[#303972]">
      <h2 className="mb-1 text-base font-bold">{title}</h2>
      <p className="mb-3">
        {transactions.length} payments · successful total {formatNaira(total)}
      </p>
      <table className="w-full border-collapse">
        <thead>
          <tr className="border-b border-[#303972] text-left">
            {['Reference', 'Student Name', 'Section / Term', 'Amount', 'Date', 'Status'].map((h) => (
              <th key={h} className="py-1 pr-2 font-semibold">
                {h}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {transactions.map((t) => (
            <tr key={t._id} className="break-inside-avoid border-b border-line">
              <td className="whitespace-nowrap py-1 pr-2 font-mono">{t.reference}</td>
              <td className="py-1 pr-2">{t.studentName}</td>
              <td className="py-1 pr-2">
                {t.section} • {t.term}
              </td>
              <td className="py-1 pr-2">{formatNaira(t.amount)}</td>
              <td className="whitespace-nowrap py-1 pr-2">{t.date}</td>
              <td className="py-1 pr-2">{capitalised(t.status)}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </section>
  );
}
