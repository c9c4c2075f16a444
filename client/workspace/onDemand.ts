import { useEffect, useState } from 'react';

// A part of the client that the first bundle leaves out (the workspace, the forced password change):
// fetched once, when first asked for, and kept. A failed fetch is not kept, so asking again retries.
// A face is kept as the function that renders it, so its component stays the module's own.
export interface OnDemand<T> {
  /** Starts the fetch if it has not started; resolves with the module's part. */
  load(): Promise<T>;
  /** The part, once it has arrived. */
  loaded(): T | undefined;
}

export function onDemand<T>(fetchModule: () => Promise<T>): OnDemand<T> {
  let pending: Promise<T> | undefined;
  let value: T | undefined;
  return {
    load() {
      pending ??= fetchModule().then(
        (v) => (value = v),
        (err: unknown) => {
          pending = undefined;
          throw err;
        },
      );
      return pending;
    },
    loaded: () => value,
  };
}

export { afterNextPaint } from './kit/afterPaint';

/** Starts a part's fetch ahead of need; a failure is left to the caller that asks for it later. */
export const prefetch = (part: { load(): Promise<unknown> }) => void part.load().catch(() => undefined);

/** How long to wait before asking again for a part whose fetch failed. */
export const RETRY_MS = 1_000;

/**
 * The part while `wanted`, once it has arrived; undefined until then, so the caller keeps showing
 * what it shows now. A fetch that fails is retried, since a view waiting for it has nothing else.
 */
export function useOnDemand<T>(part: OnDemand<T>, wanted: boolean): T | undefined {
  const [value, setValue] = useState(() => part.loaded());
  useEffect(() => {
    if (!wanted || value !== undefined) return;
    let live = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const attempt = () => {
      part.load().then(
        (v) => {
          if (live) setValue(() => v);
        },
        (err: unknown) => {
          console.error('[onDemand] Could not load a part of the client:', err);
          if (live) timer = setTimeout(attempt, RETRY_MS);
        },
      );
    };
    attempt();
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [part, wanted, value]);
  return value;
}
