// Test support: the host's secure commands as a map that can be told to fail. Installed on the
// bridge, beside whatever other commands the bridge already answers.
import type { HostBridge } from '../native';

export interface FakeKeychain {
  entries: Map<string, string>;
  /** Every command fails. */
  failing: boolean;
  /** Only these commands fail (a keyring that reads but will not write, say). */
  failingCommands: Set<string>;
  /** Commands get no answer until `answer()` (an unlock prompt nobody answers). */
  silent: boolean;
  /** Answers every call kept waiting while silent. */
  answer(): void;
}

export function installFakeKeychain(): FakeKeychain {
  const waiting: Array<() => void> = [];
  const keychain: FakeKeychain = {
    entries: new Map(),
    failing: false,
    failingCommands: new Set(),
    silent: false,
    answer: () => waiting.splice(0).forEach((go) => go()),
  };
  const bridge = window.__ZENLORA_BRIDGE__;
  const other: HostBridge['invoke'] = (command, args) =>
    bridge ? bridge.invoke(command, args) : Promise.resolve(undefined);
  window.__ZENLORA_BRIDGE__ = {
    invoke: async (command, args) => {
      if (!command.startsWith('secure_')) return other(command, args);
      if (keychain.silent) await new Promise<void>((go) => waiting.push(go));
      if (keychain.failing || keychain.failingCommands.has(command))
        throw new Error('The name org.freedesktop.secrets was not provided');
      const key = String(args?.key);
      if (command === 'secure_set') keychain.entries.set(key, String(args?.value));
      if (command === 'secure_delete') keychain.entries.delete(key);
      return command === 'secure_get' ? (keychain.entries.get(key) ?? null) : null;
    },
  };
  return keychain;
}
