// The load hook's drawing of an answer: with drawAtOnce it is on screen as soon as the load settles,
// before React's own next task (so no frame of the loading state is painted in between).
import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { useLatestLoad } from './latest';

function Shown({ load, atOnce }: { load: () => Promise<string>; atOnce: boolean }) {
  const got = useLatestLoad('k', load, { drawAtOnce: atOnce });
  return <p>{got.loading ? 'loading' : (got.data ?? String(got.error))}</p>;
}

afterEach(cleanup);

describe('useLatestLoad drawing an answer', () => {
  it.each([
    [true, 'the answer'],
    [false, 'loading'],
  ])('drawAtOnce %s: right after the load settles the screen shows %s', async (atOnce, expected) => {
    let settle = (_: string) => {};
    const answer = new Promise<string>((resolve) => (settle = resolve));
    render(<Shown load={() => answer} atOnce={atOnce} />);
    expect(screen.getByText('loading')).toBeTruthy();
    settle('the answer');
    // The hook's own continuation runs after the load's promise; two turns of microtasks cover it.
    await answer;
    await Promise.resolve();
    expect(screen.getByRole('paragraph').textContent).toBe(expected);
    // Without it the answer still comes, a task later.
    expect(await screen.findByText('the answer')).toBeTruthy();
  });
});
