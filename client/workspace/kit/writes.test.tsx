// The kit's write path as every form uses it: one send with three outcomes, a form dialog that
// cannot be closed while its write runs, and sign-in details kept until "Done".
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { API_BASE_URL } from '../../core/apiClient';
import {
  installFakeHost,
  removeFakeHost,
  unreachable,
  type FakeAnswer,
  type SentRequest,
} from '../../core/apiClient/fakeHost';
import { authStore } from '../../core/authStore';
import { mutationQueue, type MutationMeta } from '../../core/mutationQueue';
import { nativeFetch } from '../../core/native/http';
import { schoolStore } from '../../core/schoolStore';
import { FormDialog, useFormWrite } from './formDialog';
import { DISCARD_SIGN_IN_DETAILS_TEXT } from './SignInDetailsDialog';
import { SignInDetailsHost } from './SignInDetailsHost';
import { clearSignInDetails, offerSignInDetails, signInStore } from './signInStore';
import { CLASH_HELD_TEXT, QUEUED_WRITE_TEXT, sendWrite } from './writes';

vi.mock('../../core/native/http', () => ({ nativeFetch: vi.fn() }));

let route: (r: SentRequest) => FakeAnswer | Promise<FakeAnswer>;
let sent: SentRequest[];
beforeEach(() => {
  sent = installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, (r) => route(r));
  authStore.setState({ accessToken: 'a', refreshToken: 'r', isAuthenticated: true });
  schoolStore.setState({ isOfflineMode: false });
  mutationQueue.getState().clearQueue();
  clearSignInDetails();
});
afterEach(() => {
  cleanup();
  removeFakeHost();
  vi.restoreAllMocks();
});

const admit: MutationMeta = {
  feature: 'students',
  operation: 'CREATE',
  method: 'POST',
  path: '/student/create',
  payload: { firstName: 'Ada' },
};

describe('sendWrite', () => {
  it.each([
    [
      'sent',
      (): FakeAnswer => ({ status: 201, body: { message: 'Created', id: 's9' } }),
      { outcome: 'sent', body: { message: 'Created', id: 's9' }, details: [] },
      0,
    ],
    ['queued', (): FakeAnswer => unreachable(), { outcome: 'queued', notice: QUEUED_WRITE_TEXT }, 1],
    [
      'refused',
      (): FakeAnswer => ({ status: 400, body: { message: 'Bad rows', errors: ['Row 2: no class', { row: 3 }] } }),
      { outcome: 'refused', status: 400, message: 'Bad rows', lines: ['Row 2: no class', '{"row":3}'] },
      0,
    ],
    [
      'refused without a message',
      (): FakeAnswer => ({ status: 500, body: '<html>' }),
      { outcome: 'refused', message: 'Could not save.', lines: [] },
      0,
    ],
  ])('%s', async (_, answer, expected, queued) => {
    route = answer;
    expect(await sendWrite({ meta: admit, refusedText: 'Could not save.' })).toMatchObject(expected);
    expect(mutationQueue.getState().mutations).toHaveLength(queued);
    expect(sent).toHaveLength(1);
  });

  it('an edit of a record changed on the server meanwhile, in the same field, says it waits for a choice', async () => {
    route = () => ({
      status: 412,
      body: { message: 'Changed', version: 'v2', data: { _id: 's1', updatedAt: 'v2', lastName: 'Eze' } },
    });
    const edit: MutationMeta = {
      feature: 'students',
      operation: 'UPDATE',
      method: 'PUT',
      path: '/student/update/s1',
      payload: { lastName: 'Okafor' },
      entityId: 's1',
      base: { version: 'v1', fields: { lastName: { value: 'Obi' } } },
    };
    const result = await sendWrite({ meta: edit, refusedText: 'x', queuedText: 'Saved here.' });
    expect(result).toMatchObject({ outcome: 'queued', notice: CLASH_HELD_TEXT });
    expect(mutationQueue.getState().mutations[0].clash?.clashes).toHaveLength(1);
  });

  it("a queued write says what will happen in the write's own words", async () => {
    route = () => unreachable();
    const result = await sendWrite({ meta: admit, refusedText: 'x', queuedText: 'Import saved on this computer.' });
    expect(result).toMatchObject({ outcome: 'queued', notice: 'Import saved on this computer.' });
  });

  it('sign-in details of a sent answer are offered to the workspace; a queued one keeps its labels for the replay', async () => {
    const signIn = { loginLabel: 'Reg. number', fallbackName: 'Ada Obi', fallbackLogin: 'R1' };
    route = () => ({ status: 201, body: { temporaryPassword: 'Kx7' } });
    const result = await sendWrite({ meta: admit, refusedText: 'x', signIn });
    const details = [{ name: 'Ada Obi', login: 'R1', temporaryPassword: 'Kx7', emailSent: false }];
    expect(result).toMatchObject({ outcome: 'sent', details });
    expect(signInStore.getState().batches).toEqual([expect.objectContaining({ loginLabel: 'Reg. number', details })]);

    route = () => unreachable();
    await sendWrite({ meta: admit, refusedText: 'x', signIn });
    expect(mutationQueue.getState().mutations[0].displaySnapshot).toEqual({ signIn });
  });
});

