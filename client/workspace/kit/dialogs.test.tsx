// The kit's dialog frame and print host, as screens use them.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Modal } from './Modal';
import { IMAGE_WAIT_LIMIT_MS, PRINT_DELAY_MS, PrintHost, printDocument, printReportCards } from './PrintHost';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function Harness({ onClose }: { onClose: () => void }) {
  const [open, setOpen] = useState(true);
  return (
    <>
      <button type="button">outside</button>
      <Modal
        open={open}
        title="Edit Student Record"
        onClose={() => {
          onClose();
          setOpen(false);
        }}
        footer={<button type="button">Save Changes</button>}
      >
        <input aria-label="First Name" />
      </Modal>
    </>
  );
}

describe('Modal', () => {
  it('is a labelled dialog that keeps Tab inside and closes on Escape', () => {
    const onClose = vi.fn();
    render(<Harness onClose={onClose} />);
    const dialog = screen.getByRole('dialog', { name: 'Edit Student Record' });
    const close = screen.getByRole('button', { name: 'Close' });
    const save = screen.getByRole('button', { name: 'Save Changes' });
    expect(document.activeElement).toBe(close);

    save.focus();
    fireEvent.keyDown(document.activeElement!, { key: 'Tab' });
    expect(document.activeElement).toBe(close);
    fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(save);
    expect(dialog.contains(document.activeElement)).toBe(true);

    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it.each([
    ['taller than the dialog: it takes the focus, so the keyboard can scroll it', 900, '0'],
    ['that fits: no stop of its own', 100, null],
  ])('a body %s', (_, contentHeight, tabIndex) => {
    // jsdom lays nothing out: the body's heights are those the web view would give.
    const heights = vi.spyOn(HTMLElement.prototype, 'scrollHeight', 'get').mockImplementation(function (
      this: HTMLElement,
    ) {
      return this.classList.contains('overflow-y-auto') ? contentHeight : 0;
    });
    const client = vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (
      this: HTMLElement,
    ) {
      return this.classList.contains('overflow-y-auto') ? 400 : 0;
    });
    try {
      render(
        <Modal open title="Receipt" onClose={() => {}}>
          <p>Amount paid</p>
        </Modal>,
      );
      const body = screen.getByText('Amount paid').parentElement!;
      expect(body.getAttribute('tabindex')).toBe(tabIndex);
    } finally {
      heights.mockRestore();
      client.mockRestore();
    }
  });

  it('keeps the focus where the user typed when the parent re-renders with a new close callback', () => {
    function Form() {
      const [open, setOpen] = useState(false);
      const [text, setText] = useState('');
      return (
        <>
          <button type="button" onClick={() => setOpen(true)}>
            Enroll New Student
          </button>
          <Modal open={open} title="New Student" onClose={() => setOpen(false)}>
            <input aria-label="First Name" />
            <input aria-label="Last Name" value={text} onChange={(e) => setText(e.target.value)} />
          </Modal>
        </>
      );
    }
    render(<Form />);
    const opener = screen.getByRole('button', { name: 'Enroll New Student' });
    opener.focus();
    fireEvent.click(opener);
    const last = screen.getByLabelText('Last Name');
    last.focus();
    fireEvent.change(last, { target: { value: 'Obi' } });
    expect(document.activeElement).toBe(last);
    // Closing gives the focus back to the button that opened the dialog.
    fireEvent.keyDown(last, { key: 'Escape' });
    expect(document.activeElement).toBe(opener);
  });

  it('closes on a press on the backdrop, not inside the panel', () => {
    const onClose = vi.fn();
    render(<Harness onClose={onClose} />);
    fireEvent.mouseDown(screen.getByLabelText('First Name'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByRole('dialog').parentElement!);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe('PrintHost', () => {
  const result = (name: string) => ({
    resultId: name,
    studentInfo: { name },
    academicInfo: { average: 70, position: 1 },
    classInfo: { totalStudents: 30 },
  });

  it('lays out one page per report card outside #root, opens the dialog once, and clears on afterprint', async () => {
    vi.useFakeTimers();
    const print = vi.spyOn(window, 'print').mockImplementation(() => {});
    render(<PrintHost />);
    act(() => printReportCards([result('Ada Obi'), result('Tunde Bello')], 'Crestwood College'));
    const root = document.getElementById('print-root')!;
    expect(root.parentElement).toBe(document.body);
    expect(root.querySelectorAll('.report-print-page')).toHaveLength(2);
    expect(root.textContent).toContain('Crestwood College');
    expect(document.body.classList.contains('has-print-root')).toBe(true);

    // A job replaced before the dialog opens reschedules it: one dialog, for the newest job.
    act(() => {
      vi.advanceTimersByTime(PRINT_DELAY_MS - 10);
    });
    act(() => printDocument(<p>Receipt 42</p>));
    act(() => {
      vi.advanceTimersByTime(PRINT_DELAY_MS - 10);
    });
    expect(print).not.toHaveBeenCalled();
    await act(async () => {
      vi.advanceTimersByTime(10);
    });
    expect(print).toHaveBeenCalledTimes(1);
    expect(document.getElementById('print-root')!.textContent).toBe('Receipt 42');

    await act(async () => void window.dispatchEvent(new Event('afterprint')));
    expect(document.getElementById('print-root')).toBeNull();
    expect(document.body.classList.contains('has-print-root')).toBe(false);
  });

  const withLogo = (name: string) => ({
    ...result(name),
    schoolInfo: { schoolLogo: `https://cdn.example/${name}.png` },
  });
  const advance = (ms: number) =>
    act(async () => {
      vi.advanceTimersByTime(ms);
    });

  it('opens the dialog only once every logo has loaded or failed', async () => {
    vi.useFakeTimers();
    const print = vi.spyOn(window, 'print').mockImplementation(() => {});
    render(<PrintHost />);
    act(() => printReportCards([withLogo('a'), withLogo('b'), result('no logo')], 'Crestwood College'));
    const logos = document.querySelectorAll('#print-root img');
    expect(logos).toHaveLength(2);
    await advance(PRINT_DELAY_MS + 5_000);
    expect(print).not.toHaveBeenCalled();
    await act(async () => void logos[0].dispatchEvent(new Event('load')));
    expect(print).not.toHaveBeenCalled();
    // A logo that fails does not hold the cards back: they print without it.
    await act(async () => void logos[1].dispatchEvent(new Event('error')));
    expect(print).toHaveBeenCalledTimes(1);
    await act(async () => void window.dispatchEvent(new Event('afterprint')));
  });

  it('prints after the wait limit when a logo never answers, and not for a job replaced meanwhile', async () => {
    vi.useFakeTimers();
    const print = vi.spyOn(window, 'print').mockImplementation(() => {});
    render(<PrintHost />);
    act(() => printReportCards([withLogo('slow')], 'Crestwood College'));
    await advance(PRINT_DELAY_MS + 1_000);
    act(() => printReportCards([withLogo('never')], 'Crestwood College'));
    await advance(PRINT_DELAY_MS + IMAGE_WAIT_LIMIT_MS - 10);
    expect(print).not.toHaveBeenCalled();
    await advance(10);
    expect(print).toHaveBeenCalledTimes(1);
    expect(document.querySelector('#print-root img')!.getAttribute('src')).toContain('never');
    await advance(IMAGE_WAIT_LIMIT_MS);
    expect(print).toHaveBeenCalledTimes(1);
    await act(async () => void window.dispatchEvent(new Event('afterprint')));
  });

  it('does nothing without a host', () => {
    vi.useFakeTimers();
    const print = vi.spyOn(window, 'print').mockImplementation(() => {});
    printReportCards([result('Ada')], 'S');
    act(() => {
      vi.advanceTimersByTime(PRINT_DELAY_MS * 2);
    });
    expect(print).not.toHaveBeenCalled();
    render(<PrintHost />);
    expect(document.getElementById('print-root')).toBeNull();
  });
});
