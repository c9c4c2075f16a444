import { ShieldCheck } from 'lucide-react';
import { logos } from '../brand';

// Signed-out face. The sign-in form arrives with the session work; until then the screen
// says plainly that signing in is not possible in this build.
export function SignInScreen() {
  return (
    <div data-testid="sign-in-screen" className="flex h-full w-full items-center justify-center bg-page p-6">
      <div className="w-full max-w-md rounded-3xl border border-line bg-white px-10 py-12 shadow-sm">
        <div className="flex flex-col items-center text-center">
          <img src={logos.light} alt="Zenlora" className="h-11 w-auto" draggable={false} />
          <h1 className="mt-8 text-2xl font-bold text-ink-dark">School Login</h1>
          <p className="mt-2 text-sm text-ink-muted">Sign in with your staff, principal, or director credentials</p>
        </div>
        <p className="mt-8 rounded-2xl bg-page px-5 py-4 text-center text-sm font-medium text-ink">
          Signing in is not available in this build yet.
        </p>
        <p className="mt-10 flex items-center justify-center gap-2 text-xs text-ink-muted">
          <ShieldCheck className="h-4 w-4 text-secondary" aria-hidden="true" />
          Encrypted with OS Keyring &amp; Biometric Security
        </p>
      </div>
    </div>
  );
}
