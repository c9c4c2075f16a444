// The client's place for secrets: the desktop's secret store inside the host, Web Storage under a
// fixed prefix when a native command fails or outside the host, so that signing in never fails
// for want of a secret store.
import { invoke, isInsideHost } from '../native';

export const FALLBACK_PREFIX = 'zenlora-secure-fallback:';
/** Set (to "1", never a secret) when the keychain missed the last change of a key: Web Storage's
 *  side, its copy or its absence, is then the newer one and the keychain's entry is stale. */
export const OVERRIDE_PREFIX = 'zenlora-secure-override:';

/** A call the secret store has not answered in this time counts as failed: a keyring whose
 *  unlock prompt nobody answers, or a Secret Service that never replies, must not hold the
 *  sign-in on "Authenticating…" for ever. */
export const SECURE_STORE_LIMIT_MS = 30_000;
export const NO_ANSWER_TEXT = `the secret store did not answer within ${SECURE_STORE_LIMIT_MS / 1000} seconds`;

/** A call went unanswered past the limit: later ones go straight to Web Storage, until the store
 *  answers one of them (a late answer counts). */
let unanswered = false;

function native<T>(command: string, args: Record<string, unknown>): Promise<T> {
  if (unanswered) return Promise.reject(new Error(`${NO_ANSWER_TEXT}, and has not answered since`));
  const call = invoke<T>(command, args);
  const answered = () => {
    unanswered = false;
  };
  call.then(answered, answered);
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      unanswered = true;
      reject(new Error(NO_ANSWER_TEXT));
    }, SECURE_STORE_LIMIT_MS);
  });
  return Promise.race([call, limit]).finally(() => clearTimeout(timer));
}

const fallbackName = (key: string) => FALLBACK_PREFIX + key;
const overrideName = (key: string) => OVERRIDE_PREFIX + key;

function webStorage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

function removeFallback(key: string) {
  try {
    webStorage()?.removeItem(fallbackName(key));
  } catch {
    /* Web Storage unavailable: there is no copy to remove */
  }
}

/** The keychain holds the latest change: no fallback copy, no override. */
function keychainIsCurrent(key: string) {
  removeFallback(key);
  try {
    webStorage()?.removeItem(overrideName(key));
  } catch {
    /* nothing stored */
  }
}

function markOverride(key: string) {
  try {
    webStorage()?.setItem(overrideName(key), '1');
  } catch {
    /* Web Storage unavailable: the keychain's entry is all there is */
  }
}

function overridden(key: string): boolean {
  try {
    return webStorage()?.getItem(overrideName(key)) === '1';
  } catch {
    return false;
  }
}

export const secureStorage = {
  /** True when the value was stored natively or in the fallback, false when neither worked. */
  async setItem(key: string, value: string): Promise<boolean> {
    if (isInsideHost()) {
      try {
        await native('secure_set', { key, value });
        // A copy left by an earlier failure must not outlive the native entry.
        keychainIsCurrent(key);
        return true;
      } catch (err) {
        console.warn(`[secureStorage] Failed to store "${key}" in native OS keychain:`, err);
      }
    }
    try {
      const storage = webStorage();
      if (!storage) return false;
      storage.setItem(fallbackName(key), value);
      // The keychain may still hold an older value (a refreshed token it did not take): this copy wins.
      if (isInsideHost()) markOverride(key);
      return true;
    } catch {
      return false;
    }
  },

  /** The value, or null when neither store holds one. */
  async getItem(key: string): Promise<string | null> {
    if (isInsideHost() && !overridden(key)) {
      try {
        const value = await native<string | null>('secure_get', { key });
        if (typeof value === 'string') return value;
      } catch (err) {
        console.warn(`[secureStorage] Failed to read "${key}" from native OS keychain:`, err);
      }
    }
    try {
      return webStorage()?.getItem(fallbackName(key)) ?? null;
    } catch {
      return null;
    }
  },

  /** Completes when both copies are gone, or when the keychain's, which it could not delete, no
   *  longer counts: a sign-out must not come back at the next start. */
  async removeItem(key: string): Promise<void> {
    if (isInsideHost()) {
      try {
        await native('secure_delete', { key });
        keychainIsCurrent(key);
        return;
      } catch (err) {
        console.warn(`[secureStorage] Failed to delete "${key}" from native OS keychain:`, err);
        markOverride(key);
      }
    }
    removeFallback(key);
  },
};

export type SecureStorage = typeof secureStorage;
