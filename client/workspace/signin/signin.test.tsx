import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { AxiosError, AxiosHeaders } from 'axios';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { authStore, LAST_EMAIL_KEY } from '../../core/authStore';
import { mutationQueue } from '../../core/mutationQueue';
import { renderToStaticMarkup } from 'react-dom/server';
import { confirmSignOut } from './confirmSignOut';
import { paintedSignInMarkup, paintSignInFace, typedIntoPaintedFace } from './paintedFace';
import { passwordChangeProblem } from './passwordRules';
import { PasswordUpdateScreen } from './PasswordUpdateScreen';
import { SignInScreen } from './SignInScreen';

const initial = authStore.getState();
const login = vi.fn<(email: string, password: string) => Promise<Record<string, unknown>>>();
const logout = vi.fn<() => Promise<void>>();
const completePasswordUpdate = vi.fn<(current: string, next: string) => Promise<void>>();

beforeEach(() => {
  authStore.setState({ ...initial, login, logout, completePasswordUpdate, isAuthReady: true }, true);
  mutationQueue.setState({ mutations: [] });
  logout.mockResolvedValue(undefined);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.clearAllMocks();
});

const type = (label: string | RegExp, value: string) =>
  fireEvent.change(screen.getByLabelText(label), { target: { value } });

describe('SignInScreen', () => {
  it('sends the e-mail trimmed and the password as typed, with the first field focused', async () => {
    login.mockResolvedValue({});
    authStore.setState({ error: 'old failure' });
    render(<SignInScreen />);
    expect(document.activeElement).toBe(screen.getByLabelText('Staff Email Address'));
    type('Staff Email Address', '  ada@school.ng ');
    type('Password', ' pa ss ');
    await act(async () => fireEvent.submit(screen.getByLabelText('Password').closest('form')!));
    expect(login).toHaveBeenCalledWith('ada@school.ng', ' pa ss ');
    expect(authStore.getState().error).toBeNull();
  });

  it('shows the store error, keeps the inputs, and only logs the failure', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    login.mockImplementation(async () => {
      authStore.setState({ error: 'Invalid email or password' });
      throw new Error('refused');
    });
    render(<SignInScreen />);
    type('Staff Email Address', 'ada@school.ng');
    type('Password', 'wrong');
    await act(async () => fireEvent.submit(screen.getByLabelText('Password').closest('form')!));
    expect(screen.getByRole('alert').textContent).toBe('Invalid email or password');
    expect(screen.getByLabelText<HTMLInputElement>('Password').value).toBe('wrong');
    expect(error).toHaveBeenCalledWith('Login attempt failed:', expect.any(Error));
  });

  it('while signing in both buttons are disabled and the spinner text shows; Show reveals the password', () => {
    authStore.setState({ isLoading: true });
    render(<SignInScreen />);
    expect(screen.getByRole('button', { name: 'Authenticating...' }).hasAttribute('disabled')).toBe(true);
    expect(
      screen
        .getByRole('button', { name: 'Explore Dashboard as School Director (Offline Demo)' })
        .hasAttribute('disabled'),
    ).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Show' }));
    expect(screen.getByLabelText('Password').getAttribute('type')).toBe('text');
    expect(screen.getByRole('button', { name: 'Hide' })).toBeTruthy();
  });

  it('offers the address of the last sign-in again, with the password field focused', () => {
    localStorage.setItem(LAST_EMAIL_KEY, 'bursar@crestwood.sch.ng');
    render(<SignInScreen />);
    expect(screen.getByLabelText<HTMLInputElement>('Staff Email Address').value).toBe('bursar@crestwood.sch.ng');
    expect(document.activeElement).toBe(screen.getByLabelText('Password'));
    expect(screen.getByTestId('sign-in-screen').textContent).not.toContain('Biometric');
    localStorage.removeItem(LAST_EMAIL_KEY);
  });

  it('shows the offline notice when the system reports no network', async () => {
    const onLine = vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false);
    render(<SignInScreen />);
    expect(screen.getByTestId('offline-notice').textContent).toBe(
      'Offline: Internet connection is currently unavailable. Signing in needs a connection to the school server; the offline demo works without one.',
    );
    onLine.mockReturnValue(true);
    await act(async () => window.dispatchEvent(new Event('online')));
    expect(screen.queryByTestId('offline-notice')).toBeNull();
  });
});

