// The page-number rule of the list pager, kept apart from the bar so it is tested without a DOM.

/** One entry of the page-number row: a page, or the gap marker (never clickable). */
export type PageSlot = number | '...';

/** How many pages a list of `totalItems` has at `pageSize` a page; never fewer than one. */
export function pageCount(totalItems: number, pageSize: number): number {
  if (!(pageSize > 0)) return 1;
  return Math.max(1, Math.ceil(totalItems / pageSize));
}

/** The 1-based positions shown in "Showing {from} to {to} of {total} entries". */
export function pageRange(currentPage: number, totalItems: number, pageSize: number): { from: number; to: number } {
  if (totalItems <= 0) return { from: 0, to: 0 };
  return { from: (currentPage - 1) * pageSize + 1, to: Math.min(totalItems, currentPage * pageSize) };
}

/** Every page up to five pages; beyond that the first, the last and the current page's neighbours. */
export function pageSlots(currentPage: number, pages: number): PageSlot[] {
  if (pages <= 5) return Array.from({ length: pages }, (_, i) => i + 1);
  if (currentPage <= 3) return [1, 2, 3, 4, '...', pages];
  if (currentPage >= pages - 2) return [1, '...', pages - 3, pages - 2, pages - 1, pages];
  return [1, '...', currentPage - 1, currentPage, currentPage + 1, '...', pages];
}

/** The slice of a whole (filtered) list that a page shows. */
export function pageSlice<T>(items: readonly T[], currentPage: number, pageSize: number): T[] {
  return items.slice((currentPage - 1) * pageSize, currentPage * pageSize);
}
