// The client's place for secrets: the desktop's secret store inside the host, Web Storage under a
// fixed prefix when a native command fails or outside the host, so that signing in never fails
// for want of a secret store.
import { invoke, isInsideHost } from '../native';

export const FALLBACK_PREFIX = 'zenlora-secure-fallback:';
/** Set (to "1", never a secret) when the keychain missed the last change of a key: Web Storage's
 *  side, its copy or its absence, is then the newer one and the keychain's entry is stale. */
export const OVERRIDE_PREFIX = 'zenlora-secure-override:';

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
        await invoke('secure_set', { key, value });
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
        const value = await invoke<string | null>('secure_get', { key });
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
        await invoke('secure_delete', { key });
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