describe('password change checks', () => {
  it.each([
    ['Temp#123', '1234567', 'different', 'Choose a password with at least 8 characters.'],
    ['Temp#123', '12345678', '12345679', 'The new passwords do not match.'],
    ['Temp#1234', 'Temp#1234', 'Temp#1234', 'Your new password must be different from the temporary one.'],
    ['Temp#123', 'N3w pass ', 'N3w pass', 'The new passwords do not match.'],
    ['Temp#123', '🔑🔑🔑🔑🔑🔑🔑', '🔑🔑🔑🔑🔑🔑🔑', 'Choose a password with at least 8 characters.'],
    ['Temp#123', '12345678', '12345678', null],
  ])('temporary %j, new %j, confirmation %j: %s', (temporary, next, confirmation, problem) => {
    expect(passwordChangeProblem(temporary, next, confirmation)).toBe(problem);
  });
});

describe('PasswordUpdateScreen', () => {
  const fill = (temporary: string, next: string, confirmation: string) => {
    type('Temporary password', temporary);
    type('New password', next);
    type('Confirm new password', confirmation);
  };
  const save = () => act(async () => fireEvent.submit(screen.getByLabelText('New password').closest('form')!));

  it('greets the user by name, focuses the temporary password and sends both passwords', async () => {
    authStore.setState({ user: { _id: 's', name: 'Ada Obi', passwordUpdateRequired: true } });
    completePasswordUpdate.mockResolvedValue(undefined);
    render(<PasswordUpdateScreen />);
    expect(screen.getByText(/signed in with a temporary password/).textContent).toBe(
      "Ada Obi, you're signed in with a temporary password. Set a new one to continue.",
    );
    expect(document.activeElement).toBe(screen.getByLabelText('Temporary password'));
    fill('Temp#123', 'N3w secret', 'N3w secret');
    await save();
    expect(completePasswordUpdate).toHaveBeenCalledWith('Temp#123', 'N3w secret');
  });

  it('a failed check sends nothing', async () => {
    render(<PasswordUpdateScreen />);
    expect(screen.getByText(/^You're signed in/)).toBeTruthy();
    fill('Temp#123', 'short', 'short');
    await save();
    expect(screen.getByRole('alert').textContent).toBe('Choose a password with at least 8 characters.');
    expect(completePasswordUpdate).not.toHaveBeenCalled();
  });

  const refusal = (data?: unknown) => {
    const config = { headers: new AxiosHeaders() };
    return new AxiosError(
      'x',
      'ERR_BAD_REQUEST',
      config,
      null,
      data === undefined ? undefined : { data, status: 400, statusText: '', headers: {}, config },
    );
  };
  it.each([
    [
      'the server refuses with a reason',
      refusal({ message: 'Current password is incorrect' }),
      'Current password is incorrect',
    ],
    ['the server refuses without one', refusal({}), 'Could not update your password.'],
    [
      'there is no network',
      new AxiosError('Network Error', 'ERR_NETWORK'),
      'You need an internet connection to set your password.',
    ],
  ])('when %s it says so and the button comes back', async (_why, err, text) => {
    completePasswordUpdate.mockRejectedValue(err);
    render(<PasswordUpdateScreen />);
    fill('Temp#123', 'N3w secret', 'N3w secret');
    await save();
    expect(screen.getByRole('alert').textContent).toBe(text);
    expect(screen.getByRole('button', { name: 'Save password and continue' }).hasAttribute('disabled')).toBe(false);
  });
});

describe('confirmSignOut', () => {
  const queue = (n: number) =>
    mutationQueue.setState({
      mutations: Array.from({ length: n }, (_, i) => ({
        localId: `offline-mut-${i}`,
        feature: 'students' as const,
        operation: 'CREATE' as const,
        method: 'POST' as const,
        path: '/student/create',
        createdAt: '',
        status: i === 0 ? ('FAILED' as const) : ('PENDING' as const),
      })),
    });

  it('signs out without a question when nothing waits', async () => {
    const confirm = vi.spyOn(window, 'confirm');
    expect(await confirmSignOut()).toBe(true);
    expect(confirm).not.toHaveBeenCalled();
    expect(logout).toHaveBeenCalledTimes(1);
  });

  it.each([
    [true, 1],
    [false, 0],
  ])(
    'with writes waiting asks in the desktop dialog first; confirmed %s signs out %i time(s)',
    async (answer, times) => {
      queue(2);
      const invoke = vi.fn(async (_command: string, _args?: Record<string, unknown>) => ({ confirmed: answer }));
      window.__ZENLORA_BRIDGE__ = { invoke };
      try {
        expect(await confirmSignOut()).toBe(answer);
      } finally {
        delete window.__ZENLORA_BRIDGE__;
      }
      expect(invoke).toHaveBeenCalledWith('ask_question', {
        message: '2 changes made offline have not reached the server yet. Signing out now discards them.',
        cancel: '_Keep working',
        confirm: '_Discard and sign out',
        destructive: true,
      });
      expect(logout).toHaveBeenCalledTimes(times);
    },
  );

  it('the password screen signs out through the same question', async () => {
    queue(1);
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    render(<PasswordUpdateScreen />);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Sign out' })));
    expect(confirm).toHaveBeenCalledTimes(1);
    expect(logout).not.toHaveBeenCalled();
  });
});

describe('the sign-in face painted before the client', () => {
  const painted: HTMLElement[] = [];
  const paint = (email = '') => {
    const root = document.body.appendChild(document.createElement('div'));
    painted.push(root);
    paintSignInFace(root, email);
    return root;
  };
  afterEach(() => {
    for (const root of painted.splice(0)) root.remove();
    localStorage.removeItem(LAST_EMAIL_KEY);
  });

  it('is the markup SignInScreen renders for an empty form', () => {
    expect(paintedSignInMarkup()).toBe(renderToStaticMarkup(<SignInScreen />));
  });

  it('fills in the last address and focuses the field the client would', () => {
    const input = (root: HTMLElement, name: string) => root.querySelector<HTMLInputElement>(`input[name="${name}"]`)!;
    const fresh = paint();
    expect(document.activeElement).toBe(input(fresh, 'email'));
    fresh.remove();
    const known = paint('ada@school.ng');
    expect(input(known, 'email').value).toBe('ada@school.ng');
    expect(document.activeElement).toBe(input(known, 'password'));
  });

  it('gives way to the client face, which keeps what was typed into it', () => {
    localStorage.setItem(LAST_EMAIL_KEY, 'old@school.ng');
    const root = paint('old@school.ng');
    root.querySelector<HTMLInputElement>('input[name="email"]')!.value = 'ada@school.ng';
    root.querySelector<HTMLInputElement>('input[name="password"]')!.value = 'sec';
    expect(typedIntoPaintedFace()).toEqual({ email: 'ada@school.ng', password: 'sec' });
    // As the client renders it: into the root, in place of the painted face.
    render(<SignInScreen />, { container: root });
    expect(root.querySelectorAll('[data-testid="sign-in-screen"]')).toHaveLength(1);
    expect(screen.getByLabelText<HTMLInputElement>('Staff Email Address').value).toBe('ada@school.ng');
    expect(screen.getByLabelText<HTMLInputElement>('Password').value).toBe('sec');
    // Once gone, it no longer speaks for a later sign-in face.
    expect(typedIntoPaintedFace()).toBeUndefined();
    cleanup();
    render(<SignInScreen />);
    expect(screen.getByLabelText<HTMLInputElement>('Staff Email Address').value).toBe('old@school.ng');
    expect(screen.getByLabelText<HTMLInputElement>('Password').value).toBe('');
  });
});
