// Late answers. A screen that asks for one class's (date's, cycle's) data and then for another's may
// get the first answer last; it must never show it under the second choice or save onto it.
import axios from 'axios';
import { useCallback, useEffect, useRef, useState } from 'react';
import { flushSync } from 'react-dom';

/** Tickets for requests: only the newest one is current; older answers are to be dropped. */
export function createLatestGuard() {
  let newest = 0;
  return {
    /** Starts a request; its ticket says whether it is still the newest. */
    begin(): { isCurrent: () => boolean } {
      const mine = ++newest;
      return { isCurrent: () => mine === newest };
    },
    /** Makes every started request stale (the choice was cleared, the screen left). */
    invalidate() {
      newest++;
    },
  };
}

export interface LatestLoad<T> {
  /** What the last current answer gave; kept during a silent reload. */
  data: T | undefined;
  /** The key `data` was loaded for: a save must check it equals the key on screen. */
  loadedFor: string | null;
  loading: boolean;
  /** The last current failure, cleared by the next load. */
  error: unknown;
  /** Loads again for the current key; a silent reload keeps the shown data while it runs. */
  reload: (options?: { silent?: boolean }) => Promise<void>;
}

export interface LatestLoadOptions<T> {
  /** What this program already holds for a key, shown at once when the hook starts and read
   *  again behind it. */
  held?: (key: string) => T | undefined;
  /** Whether an answer says the same as the data shown; then the shown data stays, unrendered. */
  same?: (shown: T, answer: T) => boolean;
  /**
   * Draw an answer before the next frame instead of in React's next task: an answer read from
   * this computer (offline) then replaces the loading state without a frame of it being painted.
   */
  drawAtOnce?: boolean;
}

/**
 * Loads for `key` (null: nothing chosen yet) when it changes, and drops every answer that arrives
 * after the key changed again or a newer load started. The earlier request is also aborted.
 * `load` may change identity freely; the key alone decides when to load.
 */
export function useLatestLoad<T>(
  key: string | null,
  load: (signal: AbortSignal) => Promise<T>,
  options: LatestLoadOptions<T> = {},
): LatestLoad<T> {
  const [state, setState] = useState<{
    data: T | undefined;
    loadedFor: string | null;
    loading: boolean;
    error: unknown;
  }>(() => {
    const held = key !== null ? options.held?.(key) : undefined;
    return held !== undefined
      ? { data: held, loadedFor: key, loading: false, error: null }
      : { data: undefined, loadedFor: null, loading: key !== null, error: null };
  });
  // One mutable record: the newest-request guard, the running request, and the latest key and load.
  const live = useRef({ guard: createLatestGuard(), abort: null as AbortController | null, key, load, options });
  useEffect(() => {
    live.current.key = key;
    live.current.load = load;
    live.current.options = options;
  });

  const run = useCallback(async (forKey: string | null, silent: boolean) => {
    const current = live.current;
    current.abort?.abort();
    if (forKey === null) {
      current.guard.invalidate();
      setState({ data: undefined, loadedFor: null, loading: false, error: null });
      return;
    }
    const ticket = current.guard.begin();
    const controller = new AbortController();
    current.abort = controller;
    setState((s) =>
      silent && s.loadedFor === forKey
        ? s.error === null
          ? s
          : { ...s, error: null }
        : { data: undefined, loadedFor: null, loading: true, error: null },
    );
    const draw = (update: () => void) => (current.options.drawAtOnce ? flushSync(update) : update());
    try {
      const data = await current.load(controller.signal);
      const same = current.options.same;
      if (ticket.isCurrent())
        draw(() =>
          setState((s) =>
            // Read again and unchanged: the screen stays as it is, without a render.
            same &&
            s.data !== undefined &&
            s.loadedFor === forKey &&
            !s.loading &&
            s.error === null &&
            same(s.data, data)
              ? s
              : { data, loadedFor: forKey, loading: false, error: null },
          ),
        );
    } catch (error) {
      if (!ticket.isCurrent() || axios.isCancel(error)) return;
      draw(() => setState((s) => ({ ...s, loading: false, error })));
    }
  }, []);

  // Quiet: what is held for the key stays on screen while it is read again; any other key shows
  // its loading state.
  useEffect(() => {
    void run(key, true);
  }, [key, run]);

  useEffect(() => {
    const current = live.current;
    return () => {
      current.guard.invalidate();
      current.abort?.abort();
    };
  }, []);

  const reload = useCallback(
    (options?: { silent?: boolean }) => run(live.current.key, options?.silent ?? false),
    [run],
  );
  return { ...state, reload };
}
