// The host's message bridge. Only this directory talks to it; everything else goes through
// apiClient, updateStore, etc.

/** The error text of every native call that the caller's signal cut short. */
export const REQUEST_CANCELLED = 'Request cancelled';

export interface HostBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  /** What the host offers beyond its commands (for instance "http-loopback"). */
  readonly offers?: readonly string[];
}

declare global {
  interface Window {
    __ZENLORA_BRIDGE__?: HostBridge;
  }
}

/** The bridge's presence is how the client knows it runs inside the desktop host. */
export function isInsideHost(): boolean {
  return typeof window !== 'undefined' && typeof window.__ZENLORA_BRIDGE__?.invoke === 'function';
}

/** Whether the host offers the named feature beside its commands. */
export function hostOffers(feature: string): boolean {
  const offers = typeof window !== 'undefined' ? window.__ZENLORA_BRIDGE__?.offers : undefined;
  return Array.isArray(offers) && offers.includes(feature);
}

/** Calls a named host command; rejects with an Error carrying the host's error text. */
export async function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const bridge = typeof window !== 'undefined' ? window.__ZENLORA_BRIDGE__ : undefined;
  if (!bridge) throw new Error('The desktop host bridge is not available');
  try {
    return (await bridge.invoke(command, args)) as T;
  } catch (err) {
    throw err instanceof Error ? err : new Error(String(err));
  }
}
