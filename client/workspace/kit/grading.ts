// The grading scale every screen grades with: the school's own bands when its settings hold them,
// else the standard scale. The results screen grades with it, the settings screen edits it.

/** One band: the lowest total score (`minScore`) that earns `grade`, and its remark. */
export interface GradeBand {
  grade: string;
  minScore: number;
  remark: string;
}

/** The scale in force when the school has none of its own. */
export const STANDARD_SCALE: readonly GradeBand[] = Object.freeze([
  { grade: 'A', minScore: 70, remark: 'Excellent' },
  { grade: 'B', minScore: 60, remark: 'Very Good' },
  { grade: 'C', minScore: 50, remark: 'Good' },
  { grade: 'D', minScore: 45, remark: 'Pass' },
  { grade: 'E', minScore: 40, remark: 'Fair' },
  { grade: 'F', minScore: 0, remark: 'Fail' },
]);

/** The school's bands when its settings hold a non-empty list of them, else the standard scale. */
export function scaleOf(settings: unknown): readonly GradeBand[] {
  const bands = (settings as { gradeBands?: unknown } | null | undefined)?.gradeBands;
  if (!Array.isArray(bands)) return STANDARD_SCALE;
  const usable = bands.filter(
    (b): b is GradeBand =>
      typeof b === 'object' && b !== null && typeof (b as GradeBand).minScore === 'number' && 'grade' in b,
  );
  return usable.length > 0 ? usable : STANDARD_SCALE;
}
