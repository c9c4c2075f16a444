import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FALLBACK_PREFIX, NO_ANSWER_TEXT, SECURE_STORE_LIMIT_MS, secureStorage } from '.';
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
    // The copy is the newer one, so the keychain is not even asked.
    expect(await secureStorage.getItem('zenlora_refresh_token')).toBe('r1');
    expect(warn).toHaveBeenCalledTimes(1);

    keychain.failing = false;
    expect(await secureStorage.getItem('zenlora_refresh_token')).toBe('r1');
    expect(warn).toHaveBeenCalledTimes(1);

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

describe('secureStorage when the keychain misses a change but still reads', () => {
  beforeEach(() => {
    localStorage.clear();
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  });
  afterEach(() => {
    delete window.__ZENLORA_BRIDGE__;
    vi.restoreAllMocks();
  });

  it('a failed delete leaves the key gone, also for the next start, until it is stored again', async () => {
    const keychain = installFakeKeychain();
    await secureStorage.setItem('zenlora_access_token', 'old-session');
    keychain.failingCommands.add('secure_delete');
    await secureStorage.removeItem('zenlora_access_token');
    expect(keychain.entries.get('zenlora_access_token')).toBe('old-session');
    expect(await secureStorage.getItem('zenlora_access_token')).toBeNull();

    keychain.failingCommands.clear();
    await secureStorage.setItem('zenlora_access_token', 'new-session');
    expect(await secureStorage.getItem('zenlora_access_token')).toBe('new-session');
    expect(localStorage.length).toBe(0);
  });

  it('a failed write of a newer value wins over the older keychain entry', async () => {
    const keychain = installFakeKeychain();
    await secureStorage.setItem('zenlora_refresh_token', 'r1');
    keychain.failingCommands.add('secure_set');
    expect(await secureStorage.setItem('zenlora_refresh_token', 'r2')).toBe(true);
    expect(keychain.entries.get('zenlora_refresh_token')).toBe('r1');
    expect(await secureStorage.getItem('zenlora_refresh_token')).toBe('r2');

    // Once the keychain takes a write again, it is the one read, and no copy stays in Web Storage.
    keychain.failingCommands.clear();
    await secureStorage.setItem('zenlora_refresh_token', 'r3');
    expect(await secureStorage.getItem('zenlora_refresh_token')).toBe('r3');
    expect(fallback('zenlora_refresh_token')).toBeNull();
  });
});

describe('secureStorage when the secret store never answers', () => {
  beforeEach(() => {
    localStorage.clear();
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
    delete window.__ZENLORA_BRIDGE__;
    vi.restoreAllMocks();
  });

  it('a call unanswered for 30 s fails over to Web Storage with the warning; later calls do not wait again', async () => {
    // Before, a keyring's unanswered unlock prompt kept the sign-in on "Authenticating…" for ever.
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const keychain = installFakeKeychain();
    keychain.silent = true;
    const stored = secureStorage.setItem('zenlora_access_token', 'a1');
    let settled = false;
    void stored.then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(SECURE_STORE_LIMIT_MS - 1);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await stored).toBe(true);
    expect(fallback('zenlora_access_token')).toBe('a1');
    expect(warn).toHaveBeenLastCalledWith(
      '[secureStorage] Failed to store "zenlora_access_token" in native OS keychain:',
      new Error(NO_ANSWER_TEXT),
    );

    // The rest of the sign-in does not wait another 30 s for each key.
    expect(await secureStorage.setItem('zenlora_refresh_token', 'r1')).toBe(true);
    expect(await secureStorage.getItem('zenlora_access_token')).toBe('a1');

    // Once the store answers (the prompt is answered), it is asked again.
    keychain.answer();
    await vi.advanceTimersByTimeAsync(0);
    keychain.silent = false;
    expect(await secureStorage.setItem('zenlora_staff_member', '{}')).toBe(true);
    expect(keychain.entries.get('zenlora_staff_member')).toBe('{}');
  });
});
