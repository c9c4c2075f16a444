import axios from 'axios';
import { KeyRound } from 'lucide-react';
import { useState, type FormEvent } from 'react';
import { serverMessage } from '../../core/apiClient';
import { authStore } from '../../core/authStore';
import { Logo } from '../Logo';
import { confirmSignOut } from './confirmSignOut';
import { ErrorNotice, Field } from './fields';
import { passwordChangeProblem } from './passwordRules';
import { Spinner } from './Spinner';

function failureText(err: unknown): string {
  if (axios.isAxiosError(err) && !err.response) return 'You need an internet connection to set your password.';
  return serverMessage(err) ?? 'Could not update your password.';
}

// Forced password change after signing in with a temporary password.
export function PasswordUpdateScreen() {
  const name = authStore((s) => s.user?.name);
  const [temporary, setTemporary] = useState('');
  const [next, setNext] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const fields = [
    {
      label: 'Temporary password',
      name: 'currentPassword',
      autoComplete: 'current-password',
      value: temporary,
      set: setTemporary,
    },
    { label: 'New password', name: 'newPassword', autoComplete: 'new-password', value: next, set: setNext },
    {
      label: 'Confirm new password',
      name: 'confirmPassword',
      autoComplete: 'new-password',
      value: confirmation,
      set: setConfirmation,
    },
  ];

  const save = async (event: FormEvent) => {
    event.preventDefault();
    setError(null);
    const problem = passwordChangeProblem(temporary, next, confirmation);
    if (problem) {
      setError(problem);
      return;
    }
    setBusy(true);
    try {
      await authStore.getState().completePasswordUpdate(temporary, next);
    } catch (err) {
      setError(failureText(err));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div
      data-testid="password-update-screen"
      className="flex h-full w-full items-center justify-center overflow-y-auto bg-page p-6"
    >
      <form
        className="w-full max-w-md rounded-3xl border border-line bg-white px-10 py-10 shadow-sm"
        onSubmit={(e) => void save(e)}
      >
        <div className="text-center">
          <Logo alt="Zenlora" className="mx-auto h-11 w-auto" />
          <div className="mx-auto mt-6 flex h-12 w-12 items-center justify-center rounded-2xl bg-page text-primary">
            <KeyRound className="h-6 w-6" aria-hidden="true" />
          </div>
          <h1 className="mt-4 text-2xl font-bold text-ink-dark">Choose your own password</h1>
          <p className="mt-2 text-sm text-ink-muted">
            {name ? `${name}, you're` : "You're"} signed in with a temporary password. Set a new one to continue.
          </p>
        </div>
        <div className="mt-6 space-y-4">
          {fields.map((field, at) => (
            <Field
              key={field.name}
              label={field.label}
              type="password"
              name={field.name}
              required
              autoFocus={at === 0}
              autoComplete={field.autoComplete}
              value={field.value}
              onChange={(e) => field.set(e.target.value)}
            />
          ))}
        </div>
        {error && <ErrorNotice text={error} className="mt-5" />}
        <button
          type="submit"
          disabled={busy}
          className="mt-6 flex w-full items-center justify-center gap-2 rounded-xl bg-primary px-4 py-3 text-sm font-semibold text-white transition hover:bg-primary-hover disabled:cursor-not-allowed disabled:opacity-70"
        >
          {busy && <Spinner />}
          Save password and continue
        </button>
        <div className="mt-6 text-center">
          <button
            type="button"
            className="text-sm font-semibold text-primary hover:text-primary-hover"
            onClick={() => void confirmSignOut()}
          >
            Sign out
          </button>
        </div>
      </form>
    </div>
  );
}
