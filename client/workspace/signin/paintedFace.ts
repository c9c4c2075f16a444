// The sign-in face as the root script paints it, before the client has arrived. A profile nobody is
// signed in to opens on it, so the face is on screen with the document's first frame rather than
// after the client's first render. It is the very markup SignInScreen renders for an empty form (a
// test holds the two together); the client's face then takes its place and keeps what was typed.
import { logos } from '../brand';
import { inputClass } from './fields';

export const paintedSignInMarkup = (): string =>
  '<div data-testid="sign-in-screen" class="flex h-full w-full overflow-y-auto bg-page p-6"><div class="m-auto w-full max-w-md rounded-3xl border border-line bg-white px-10 py-10 shadow-sm"><div class="flex flex-col items-center text-center">' +
  `<picture><source srcSet="${logos.dark}" media="(prefers-color-scheme: dark)"/><img src="${logos.light}" alt="Zenlora" class="h-11 w-auto" draggable="false"/></picture>` +
  '<h1 class="mt-6 text-2xl font-bold text-ink-dark">School Login</h1><p class="mt-2 text-sm text-ink-muted">Sign in with your staff, principal, or director credentials</p></div><form class="mt-6 space-y-5">' +
  `<label class="block text-sm font-semibold text-ink">Staff Email Address<input type="email" required="" autofocus="" autoComplete="username" placeholder="staff@yourschool.edu.ng" class="${inputClass}" name="email" value=""/></label>` +
  `<div><div class="flex items-center justify-between"><label for="sign-in-password" class="text-sm font-semibold text-ink">Password</label><button type="button" class="text-xs font-semibold text-primary hover:text-primary-hover">Show</button></div><input id="sign-in-password" type="password" required="" autoComplete="current-password" placeholder="••••••••" class="${inputClass}" name="password" value=""/></div>` +
  '<button type="submit" class="flex w-full items-center justify-center gap-2 rounded-xl bg-primary px-4 py-3 text-sm font-semibold text-white transition hover:bg-primary-hover disabled:cursor-not-allowed disabled:opacity-70">Sign In to School</button><button type="button" class="w-full rounded-xl border border-secondary/30 bg-page px-4 py-3 text-sm font-semibold text-secondary transition hover:bg-secondary/10 disabled:cursor-not-allowed disabled:opacity-70">Explore Dashboard as School Director (Offline Demo)</button></form>' +
  '<p class="mt-8 flex items-center justify-center gap-2 text-xs text-ink-muted"><svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" class="lucide lucide-shield-check h-4 w-4 text-secondary" aria-hidden="true"><path d="M20 13c0 5-3.5 7.5-7.66 8.95a1 1 0 0 1-.67-.01C7.5 20.5 4 18 4 13V6a1 1 0 0 1 1-1c2 0 4.5-1.2 6.24-2.72a1.17 1.17 0 0 1 1.52 0C14.51 3.81 17 5 19 5a1 1 0 0 1 1 1z"></path><path d="m9 12 2 2 4-4"></path></svg>Your session is kept in the desktop&#x27;s keyring</p></div></div>';

let painted: HTMLElement | undefined;

/** Paints the sign-in face into the root, the last sign-in's address filled in as the client would. */
export function paintSignInFace(root: HTMLElement, email: string): void {
  root.innerHTML = paintedSignInMarkup();
  painted = root.firstElementChild instanceof HTMLElement ? root.firstElementChild : undefined;
  const emailInput = painted?.querySelector<HTMLInputElement>('input[name="email"]');
  const passwordInput = painted?.querySelector<HTMLInputElement>('input[name="password"]');
  if (!emailInput || !passwordInput) return;
  if (email) {
    emailInput.value = email;
    emailInput.removeAttribute('autofocus');
    passwordInput.setAttribute('autofocus', '');
  }
  (email ? passwordInput : emailInput).focus();
}

/** What the painted face's fields hold while it is still on screen; undefined once it has gone. */
export function typedIntoPaintedFace(): { email: string; password: string } | undefined {
  if (!painted?.isConnected) return undefined;
  const field = (name: string) => painted?.querySelector<HTMLInputElement>(`input[name="${name}"]`)?.value ?? '';
  return { email: field('email'), password: field('password') };
}

/** Whether the root shows the painted sign-in face (not the document's loading screen). */
export const signInFacePainted = (): boolean => painted?.isConnected === true;
