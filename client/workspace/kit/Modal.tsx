import { useId, useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from 'react';
import { createPortal } from 'react-dom';
import { CloseButton } from './CloseButton';
import { useFocusTrap } from './focusTrap';

export interface ModalProps {
  open: boolean;
  title: string;
  onClose: () => void;
  children: ReactNode;
  /** Buttons, set at the right. */
  footer?: ReactNode;
  wide?: boolean;
  /** A write started here is running: Escape, the backdrop and the close button do nothing. */
  busy?: boolean;
}

/**
 * A centred dialog over a dimmed, blurred backdrop: at most 90 % of the window's height, its body
 * scrolling. Focus stays inside while it is open; Escape, the close button and a press on the
 * backdrop close it, unless a write it started is still running (its answer must be seen).
 */
export function Modal({ open, title, onClose, children, footer, wide = false, busy = false }: ModalProps) {
  const panel = useRef<HTMLDivElement>(null);
  const body = useRef<HTMLDivElement>(null);
  const titleId = useId();
  const scrolls = useOverflows(body, open);
  const dismiss = () => {
    if (!busy) onClose();
  };
  useFocusTrap(panel, open, dismiss);
  if (!open) return null;

  return createPortal(
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-ink-dark/40 p-4 backdrop-blur-sm"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) dismiss();
      }}
    >
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-busy={busy || undefined}
        tabIndex={-1}
        className={`flex max-h-[90vh] w-full flex-col rounded-2xl bg-white shadow-xl outline-none ${wide ? 'max-w-4xl' : 'max-w-lg'}`}
      >
        <div className="flex items-center justify-between gap-4 border-b border-line px-6 py-4">
          <h2 id={titleId} className="text-lg font-bold text-ink-dark">
            {title}
          </h2>
          <CloseButton size="large" onClick={dismiss} disabled={busy} />
        </div>
        {/* A body taller than the dialog takes the focus while it scrolls, so the keyboard can scroll it. */}
        <div
          ref={body}
          tabIndex={scrolls ? 0 : undefined}
          className="min-h-0 flex-1 overflow-y-auto px-6 py-5 outline-none focus-visible:ring-2 focus-visible:ring-inset focus-visible:ring-primary/40"
        >
          {children}
        </div>
        {footer && <div className="flex justify-end gap-3 border-t border-line px-6 py-4">{footer}</div>}
      </div>
    </div>,
    document.body,
  );
}

/** Whether the element's content is taller than the element, followed as either changes size. */
function useOverflows(ref: RefObject<HTMLElement | null>, active: boolean): boolean {
  const [overflows, setOverflows] = useState(false);
  const check = () => {
    const el = ref.current;
    if (el) setOverflows(el.scrollHeight > el.clientHeight);
  };
  // Each render may change the content; a picture that loads later changes it without one.
  useLayoutEffect(check);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!active || !el || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setOverflows(el.scrollHeight > el.clientHeight));
    observer.observe(el);
    for (const child of Array.from(el.children)) observer.observe(child);
    return () => observer.disconnect();
  }, [ref, active]);
  return overflows;
}
