import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FALLBACK_PREFIX, secureStorage } from '.';
import { installFakeKeychain } from './fakeKeychain';

const fallback = (key: string) => localStorage.getItem(FALLBACK_PREFIX + key);

describe('secureStorage', () => {
  let warn: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    localStorage.clear();
    warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  });
  afterEach(() => {
    delete window.__ZENLORA_BRIDGE__;
    vi.restoreAllMocks();
  });

  it('outside the host keeps values in the fallback only, silently', async () => {
    expect(await secureStorage.setItem('zenlora_access_token', 'a1')).toBe(true);
    expect(fallback('zenlora_access_token')).toBe('a1');
    expect(await secureStorage.getItem('zenlora_access_token')).toBe('a1');
    await secureStorage.removeItem('zenlora_access_token');
    expect(await secureStorage.getItem('zenlora_access_token')).toBeNull();
    expect(warn).not.toHaveBeenCalled();
  });

  it('inside the host stores natively and removes a fallback copy left by an earlier failure', async () => {
    const keychain = installFakeKeychain();
    localStorage.setItem(FALLBACK_PREFIX + 'k', 'stale');
    expect(await secureStorage.setItem('k', 'fresh')).toBe(true);
    expect(keychain.entries.get('k')).toBe('fresh');
    expect(fallback('k')).toBeNull();
    expect(await secureStorage.getItem('k')).toBe('fresh');
    await secureStorage.removeItem('k');
    expect(keychain.entries.has('k')).toBe(false);
    expect(warn).not.toHaveBeenCalled();
  });

  it('falls back to Web Storage when the keychain fails, and finds that copy once it works again', async () => {
    const keychain = installFakeKeychain();
    keychain.failing = true;
    expect(await secureStorage.setItem('zenlora_refresh_token', 'r1')).toBe(true);
    expect(fallback('zenlora_refresh_token')).toBe('r1');
    expect(warn).toHaveBeenLastCalledWith(
      '[secureStorage] Failed to store "zenlora_refresh_token" in native OS keychain:',
      expect.any(Error),
    );
    expect(await secureStorage.getItem('zenlora_refresh_token')).toBe('r1');
    expect(warn).toHaveBeenLastCalledWith(
      '[secureStorage] Failed to read "zenlora_refresh_token" from native OS keychain:',
      expect.any(Error),
    );
    expect(warn).toHaveBeenCalledTimes(2);

    keychain.failing = false; // native null, then the fallback answers
    expect(await secureStorage.getItem('zenlora_refresh_token')).toBe('r1');
    expect(warn).toHaveBeenCalledTimes(2);

    keychain.failing = true;
    await secureStorage.removeItem('zenlora_refresh_token');
    expect(warn).toHaveBeenLastCalledWith(
      '[secureStorage] Failed to delete "zenlora_refresh_token" from native OS keychain:',
      expect.any(Error),
    );
    expect(fallback('zenlora_refresh_token')).toBeNull();
  });

  it('reports false only when neither store takes the value', async () => {
    const keychain = installFakeKeychain();
    keychain.failing = true;
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(await secureStorage.setItem('k', 'v')).toBe(false);
    keychain.failing = false;
    expect(await secureStorage.setItem('k', 'v')).toBe(true);
  });
});
