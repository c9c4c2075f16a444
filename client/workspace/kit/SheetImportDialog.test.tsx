// The shared import dialog, with a parser of its own: what is read, left out, previewed, cleared,
// refused and sent, as every import screen relies on.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { columnNames, SheetImportDialog, useSheetImport } from './SheetImportDialog';
import type { WriteResult } from './writes';

afterEach(cleanup);

interface Row {
  name: string;
  ok: boolean;
}

/** The file's "cells" are in its name, comma separated; "garbage" cannot be read; "!" marks a row left out. */
const parse = async (file: File): Promise<Row[]> => {
  await Promise.resolve();
  if (file.name === 'garbage') throw new Error('not a workbook');
  return file.name.split(',').map((cell) => ({ name: cell.replace('!', ''), ok: !cell.startsWith('!') }));
};

function Harness({ send, onClose = () => undefined }: { send: () => Promise<WriteResult>; onClose?: () => void }) {
  const sheet = useSheetImport(parse, 'Invalid spreadsheet format.');
  const kept = sheet.rows.filter((r) => r.ok);
  return (
    <SheetImportDialog
      title="Bulk Import"
      intro={
        <>Columns: {columnNames(['Name', 'Class', 'Phone'], (n) => (n === 'Class' ? ' (e.g. JSS1 A)' : undefined))}.</>
      }
      sheet={sheet}
      fileTestId="file"
      importLabel={`Import ${kept.length} Rows`}
      importDisabled={kept.length === 0}
      onImport={() => void sheet.write.run(send, () => sheet.clear())}
      onClose={onClose}
      leftOut={sheet.rows.filter((r) => !r.ok).map((r) => `${r.name} is left out.`)}
      preview={{
        columns: ['Name'],
        rows: kept,
        cells: (r) => [{ value: r.name, className: 'text-ink-dark' }],
        testId: 'preview',
      }}
    />
  );
}

const choose = async (cells: string) => {
  const input = screen.getByTestId('file');
  await act(async () => {
    fireEvent.change(input, { target: { files: [new File([], cells)] } });
    await Promise.resolve();
  });
};
const dialog = () => screen.getByRole('dialog', { name: 'Bulk Import' });
const previewNames = () =>
  screen.queryByTestId('preview')
    ? within(screen.getByTestId('preview'))
        .getAllByRole('row')
        .slice(1)
        .map((r) => r.textContent)
    : [];

describe('SheetImportDialog', () => {
  it('names the columns, previews the rows to send, lists those left out, and clears', async () => {
    render(<Harness send={() => Promise.resolve({ outcome: 'queued', localId: 'q', notice: '' })} />);
    expect(dialog().querySelector('p')?.textContent).toBe('Columns: Name, Class (e.g. JSS1 A), Phone.');
    expect(within(dialog()).queryByRole('button', { name: 'Clear' })).toBeNull();

    await choose('Ada,!Bola,Chi');
    expect(previewNames()).toEqual(['Ada', 'Chi']);
    expect(within(dialog()).getByRole('list', { name: 'Rows left out of the import' }).textContent).toBe(
      'Bola is left out.',
    );
    expect(within(dialog()).getByRole('button', { name: 'Import 2 Rows' })).toHaveProperty('disabled', false);

    fireEvent.click(within(dialog()).getByRole('button', { name: 'Clear' }));
    expect(previewNames()).toEqual([]);
    expect(within(dialog()).queryByRole('button', { name: /^Import/ })).toBeNull();
  });

  it('a file that cannot be read drops the rows read before and says so; a good one clears the error', async () => {
    render(<Harness send={() => Promise.resolve({ outcome: 'queued', localId: 'q', notice: '' })} />);
    await choose('Ada');
    await choose('garbage');
    expect(within(dialog()).getByRole('alert').textContent).toBe('Invalid spreadsheet format.');
    expect(previewNames()).toEqual([]);
    await choose('Ada');
    expect(within(dialog()).queryByRole('alert')).toBeNull();
    expect(previewNames()).toEqual(['Ada']);
  });

  it('only rows left out: nothing to import', async () => {
    render(<Harness send={() => Promise.resolve({ outcome: 'queued', localId: 'q', notice: '' })} />);
    await choose('!Bola');
    expect(within(dialog()).getByRole('button', { name: 'Import 0 Rows' })).toHaveProperty('disabled', true);
    expect(screen.queryByTestId('preview')).toBeNull();
  });

  it('while the import runs the dialog stays, its buttons wait; a refusal is shown in it with the rows refused', async () => {
    let answer: (r: WriteResult) => void = () => undefined;
    const send = vi.fn(() => new Promise<WriteResult>((resolve) => (answer = resolve)));
    const onClose = vi.fn();
    render(<Harness send={send} onClose={onClose} />);
    await choose('Ada,Chi');
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Import 2 Rows' }));
    expect(send).toHaveBeenCalledTimes(1);
    expect(within(dialog()).getByRole('button', { name: 'Clear' })).toHaveProperty('disabled', true);
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(onClose).not.toHaveBeenCalled();

    await act(async () =>
      answer({ outcome: 'refused', message: 'Bulk import failed.', lines: ['Row 2: taken'], status: 400, error: null }),
    );
    expect(within(dialog()).getByRole('alert').textContent).toBe('Bulk import failed.');
    expect(within(dialog()).getByRole('list', { name: 'Rows refused by the server' }).textContent).toBe('Row 2: taken');
    // The rows stay for a second try.
    expect(previewNames()).toEqual(['Ada', 'Chi']);

    fireEvent.click(within(dialog()).getByRole('button', { name: 'Import 2 Rows' }));
    await act(async () => answer({ outcome: 'queued', localId: 'q', notice: '' }));
    expect(previewNames()).toEqual([]);
  });
});
