// Icons drawn in every row of a long table. Each is one <svg> with one <path> and no work per
// render: a page of rows mounts forty of them at once, and lucide's components (a context read,
// class merging and one element per stroke, each time) cost a tab switch more than the rows' text.
// The drawings are lucide's own (ISC), their strokes joined into a single path.

/** A circle as a path (a full turn in two arcs). */
const ring = (cx: number, cy: number, r: number) =>
  `M${cx + r} ${cy}a${r} ${r} 0 1 1-${2 * r} 0 ${r} ${r} 0 0 1 ${2 * r} 0`;

const PERSON = `M16 21v-2a4 4 0 0 0-4-4H6a4 4 0 0 0-4 4v2${ring(9, 7, 4)}`;

export const ROW_ICONS = {
  eye: `M2.062 12.348a1 1 0 0 1 0-.696 10.75 10.75 0 0 1 19.876 0 1 1 0 0 1 0 .696 10.75 10.75 0 0 1-19.876 0${ring(12, 12, 3)}`,
  pencil:
    'M21.174 6.812a1 1 0 0 0-3.986-3.987L3.842 16.174a2 2 0 0 0-.5.83l-1.321 4.352a.5.5 0 0 0 .623.622l4.353-1.32a2 2 0 0 0 .83-.497zM15 5l4 4',
  keyRound: `M2.586 17.414A2 2 0 0 0 2 18.828V21a1 1 0 0 0 1 1h3a1 1 0 0 0 1-1v-1a1 1 0 0 1 1-1h1a1 1 0 0 0 1-1v-1a1 1 0 0 1 1-1h.172a2 2 0 0 0 1.414-.586l.814-.814a6.5 6.5 0 1 0-4-4z${ring(16.5, 7.5, 0.5)}`,
  userX: `${PERSON}M17 8l5 5M22 8l-5 5`,
  userCheck: `M16 11l2 2 4-4${PERSON}`,
} as const;

export type RowIconName = keyof typeof ROW_ICONS;

/** One of ROW_ICONS, decorative (the button around it carries the name). */
export function RowIcon({ name, className = 'h-4 w-4' }: { name: RowIconName; className?: string }) {
  return (
    <svg
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      className={className}
      aria-hidden="true"
    >
      <path d={ROW_ICONS[name]} />
    </svg>
  );
}
