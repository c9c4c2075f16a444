// Headline figures and coloured status badges, as the money and stock screens show them.
import type { LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';

export type BadgeTone = 'green' | 'amber' | 'red' | 'grey' | 'indigo' | 'blue' | 'purple' | 'teal';

const badgeTones: Record<BadgeTone, string> = {
  green: 'bg-emerald-50 text-emerald-700',
  amber: 'bg-amber-50 text-amber-800',
  red: 'bg-red-50 text-red-800',
  grey: 'bg-page text-ink-muted',
  indigo: 'bg-indigo-50 text-indigo-700',
  blue: 'bg-blue-50 text-blue-700',
  purple: 'bg-purple-50 text-purple-700',
  teal: 'bg-teal-50 text-teal-800',
};

export function ToneBadge({ tone, icon, children }: { tone: BadgeTone; icon?: ReactNode; children: ReactNode }) {
  return (
    <span
      className={`inline-flex items-center gap-1 whitespace-nowrap rounded-full px-2.5 py-0.5 text-xs font-semibold ${badgeTones[tone]}`}
    >
      {icon}
      {children}
    </span>
  );
}

export interface StatCardProps {
  icon: LucideIcon;
  label: string;
  figure: ReactNode;
  hint?: ReactNode;
  testId?: string;
}

/** One headline figure: a label, the figure in large type and a line under it. */
export function StatCard({ icon: Icon, label, figure, hint, testId }: StatCardProps) {
  return (
    <section className="flex items-start gap-3 rounded-2xl border border-line bg-white p-4 shadow-sm">
      <span className="rounded-xl bg-primary/10 p-2.5 text-primary">
        <Icon className="h-5 w-5" aria-hidden="true" />
      </span>
      <div className="min-w-0">
        <p className="text-xs font-semibold uppercase tracking-wide text-ink-muted">{label}</p>
        <p className="truncate text-xl font-bold text-ink-dark" data-testid={testId}>
          {figure}
        </p>
        {hint !== undefined && <p className="text-xs text-ink-muted">{hint}</p>}
      </div>
    </section>
  );
}
