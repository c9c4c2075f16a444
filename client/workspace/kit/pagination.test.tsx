import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

afterEach(cleanup);
import { Pagination } from './Pagination';
import { pageCount, pageRange, pageSlots } from './pagination';

describe('page numbers and counts', () => {
  it.each([
    // total, size, page, pages, from, to, slots
    [0, 10, 1, 1, 0, 0, [1]],
    [57, 10, 1, 6, 1, 10, [1, 2, 3, 4, '...', 6]],
    [57, 10, 4, 6, 31, 40, [1, '...', 3, 4, 5, 6]],
    [57, 10, 6, 6, 51, 57, [1, '...', 3, 4, 5, 6]],
    [100, 10, 5, 10, 41, 50, [1, '...', 4, 5, 6, '...', 10]],
    [100, 10, 3, 10, 21, 30, [1, 2, 3, 4, '...', 10]],
    [50, 10, 2, 5, 11, 20, [1, 2, 3, 4, 5]],
  ])('%i items at %i, page %i', (total, size, page, pages, from, to, slots) => {
    expect(pageCount(total, size)).toBe(pages);
    expect(pageRange(page, total, size)).toEqual({ from, to });
    expect(pageSlots(page, pages)).toEqual(slots);
  });
});

describe('Pagination bar', () => {
  it('with no items shows zero counts and disables all four buttons', () => {
    render(<Pagination currentPage={1} totalItems={0} pageSize={10} onPageChange={() => {}} />);
    expect(screen.getByText('Showing 0 to 0 of 0 entries')).toBeTruthy();
    for (const name of ['First Page', 'Previous Page', 'Next Page', 'Last Page']) {
      expect(screen.getByRole<HTMLButtonElement>('button', { name }).disabled).toBe(true);
    }
    expect(screen.queryByLabelText('Rows:')).toBeNull();
  });

  it('reports the neighbouring pages, and a new size followed by page 1', () => {
    const onPage = vi.fn();
    const onSize = vi.fn();
    render(
      <Pagination currentPage={4} totalItems={57} pageSize={10} onPageChange={onPage} onPageSizeChange={onSize} />,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Previous Page' }));
    fireEvent.click(screen.getByRole('button', { name: 'Next Page' }));
    fireEvent.click(screen.getByRole('button', { name: 'Last Page' }));
    expect(onPage.mock.calls).toEqual([[3], [5], [6]]);
    expect(screen.getByRole('button', { name: 'Page 4' }).getAttribute('aria-current')).toBe('page');

    onPage.mockClear();
    fireEvent.change(screen.getByLabelText('Rows:'), { target: { value: '25' } });
    expect(onSize).toHaveBeenCalledWith(25);
    expect(onPage).toHaveBeenCalledWith(1);
    expect(onSize.mock.invocationCallOrder[0]).toBeLessThan(onPage.mock.invocationCallOrder[0]);
  });
});
