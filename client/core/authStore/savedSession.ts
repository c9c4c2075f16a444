// The session as the keyring keeps it between starts, apart from the store so that the root
// document's first script can begin reading it while the rest of the client is still on its way.
import { aheadOfTime } from '../aheadOfTime';
import { secureStorage } from '../secureStorage';

export const ACCESS_TOKEN_KEY = 'zenlora_access_token';
export const REFRESH_TOKEN_KEY = 'zenlora_refresh_token';
export const STAFF_MEMBER_KEY = 'zenlora_staff_member';
/** Web Storage's copy of the staff record, which holds no secret. */
export const USER_KEY = 'user';

/** The access token, the refresh token and the staff record's JSON, as the keyring holds them. */
export type SavedSession = [accessToken: string | null, refreshToken: string | null, staffJson: string | null];

/** Reads the saved session without restoring it, so the keyring can answer while other work goes on. */
export function readSavedSession(): Promise<SavedSession> {
  return Promise.all([
    secureStorage.getItem(ACCESS_TOKEN_KEY),
    secureStorage.getItem(REFRESH_TOKEN_KEY),
    secureStorage.getItem(STAFF_MEMBER_KEY),
  ]);
}

const earlyRead = aheadOfTime(readSavedSession);

/** Starts the read at once; the next takeSavedSession is answered by it. */
export const beginReadingSavedSession = (): void => earlyRead.begin();

/** The read begun earlier, else a new one. Each early read is handed out once. */
export const takeSavedSession = (): Promise<SavedSession> => earlyRead.take();

/**
 * Whether this profile was signed in when last used, read from Web Storage without waiting for the
 * keyring: a hint for what to fetch first, never a sign that the session will be restored.
 */
export function wasSignedIn(): boolean {
  try {
    return localStorage.getItem(USER_KEY) !== null;
  } catch {
    return false;
  }
}

/** Web Storage key of the e-mail address of the last sign-in (an address, no secret). */
export const LAST_EMAIL_KEY = 'zenlora-last-sign-in-email';

/** The e-mail address the last sign-in on this computer used, offered again after a sign-out. */
export function lastSignInEmail(): string {
  try {
    return localStorage.getItem(LAST_EMAIL_KEY) ?? '';
  } catch {
    return '';
  }
}
