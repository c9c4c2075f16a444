// The footer's panel for a change held by a clash: both values of each clashing field and the two
// choices, which act on the queue.
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CLASH_MESSAGE, mutationQueue, type QueuedMutation } from '../../core/mutationQueue';
import { schoolStore } from '../../core/schoolStore';
import { StatusFooter } from './StatusFooter';
import { replayQueue } from './sync';

vi.mock('./sync', () => ({ replayQueue: vi.fn(async () => {}) }));

const held = (localId: string, extra: Partial<QueuedMutation>): QueuedMutation => ({
  localId,
  feature: 'students',
  operation: 'UPDATE',
  method: 'PUT',
  path: '/student/update/s1',
  createdAt: '2026-12-21T08:00:00Z',
  status: 'FAILED',
  errorStatus: 412,
  errorMessage: CLASH_MESSAGE,
  payload: { lastName: 'Okafor', gender: 'male' },
  base: { version: 'v2', fields: { lastName: { value: 'Eze', label: 'Last name' }, gender: { value: 'female' } } },
  clash: { version: 'v2', clashes: [{ field: 'lastName', label: 'Last name', yours: 'Okafor', server: 'Eze' }] },
  ...extra,
});

describe('the clash panel', () => {
  beforeEach(() => {
    schoolStore.setState({ isOfflineMode: false });
    mutationQueue.setState({
      isSyncing: false,
      mutations: [
        held('edit', {}),
        held('status', {
          path: '/student/deactivate/s1?status=inactive',
          payload: undefined,
          base: { version: 'v2', fields: { status: { value: 'graduated' } } },
          clash: {
            version: 'v2',
            clashes: [{ field: 'status', label: 'status', yours: 'inactive', server: 'graduated' }],
          },
        }),
      ],
    });
    vi.mocked(replayQueue).mockClear();
  });
  afterEach(cleanup);

  it('counts held changes as needing attention and shows both values of each clashing field', async () => {
    render(<StatusFooter />);
    expect(screen.getByTestId('queue-summary').textContent).toBe('2 changes need attention');
    fireEvent.click(screen.getByTestId('queue-summary'));
    await screen.findByTestId('queue-panel');
    const [edit] = screen.getAllByTestId('clash-choice');
    const rows = within(edit)
      .getAllByRole('row')
      .map((r) => Array.from(r.children, (c) => c.textContent));
    expect(rows).toEqual([
      ['Field', 'Yours', 'Now on the server'],
      ['Last name', 'Okafor', 'Eze'],
    ]);
    expect(screen.queryByRole('button', { name: 'Try again' })).toBeNull();
  });

  it("a sheet's clash names the row and words each value as its screen does", async () => {
    mutationQueue.setState({
      mutations: [
        held('register', {
          feature: 'attendance',
          path: '/attendance/register',
          clash: {
            version: 'v2',
            clashes: [
              {
                field: 'status',
                label: 'Attendance',
                row: 's9',
                rowName: 'Ada Obi',
                words: { present: 'Present', late: 'Late' },
                yours: 'present',
                server: 'late',
              },
              {
                field: 'status',
                label: 'Attendance',
                row: 's8',
                words: { present: 'Present' },
                yours: 'present',
                server: 'away',
              },
            ],
          },
        }),
      ],
    });
    render(<StatusFooter />);
    fireEvent.click(screen.getByTestId('queue-summary'));
    await screen.findByTestId('queue-panel');
    const rows = within(screen.getByTestId('clash-choice'))
      .getAllByRole('row')
      .slice(1)
      .map((r) => Array.from(r.children, (c) => c.textContent));
    expect(rows).toEqual([
      ['Ada Obi · Attendance', 'Present', 'Late'],
      // A value the words do not cover is shown as it is.
      ['s8 · Attendance', 'Present', 'away'],
    ]);
  });

  it("apply mine sends the entry again; keep the server's drops a change with nothing else of the user's", async () => {
    render(<StatusFooter />);
    fireEvent.click(screen.getByTestId('queue-summary'));
    await screen.findByTestId('queue-panel');
    const [edit, status] = screen.getAllByTestId('clash-choice');
    fireEvent.click(within(status).getByRole('button', { name: "Keep the server's" }));
    expect(mutationQueue.getState().mutations.map((m) => m.localId)).toEqual(['edit']);
    expect(replayQueue).not.toHaveBeenCalled();

    fireEvent.click(within(edit).getByRole('button', { name: 'Apply mine' }));
    expect(mutationQueue.getState().mutations[0]).toMatchObject({ status: 'PENDING', payload: { lastName: 'Okafor' } });
    expect(mutationQueue.getState().mutations[0].clash).toBeUndefined();
    expect(replayQueue).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId('queue-summary').textContent).toBe('Waiting to sync: 1 change');
  });

  it("keep the server's on an edit with other changes of the user's sends those", async () => {
    render(<StatusFooter />);
    fireEvent.click(screen.getByTestId('queue-summary'));
    await screen.findByTestId('queue-panel');
    fireEvent.click(
      within(screen.getAllByTestId('clash-choice')[0]).getByRole('button', { name: "Keep the server's" }),
    );
    expect(mutationQueue.getState().mutations[0]).toMatchObject({
      localId: 'edit',
      status: 'PENDING',
      payload: { lastName: 'Eze', gender: 'male' },
    });
    expect(replayQueue).toHaveBeenCalledTimes(1);
  });
});
