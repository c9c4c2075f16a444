import { KeyRound } from 'lucide-react';
import { authStore } from '../../core/authStore';
import { logos } from '../brand';

// Forced password change face. The form arrives with the session work; signing out works now.
export function PasswordUpdateScreen() {
  const name = authStore((s) => s.user?.name);
  return (
    <div data-testid="password-update-screen" className="flex h-full w-full items-center justify-center bg-page p-6">
      <div className="w-full max-w-md rounded-3xl border border-line bg-white px-10 py-12 text-center shadow-sm">
        <img src={logos.light} alt="Zenlora" className="mx-auto h-11 w-auto" draggable={false} />
        <div className="mx-auto mt-8 flex h-12 w-12 items-center justify-center rounded-2xl bg-page text-primary">
          <KeyRound className="h-6 w-6" aria-hidden="true" />
        </div>
        <h1 className="mt-4 text-2xl font-bold text-ink-dark">Choose your own password</h1>
        <p className="mt-2 text-sm text-ink-muted">
          {name ? `${name}, you're` : "You're"} signed in with a temporary password. Set a new one to continue.
        </p>
        <button
          type="button"
          className="mt-8 text-sm font-semibold text-primary hover:text-primary-hover"
          onClick={() => void authStore.getState().logout()}
        >
          Sign out
        </button>
      </div>
    </div>
  );
}
