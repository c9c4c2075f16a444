// The register's lines: one row per student with the four status buttons. A class's rows of four
// buttons are most of what the screen draws, so a row is drawn again only when its own mark
// changes, one handler serves every button, and rows out of view are neither laid out nor painted
// until they are scrolled to (they stay in the page, for find and assistive technology). That
// last needs rows that are not table rows, hence a table built of roles.
import { memo, useEffect, useLayoutEffect, useRef, useState, type MouseEvent } from 'react';
import { afterNextPaint } from '../../workspace/kit';
import { STATUS_LABELS, STATUSES, type AttendanceStatus, type Marks, type RegisterLine } from './rules';

const COLUMNS = 'grid grid-cols-[minmax(9rem,2fr)_minmax(7rem,1.2fr)_minmax(18rem,2.2fr)] items-center';
const CELL = 'px-4 py-2';
const MARK = 'rounded-lg border px-2.5 py-1 text-xs font-semibold';
/** The chosen status in its colour; the others plain. */
const MARK_CLASSES: Record<AttendanceStatus | 'off', string> = {
  present: `${MARK} border-emerald-600 bg-emerald-600 text-white`,
  late: `${MARK} border-amber-500 bg-amber-500 text-white`,
  absent: `${MARK} border-rose-600 bg-rose-600 text-white`,
  excused: `${MARK} border-slate-600 bg-slate-600 text-white`,
  off: `${MARK} border-line bg-white text-ink hover:bg-page`,
};

interface RowProps {
  line: RegisterLine;
  mark: AttendanceStatus | undefined;
  disabled: boolean;
}

const RegisterRow = memo(function RegisterRow({ line, mark, disabled }: RowProps) {
  return (
    <div
      role="row"
      className={`${COLUMNS} border-t border-line [contain-intrinsic-size:auto_2.75rem] [content-visibility:auto]`}
      data-student={line.studentId}
    >
      <div role="cell" className={`${CELL} font-medium text-ink-dark`}>
        {line.name}
      </div>
      <div role="cell" className={`${CELL} text-ink-muted`}>
        {line.registrationNumber}
      </div>
      <div role="cell" className={CELL}>
        <div className="flex flex-wrap gap-1.5" role="group" aria-label={`Status of ${line.name}`}>
          {STATUSES.map((s) => (
            <button
              key={s}
              type="button"
              data-mark={s}
              aria-pressed={mark === s}
              disabled={disabled}
              className={mark === s ? MARK_CLASSES[s] : MARK_CLASSES.off}
            >
              {STATUS_LABELS[s]}
            </button>
          ))}
        </div>
      </div>
    </div>
  );
});

export interface RegisterTableProps {
  lines: readonly RegisterLine[];
  marks: Marks;
  /** The statuses can be seen but not set. */
  disabled: boolean;
  onMark: (studentId: string, status: AttendanceStatus) => void;
}

/** More rows than a window can show at once: a row is never less than 2.5rem (40px) high. */
export const firstRows = () => Math.max(1, Math.ceil((typeof window === 'undefined' ? 1080 : window.innerHeight) / 40));

/** Rows enough to reach below the window's lower edge from a table body starting at `top`
 *  (viewport pixels), one more than fill it: a row is never less than 40px high. */
export const rowsBelow = (top: number) => {
  const height = typeof window === 'undefined' ? 1080 : window.innerHeight;
  return Math.max(1, Math.ceil((height - top) / 40) + 1);
};

/** Where the last register drawn had its rows start: the next one guesses its first rows from it. */
let lastTop: number | undefined;

/** Runs `work` once the frame being prepared has been painted and nothing else waits (at most
 *  a fifth of a second later); returns its cancellation. */
function whenPaintedAndIdle(work: () => void): () => void {
  let idle: number | undefined;
  const painted = afterNextPaint(() => {
    idle =
      typeof requestIdleCallback === 'function'
        ? requestIdleCallback(work, { timeout: 200 })
        : (setTimeout(work, 0) as unknown as number);
  });
  return () => {
    painted();
    if (idle === undefined) return;
    if (typeof cancelIdleCallback === 'function') cancelIdleCallback(idle);
    else clearTimeout(idle);
  };
}

export function RegisterTable({ lines, marks, disabled, onMark }: RegisterTableProps) {
  // The rows a window can show come in the first frame; the rest follow a window's worth at a time,
  // each once the frame before is painted and the page is idle, so the register is on screen as
  // soon as a short class would be and no long task holds the page meanwhile.
  // The first render guesses the rows in view from where the last register's rows began (a
  // window's worth the first time); before paint the body's place is measured and rows added if
  // the guess fell short. Rows out of view are most of a first frame's style and layout.
  const [step] = useState(firstRows);
  const [drawn, setDrawn] = useState(() => (lastTop === undefined ? step : rowsBelow(lastTop)));
  const body = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const top = body.current?.getBoundingClientRect().top ?? 0;
    lastTop = top;
    const need = rowsBelow(top);
    setDrawn((n) => Math.max(n, need));
  }, []);
  const whole = drawn >= lines.length;
  useEffect(() => (whole ? undefined : whenPaintedAndIdle(() => setDrawn((n) => n + step))), [whole, drawn, step]);
  const shown = whole ? lines : lines.slice(0, drawn);
  // A press names its student by its row and its status by itself.
  const pressed = (e: MouseEvent<HTMLDivElement>) => {
    const button = (e.target as Element).closest<HTMLButtonElement>('button[data-mark]');
    const studentId = button?.closest<HTMLElement>('[data-student]')?.dataset.student;
    if (!button || button.disabled || !studentId) return;
    onMark(studentId, button.dataset.mark as AttendanceStatus);
  };
  return (
    <div role="table" aria-label="Register" className="min-w-[36rem] text-left text-sm">
      <div role="rowgroup" className="bg-page text-xs uppercase tracking-wide text-ink">
        <div role="row" className={COLUMNS}>
          {['Student', 'Reg. No.', 'Status'].map((h) => (
            <div key={h} role="columnheader" className="px-4 py-3 font-semibold">
              {h}
            </div>
          ))}
        </div>
      </div>
      {/* Presses bubble here from every row's buttons (keyboard presses too). */}
      <div role="rowgroup" ref={body} onClick={pressed}>
        {shown.map((l) => (
          <RegisterRow key={l.studentId} line={l} mark={marks[l.studentId]} disabled={disabled} />
        ))}
      </div>
    </div>
  );
}
