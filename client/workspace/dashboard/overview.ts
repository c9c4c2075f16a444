// The dashboard's figures, read defensively from the stored overview (absent values count as 0).
import type { DashboardOverview } from '../../core/schoolStore';

export interface ClassShare {
  classCode: string;
  totalStudents: number;
  /** Filled share of the bar, 0 to 100. */
  percent: number;
}

const num = (value: unknown) => {
  const n = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(n) ? n : 0;
};

export function summaryOf(overview: DashboardOverview | null | undefined) {
  const s = (overview?.summary ?? {}) as Record<string, unknown>;
  return {
    totalStudents: num(s.totalStudents),
    activeStudents: num(s.activeStudents),
    totalStaffs: num(s.totalStaffs),
    activeStaffs: num(s.activeStaffs),
    totalFeesGenerated: num(s.totalFeesGenerated),
    totalExpenses: num(s.totalExpenses),
  };
}

/** The first six classes in server order, each bar its share of all students (capped at 100 %). */
export function classShares(overview: DashboardOverview | null | undefined): ClassShare[] {
  const list = overview?.analytics?.classDistribution;
  if (!Array.isArray(list)) return [];
  const total = summaryOf(overview).totalStudents || 1;
  return list.slice(0, 6).map((entry) => {
    const e = (entry ?? {}) as { classCode?: unknown; totalStudents?: unknown };
    const count = num(e.totalStudents);
    return {
      classCode: typeof e.classCode === 'string' || typeof e.classCode === 'number' ? String(e.classCode) : '',
      totalStudents: count,
      percent: Math.min(100, (count / total) * 100),
    };
  });
}
