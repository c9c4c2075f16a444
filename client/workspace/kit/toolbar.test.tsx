import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { Profiler, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SearchBox } from './toolbar';

// The frames are the test's to give.
let frames: FrameRequestCallback[] = [];
beforeEach(() => {
  frames = [];
  vi.spyOn(window, 'requestAnimationFrame').mockImplementation((frame) => frames.push(frame));
  vi.spyOn(window, 'cancelAnimationFrame').mockImplementation((id) => {
    frames[id - 1] = () => undefined;
  });
});
afterEach(cleanup);

/** A screen holding the search text, as the lists do; `heard` lists what it was told. */
function Screen({ heard, afterPaint }: { heard: string[]; afterPaint?: boolean }) {
  const [search, setSearch] = useState('');
  return (
    <>
      <SearchBox
        placeholder="Search..."
        value={search}
        afterPaint={afterPaint}
        onChange={(text) => {
          heard.push(text);
          setSearch(text);
        }}
      />
      <button type="button" onClick={() => setSearch('')}>
        Clear
      </button>
      <output>{search}</output>
    </>
  );
}

const box = () => screen.getByRole<HTMLInputElement>('searchbox', { name: 'Search' });
const type = (text: string) => fireEvent.change(box(), { target: { value: text } });
/** Paints the frame asked for, then lets the task after it run. */
const paint = () =>
  act(async () => {
    frames.splice(0).forEach((frame) => frame(performance.now()));
    await new Promise((resolve) => setTimeout(resolve, 0));
  });

describe('SearchBox', () => {
  it('tells the screen of every keystroke at once', () => {
    const heard: string[] = [];
    render(<Screen heard={heard} />);
    type('a');
    type('ad');
    expect(heard).toEqual(['a', 'ad']);
    expect(screen.getByRole('status').textContent).toBe('ad');
  });

  it('after paint: shows each keystroke at once, and tells the screen once its frame is painted, the last text only', async () => {
    const heard: string[] = [];
    render(<Screen heard={heard} afterPaint />);
    type('a');
    type('ad');
    expect(box().value).toBe('ad');
    expect(heard).toEqual([]);
    expect(screen.getByRole('status').textContent).toBe('');
    await paint();
    expect(heard).toEqual(['ad']);
    expect(screen.getByRole('status').textContent).toBe('ad');
    expect(box().value).toBe('ad');

    type('ada');
    await paint();
    expect(heard).toEqual(['ad', 'ada']);
    // Nothing more to tell.
    await paint();
    expect(heard).toEqual(['ad', 'ada']);
  });

  it("after paint: a keystroke renders and changes nothing but the box's text until its frame is painted", async () => {
    const heard: string[] = [];
    const renders: string[] = [];
    render(
      <Profiler id="screen" onRender={(_id, phase) => renders.push(phase)}>
        <Screen heard={heard} afterPaint />
      </Profiler>,
    );
    renders.length = 0;
    const changes = new MutationObserver(() => undefined);
    changes.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    type('a');
    type('ad');
    expect(box().value).toBe('ad');
    expect(renders).toEqual([]);
    // Not even the input's own attributes are written again.
    expect(changes.takeRecords()).toEqual([]);
    changes.disconnect();
    await paint();
    expect(heard).toEqual(['ad']);
    expect(renders).not.toEqual([]);
  });

  it('after paint: what is typed while the screen takes up the last text stays in the box', async () => {
    const heard: string[] = [];
    render(<Screen heard={heard} afterPaint />);
    type('c');
    await act(async () => {
      frames.splice(0).forEach((frame) => frame(performance.now()));
      await new Promise((resolve) => setTimeout(resolve, 0));
      type('ch');
    });
    expect(box().value).toBe('ch');
    await paint();
    expect(heard).toEqual(['c', 'ch']);
    expect(box().value).toBe('ch');
  });

  it('after paint: a text the screen sets itself replaces what is in the box', async () => {
    const heard: string[] = [];
    render(<Screen heard={heard} afterPaint />);
    type('okafor');
    await paint();
    fireEvent.click(screen.getByRole('button', { name: 'Clear' }));
    expect(box().value).toBe('');
    await paint();
    expect(heard).toEqual(['okafor']);
  });
});
