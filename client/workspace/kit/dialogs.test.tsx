// The kit's dialog frame and print host, as screens use them.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Modal } from './Modal';
import { PRINT_DELAY_MS, PrintHost, printDocument, printReportCards } from './PrintHost';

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
    act(() => {
      vi.advanceTimersByTime(10);
    });
    expect(print).toHaveBeenCalledTimes(1);
    expect(document.getElementById('print-root')!.textContent).toBe('Receipt 42');

    await act(async () => void window.dispatchEvent(new Event('afterprint')));
    expect(document.getElementById('print-root')).toBeNull();
    expect(document.body.classList.contains('has-print-root')).toBe(false);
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