/** A form whose write the test answers: the dialog as a screen would use it. */
function EditForm({ onDone }: { onDone: () => void }) {
  const [open, setOpen] = useState(true);
  const write = useFormWrite();
  if (!open) return <p>closed</p>;
  return (
    <FormDialog
      title="Edit Student Record"
      submitLabel="Save Changes"
      busy={write.busy}
      error={write.error}
      errorLines={write.errorLines}
      onClose={() => setOpen(false)}
      onSubmit={() =>
        void write.run(
          () =>
            sendWrite({
              meta: { ...admit, method: 'PUT', path: '/student/update/s1' },
              refusedText: 'Could not update.',
            }),
          () => {
            onDone();
            setOpen(false);
          },
        )
      }
    >
      <input aria-label="First Name" />
    </FormDialog>
  );
}

describe('FormDialog with useFormWrite', () => {
  it('nothing closes the dialog while its write runs; a refusal that arrives then stays in the form', async () => {
    let answer: (a: FakeAnswer) => void = () => undefined;
    route = () => new Promise<FakeAnswer>((resolve) => (answer = resolve));
    const onDone = vi.fn();
    render(<EditForm onDone={onDone} />);
    const dialog = screen.getByRole('dialog', { name: 'Edit Student Record' });
    const save = within(dialog).getByRole('button', { name: 'Save Changes' });
    fireEvent.click(save);
    await waitFor(() => expect(sent).toHaveLength(1));
    fireEvent.click(save);

    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    fireEvent.mouseDown(dialog.parentElement!);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Close' }));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    expect(screen.getByRole('dialog', { name: 'Edit Student Record' })).toBeTruthy();

    await act(async () => answer({ status: 409, body: { message: 'Registration number taken', errors: ['row 1'] } }));
    expect(await within(dialog).findByRole('alert')).toHaveProperty('textContent', 'Registration number taken');
    expect(within(dialog).getByRole('list', { name: 'Rows refused by the server' }).textContent).toBe('row 1');
    expect(sent).toHaveLength(1);
    expect(onDone).not.toHaveBeenCalled();

    // Once it has ended the dialog closes as usual.
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.getByText('closed')).toBeTruthy();
  });

  it('a refusal arriving after the form has gone (its tab was left) is shown in a message box', async () => {
    let answer: (a: FakeAnswer) => void = () => undefined;
    route = () => new Promise<FakeAnswer>((resolve) => (answer = resolve));
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    const view = render(<EditForm onDone={() => undefined} />);
    fireEvent.click(screen.getByRole('button', { name: 'Save Changes' }));
    await waitFor(() => expect(sent).toHaveLength(1));
    view.unmount();
    await act(async () => answer({ status: 400, body: { message: 'Class is full' } }));
    await waitFor(() => expect(alert).toHaveBeenCalledWith('Class is full'));
  });
});

describe('SignInDetailsHost', () => {
  const ada = [{ name: 'Ada Obi', login: 'R1', temporaryPassword: 'Kx7', emailSent: false }];
  const tunde = [{ name: 'Tunde Ade', login: 'R2', temporaryPassword: 'Pq2', emailSent: true }];

  it('asks before a stray Escape, backdrop press or close button discards them; "Done" shows the next set', () => {
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    offerSignInDetails(ada, { loginLabel: 'Reg. number' });
    offerSignInDetails(tunde);
    render(<SignInDetailsHost />);
    const dialog = screen.getByRole('dialog', { name: 'New sign-in details' });
    expect(within(dialog).getByText('Kx7')).toBeTruthy();

    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    fireEvent.mouseDown(dialog.parentElement!);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Close' }));
    expect(confirm).toHaveBeenCalledTimes(3);
    expect(confirm).toHaveBeenCalledWith(DISCARD_SIGN_IN_DETAILS_TEXT);
    expect(screen.getByText('Kx7')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Done' }));
    expect(confirm).toHaveBeenCalledTimes(3);
    expect(screen.queryByText('Kx7')).toBeNull();
    expect(screen.getByText('Pq2')).toBeTruthy();

    // Confirmed, the close button discards the set.
    confirm.mockReturnValue(true);
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(signInStore.getState().batches).toEqual([]);
  });

  it('the workspace going (a sign-out) drops every waiting set', () => {
    offerSignInDetails(ada);
    const view = render(<SignInDetailsHost />);
    view.unmount();
    expect(signInStore.getState().batches).toEqual([]);
  });
});
