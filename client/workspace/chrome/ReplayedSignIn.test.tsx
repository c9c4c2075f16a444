// An admission queued offline and applied by the replay: its answer's sign-in details are offered
// in the footer, worded as the admission was, until the user has seen them.
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { replayedAnswers } from '../../core/mutationQueue';
import { clearSignInDetails, SignInDetailsHost } from '../kit';
import { StatusFooter } from './StatusFooter';

const admission = {
  localId: 'offline-mut-1-abcde',
  feature: 'students',
  operation: 'CREATE',
  path: '/student/create',
  payload: { firstName: 'Chioma', lastName: 'Obi', registrationNumber: 'CHA/2025/0999' },
  displaySnapshot: {
    signIn: { loginLabel: 'Reg. number', fallbackName: 'Chioma Obi', fallbackLogin: 'CHA/2025/0999' },
  },
};

beforeEach(() => {
  replayedAnswers.getState().keepOnlyOwner(null);
  clearSignInDetails();
});
afterEach(() => cleanup());

describe('sign-in details of replayed writes', () => {
  it('the footer offers them, the panel lists them, and "Done" is the end of them', async () => {
    replayedAnswers.getState().keep(admission, { temporaryPassword: 'Kx7pQ2mN9a', emailSent: false });
    render(
      <>
        <StatusFooter />
        <SignInDetailsHost />
      </>,
    );
    fireEvent.click(screen.getByTestId('queue-summary'));
    await screen.findByTestId('queue-panel');
    const panel = screen.getByRole('dialog', { name: 'Changes made offline' });
    const listed = within(panel).getByRole('region', { name: 'Sign-in details from synced changes' });
    expect(within(listed).getByText('Chioma Obi')).toBeTruthy();

    fireEvent.click(within(listed).getByRole('button', { name: 'Show sign-in details' }));
    // The footer's own button offers the same set: it is shown once.
    fireEvent.click(screen.getByTestId('replayed-sign-in'));
    const details = screen.getByRole('dialog', { name: 'New sign-in details' });
    expect(within(details).getByText('Reg. number')).toBeTruthy();
    expect(within(details).getByText('CHA/2025/0999')).toBeTruthy();
    expect(within(details).getByText('Kx7pQ2mN9a')).toBeTruthy();

    fireEvent.click(within(details).getByRole('button', { name: 'Done' }));
    expect(screen.queryByRole('dialog', { name: 'New sign-in details' })).toBeNull();
    expect(screen.queryByTestId('replayed-sign-in')).toBeNull();
    expect(replayedAnswers.getState().answers).toEqual([]);
  });

  it('an import names its accounts from the credentials list', async () => {
    replayedAnswers.getState().keep(
      {
        ...admission,
        path: '/student/bulk-create',
        payload: [],
        displaySnapshot: { signIn: { loginLabel: 'Reg. number' } },
      },
      {
        createdCount: 3,
        credentials: ['Ada', 'Bisi', 'Tunde'].map((name, i) => ({
          name,
          registrationNumber: `R${i}`,
          temporaryPassword: `p${i}`,
        })),
      },
    );
    render(<StatusFooter />);
    expect(screen.getByTestId('replayed-sign-in').textContent).toBe('New sign-in details');
    fireEvent.click(screen.getByTestId('queue-summary'));
    await screen.findByTestId('queue-panel');
    expect(screen.getByText('Ada and 2 others')).toBeTruthy();
  });
});
