// A start-up step that can be begun before the code that needs it is ready: begun at most once
// ahead, and handed to the first taker. A taker that finds none ahead begins its own.
export interface AheadOfTime<T> {
  begin(): void;
  take(): T;
  /** The step begun ahead and not yet taken, if any, left in place. */
  peek(): T | undefined;
}

export function aheadOfTime<T>(start: () => T): AheadOfTime<T> {
  let ahead: T | undefined;
  return {
    begin() {
      ahead ??= start();
    },
    take() {
      const run = ahead ?? start();
      ahead = undefined;
      return run;
    },
    peek: () => ahead,
  };
}
