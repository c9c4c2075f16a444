import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ReactNode } from 'react';
import { onDemand, RETRY_MS, useOnDemand, type OnDemand } from './onDemand';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function Face() {
  return <p data-testid="face">arrived</p>;
}
const renderFace = () => <Face />;

function Shell({ part, wanted }: { part: OnDemand<() => ReactNode>; wanted: boolean }) {
  const arrived = useOnDemand(part, wanted);
  return arrived ? arrived() : <p data-testid="waiting">waiting</p>;
}

describe('onDemand', () => {
  it('fetches once however often it is asked, and keeps what arrived', async () => {
    const fetchModule = vi.fn(async () => renderFace);
    const part = onDemand(fetchModule);
    expect(part.loaded()).toBeUndefined();
    const [a, b] = await Promise.all([part.load(), part.load()]);
    expect(a).toBe(renderFace);
    expect(b).toBe(renderFace);
    await part.load();
    expect(fetchModule).toHaveBeenCalledTimes(1);
    expect(part.loaded()).toBe(renderFace);
  });

  it('fetches nothing until wanted, then shows the part', async () => {
    const fetchModule = vi.fn(async () => renderFace);
    const part = onDemand(fetchModule);
    const { rerender } = render(<Shell part={part} wanted={false} />);
    await act(async () => {});
    expect(fetchModule).not.toHaveBeenCalled();
    rerender(<Shell part={part} wanted />);
    await act(async () => {});
    expect(screen.getByTestId('face').textContent).toBe('arrived');
  });

  it('asks again after a failed fetch, so a view waiting for it is not stuck', async () => {
    vi.useFakeTimers();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const fetchModule = vi
      .fn<() => Promise<() => ReactNode>>()
      .mockRejectedValueOnce(new Error('chunk missing'))
      .mockResolvedValue(renderFace);
    render(<Shell part={onDemand(fetchModule)} wanted />);
    await act(async () => {});
    expect(screen.getByTestId('waiting')).toBeTruthy();
    expect(fetchModule).toHaveBeenCalledTimes(1);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(RETRY_MS);
    });
    expect(fetchModule).toHaveBeenCalledTimes(2);
    expect(screen.getByTestId('face')).toBeTruthy();
  });
});
