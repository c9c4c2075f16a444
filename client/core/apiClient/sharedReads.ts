// One read for everyone who wants the same list at about the same time: the sync prefetch reads
// the student list right after sign-in, and the directory opened meanwhile waits for that read
// instead of asking the server for the same pages again. A prefetch read that ended moments ago
// answers too (the prefetch itself always reads anew: refreshing is its job). Any write, sent or
// answered, ends the sharing: a read asked for after a write never gets an answer read before it.
import axios from 'axios';

export interface SharedReadsOptions {
  /** How long after it ended a read still answers. */
  reuseMs: number;
  now?: () => number;
}

export interface SharedReads {
  /** The outcome of read(signal) for key, shared with every caller of the same key and the same
   *  writes; the read's signal aborts only once every caller waiting for it has aborted. A
   *  publishing caller (the prefetch) never takes an ended read, and its own read answers others
   *  for reuseMs after it ended. */
  run<T>(
    key: string,
    read: (signal: AbortSignal) => Promise<T>,
    options?: { signal?: AbortSignal; publish?: boolean },
  ): Promise<T>;
  /** A write was sent or answered: nothing read before it is handed out again. */
  invalidate(): void;
}

interface Entry {
  outcome: Promise<unknown>;
  endedAt: number | null;
  reusable: boolean;
  waiting: number;
  controller: AbortController;
}

const cancelled = () => new axios.CanceledError('The read was cancelled');

export function createSharedReads(options: SharedReadsOptions): SharedReads {
  const now = options.now ?? (() => Date.now());
  let reads = new Map<string, Entry>();

  function start(key: string, read: (signal: AbortSignal) => Promise<unknown>, reusable: boolean): Entry {
    const mine = reads;
    const controller = new AbortController();
    const entry: Entry = { outcome: Promise.resolve(), endedAt: null, reusable, waiting: 0, controller };
    entry.outcome = read(controller.signal).then(
      (value) => {
        entry.endedAt = now();
        return value;
      },
      (err: unknown) => {
        // A failure is for those who waited for it, never for a later caller.
        if (mine.get(key) === entry) mine.delete(key);
        throw err;
      },
    );
    mine.set(key, entry);
    return entry;
  }

  return {
    run<T>(
      key: string,
      read: (signal: AbortSignal) => Promise<T>,
      { signal, publish = false }: { signal?: AbortSignal; publish?: boolean } = {},
    ): Promise<T> {
      if (signal?.aborted) return Promise.reject(cancelled());
      let entry = reads.get(key);
      const usable =
        entry !== undefined &&
        !entry.controller.signal.aborted &&
        (entry.endedAt === null || (!publish && entry.reusable && now() - entry.endedAt <= options.reuseMs));
      if (!entry || !usable) entry = start(key, read, publish);
      const shared = entry;
      shared.waiting += 1;
      return new Promise<T>((resolve, reject) => {
        let done = false;
        const leave = () => {
          if (done) return false;
          done = true;
          signal?.removeEventListener('abort', onAbort);
          shared.waiting -= 1;
          return true;
        };
        const onAbort = () => {
          if (!leave()) return;
          // The last caller gone while the read still runs: the read itself is stopped.
          if (shared.waiting === 0 && shared.endedAt === null) {
            shared.controller.abort();
            if (reads.get(key) === shared) reads.delete(key);
          }
          reject(cancelled());
        };
        signal?.addEventListener('abort', onAbort, { once: true });
        shared.outcome.then(
          (value) => {
            if (leave()) resolve(value as T);
          },
          (err: unknown) => {
            if (leave()) reject(err instanceof Error ? err : new Error(String(err)));
          },
        );
      });
    },

    invalidate() {
      // Reads already running go on for those who asked for them; they are only not shared.
      reads = new Map();
    },
  };
}
