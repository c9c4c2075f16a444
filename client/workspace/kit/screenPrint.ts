// The chrome's print buttons print what the active screen says is its document (a whole ledger,
// every row of a filtered list) rather than what happens to be drawn; a screen that says nothing
// gets a copy of its area.
import { useEffect, useRef } from 'react';
import { printScreenArea } from './PrintHost';

let registered: (() => void) | null = null;

/** While the calling screen is shown, the chrome's print button calls `print`. */
export function useScreenPrint(print: () => void): void {
  const latest = useRef(print);
  useEffect(() => {
    latest.current = print;
  });
  useEffect(() => {
    const mine = () => latest.current();
    registered = mine;
    return () => {
      if (registered === mine) registered = null;
    };
  }, []);
}

/** What the chrome's print button does. */
export function printScreen(): void {
  if (registered) registered();
  else printScreenArea();
}
