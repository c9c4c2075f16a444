import { ShieldCheck } from 'lucide-react';
import { useEffect, useState, type FormEvent } from 'react';
import { authStore, lastSignInEmail } from '../../core/authStore';
import { Logo } from '../Logo';
import { ErrorNotice, Field, inputClass } from './fields';
import { typedIntoPaintedFace } from './paintedFace';
import { Spinner } from './Spinner';

/** Whether the operating system reports a network connection now, redrawn on its events. */
function useNetworkPresent(): boolean {
  const [online, setOnline] = useState(() => navigator.onLine);
  useEffect(() => {
    const update = () => setOnline(navigator.onLine);
    window.addEventListener('online', update);
    window.addEventListener('offline', update);
    return () => {
      window.removeEventListener('online', update);
      window.removeEventListener('offline', update);
    };
  }, []);
  return online;
}

// Signed-out face: e-mail and password go to the session store, which words every failure.
export function SignInScreen() {
  const isLoading = authStore((s) => s.isLoading);
  const error = authStore((s) => s.error);
  const online = useNetworkPresent();
  // The address of the last sign-in on this computer is offered again; what was typed into the face
  // the root script painted is kept.
  const [email, setEmail] = useState(() => typedIntoPaintedFace()?.email ?? lastSignInEmail());
  const [password, setPassword] = useState(() => typedIntoPaintedFace()?.password ?? '');
  const [showPassword, setShowPassword] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const auth = authStore.getState();
    auth.clearError();
    try {
      await auth.login(email.trim(), password);
    } catch (err) {
      console.error('Login attempt failed:', err);
    }
  };

  return (
    // The card is centred by its own margins, so a window lower than the card scrolls to it whole
    // instead of cutting off its top.
    <div data-testid="sign-in-screen" className="flex h-full w-full overflow-y-auto bg-page p-6">
      <div className="m-auto w-full max-w-md rounded-3xl border border-line bg-white px-10 py-10 shadow-sm">
        <div className="flex flex-col items-center text-center">
          <Logo alt="Zenlora" className="h-11 w-auto" />
          <h1 className="mt-6 text-2xl font-bold text-ink-dark">School Login</h1>
          <p className="mt-2 text-sm text-ink-muted">Sign in with your staff, principal, or director credentials</p>
        </div>

        {!online && (
          <p
            data-testid="offline-notice"
            className="mt-6 rounded-2xl border border-amber-200 bg-amber-50 px-4 py-3 text-sm text-amber-800"
          >
            <strong>Offline:</strong> Internet connection is currently unavailable. Signing in needs a connection to the
            school server; the offline demo works without one.
          </p>
        )}
        {error && <ErrorNotice text={error} className="mt-6" />}

        <form className="mt-6 space-y-5" onSubmit={(e) => void submit(e)}>
          <Field
            label="Staff Email Address"
            type="email"
            name="email"
            required
            autoFocus={email === ''}
            autoComplete="username"
            placeholder="staff@yourschool.edu.ng"
            value={email}
            onChange={(e) => setEmail(e.target.value)}
          />
          <div>
            <div className="flex items-center justify-between">
              <label htmlFor="sign-in-password" className="text-sm font-semibold text-ink">
                Password
              </label>
              <button
                type="button"
                className="text-xs font-semibold text-primary hover:text-primary-hover"
                onClick={() => setShowPassword((shown) => !shown)}
              >
                {showPassword ? 'Hide' : 'Show'}
              </button>
            </div>
            <input
              id="sign-in-password"
              type={showPassword ? 'text' : 'password'}
              name="password"
              required
              autoFocus={email !== ''}
              autoComplete="current-password"
              placeholder="••••••••"
              value={password}
              onChange={(e) => setPassword(e.target.value)}
              className={inputClass}
            />
          </div>
          <button
            type="submit"
            disabled={isLoading}
            className="flex w-full items-center justify-center gap-2 rounded-xl bg-primary px-4 py-3 text-sm font-semibold text-white transition hover:bg-primary-hover disabled:cursor-not-allowed disabled:opacity-70"
          >
            {isLoading ? (
              <>
                <Spinner />
                Authenticating...
              </>
            ) : (
              'Sign In to School'
            )}
          </button>
          <button
            type="button"
            disabled={isLoading}
            onClick={() => void authStore.getState().demoLogin()}
            className="w-full rounded-xl border border-secondary/30 bg-page px-4 py-3 text-sm font-semibold text-secondary transition hover:bg-secondary/10 disabled:cursor-not-allowed disabled:opacity-70"
          >
            Explore Dashboard as School Director (Offline Demo)
          </button>
        </form>

        <p className="mt-8 flex items-center justify-center gap-2 text-xs text-ink-muted">
          <ShieldCheck className="h-4 w-4 text-secondary" aria-hidden="true" />
          Your session is kept in the desktop&apos;s keyring
        </p>
      </div>
    </div>
  );
}
