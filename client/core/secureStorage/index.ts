// The client's place for secrets: the desktop's secret store inside the host, Web Storage under a
// fixed prefix when a native command fails or outside the host, so that signing in never fails
// for want of a secret store.
import { invoke, isInsideHost } from '../native';

export const FALLBACK_PREFIX = 'zenlora-secure-fallback:';

const fallbackName = (key: string) => FALLBACK_PREFIX + key;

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

export const secureStorage = {
  /** True when the value was stored natively or in the fallback, false when neither worked. */
  async setItem(key: string, value: string): Promise<boolean> {
    if (isInsideHost()) {
      try {
        await invoke('secure_set', { key, value });
        // A copy left by an earlier failure must not outlive the native entry.
        removeFallback(key);
        return true;
      } catch (err) {
        console.warn(`[secureStorage] Failed to store "${key}" in native OS keychain:`, err);
      }
    }
    try {
      const storage = webStorage();
      if (!storage) return false;
      storage.setItem(fallbackName(key), value);
      return true;
    } catch {
      return false;
    }
  },

  /** The value, or null when neither store holds one. */
  async getItem(key: string): Promise<string | null> {
    if (isInsideHost()) {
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

  /** Completes when both copies are gone. */
  async removeItem(key: string): Promise<void> {
    if (isInsideHost()) {
      try {
        await invoke('secure_delete', { key });
      } catch (err) {
        console.warn(`[secureStorage] Failed to delete "${key}" from native OS keychain:`, err);
      }
    }
    removeFallback(key);
  },
};

export type SecureStorage = typeof secureStorage;
