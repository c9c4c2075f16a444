import { ChevronLeft, ChevronRight, ChevronsLeft, ChevronsRight } from 'lucide-react';
import { useId } from 'react';
import { pageCount, pageRange, pageSlots } from './pagination';

export interface PaginationProps {
  /** From 1. The bar never changes it by itself; it reports the wanted page. */
  currentPage: number;
  totalItems: number;
  pageSize: number;
  onPageChange: (page: number) => void;
  /** Without it no size chooser is shown. A new size is reported first, then page 1. */
  onPageSizeChange?: (size: number) => void;
  pageSizeOptions?: number[];
}

const DEFAULT_SIZES = [10, 25, 50, 100];

const navButton =
  'flex h-8 w-8 items-center justify-center rounded-lg border border-line bg-white text-ink transition-colors ' +
  'hover:bg-page disabled:cursor-not-allowed disabled:opacity-40 disabled:hover:bg-white';

/** The bar under every paged list: counts, an optional size chooser and the page buttons. */
export function Pagination({
  currentPage,
  totalItems,
  pageSize,
  onPageChange,
  onPageSizeChange,
  pageSizeOptions = DEFAULT_SIZES,
}: PaginationProps) {
  const sizeId = useId();
  const pages = pageCount(totalItems, pageSize);
  const { from, to } = pageRange(currentPage, totalItems, pageSize);
  const onFirst = currentPage <= 1;
  const onLast = currentPage >= pages;

  return (
    <nav
      aria-label="Pagination"
      className="flex flex-wrap items-center justify-between gap-3 border-t border-line px-4 py-3 text-sm text-ink"
    >
      <div className="flex items-center gap-4">
        <p aria-live="polite">{`Showing ${from} to ${to} of ${totalItems} entries`}</p>
        {onPageSizeChange && (
          <div className="flex items-center gap-2">
            <label htmlFor={sizeId} className="text-ink-muted">
              Rows:
            </label>
            <select
              id={sizeId}
              value={pageSize}
              className="rounded-lg border border-line bg-white px-2 py-1 text-sm"
              onChange={(e) => {
                onPageSizeChange(Number(e.target.value));
                onPageChange(1);
              }}
            >
              {pageSizeOptions.map((size) => (
                <option key={size} value={size}>
                  {size}
                </option>
              ))}
            </select>
          </div>
        )}
      </div>
      <div className="flex items-center gap-1">
        <button
          type="button"
          className={navButton}
          aria-label="First Page"
          title="First Page"
          disabled={onFirst}
          onClick={() => onPageChange(1)}
        >
          <ChevronsLeft className="h-4 w-4" aria-hidden="true" />
        </button>
        <button
          type="button"
          className={navButton}
          aria-label="Previous Page"
          title="Previous Page"
          disabled={onFirst}
          onClick={() => onPageChange(Math.max(1, currentPage - 1))}
        >
          <ChevronLeft className="h-4 w-4" aria-hidden="true" />
        </button>
        {pageSlots(currentPage, pages).map((slot, i) =>
          slot === '...' ? (
            <span key={`gap-${i}`} className="px-1 text-ink-muted" aria-hidden="true">
              ...
            </span>
          ) : (
            <button
              key={slot}
              type="button"
              aria-label={`Page ${slot}`}
              aria-current={slot === currentPage ? 'page' : undefined}
              className={
                slot === currentPage
                  ? 'h-8 min-w-8 rounded-lg bg-primary px-2 font-semibold text-white'
                  : 'h-8 min-w-8 rounded-lg px-2 text-ink hover:bg-page'
              }
              onClick={() => onPageChange(slot)}
            >
              {slot}
            </button>
          ),
        )}
        <button
          type="button"
          className={navButton}
          aria-label="Next Page"
          title="Next Page"
          disabled={onLast}
          onClick={() => onPageChange(Math.min(pages, currentPage + 1))}
        >
          <ChevronRight className="h-4 w-4" aria-hidden="true" />
        </button>
        <button
          type="button"
          className={navButton}
          aria-label="Last Page"
          title="Last Page"
          disabled={onLast}
          onClick={() => onPageChange(pages)}
        >
          <ChevronsRight className="h-4 w-4" aria-hidden="true" />
        </button>
      </div>
    </nav>
  );
}
