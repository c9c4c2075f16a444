// Only web addresses leave the program, and inside the host only through its external-link service.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { openWebAddress, webAddress } from './desktop';

afterEach(() => {
  delete window.__ZENLORA_BRIDGE__;
  vi.restoreAllMocks();
});

describe('web addresses', () => {
  it.each<[string, unknown, string | null]>([
    ['https', ' https://files.example.org/a b.pdf ', 'https://files.example.org/a%20b.pdf'],
    ['http in capitals', 'HTTP://example.org/x', 'http://example.org/x'],
    ['javascript', 'javascript:alert(1)', null],
    ['javascript with blanks and case', '  JaVaScRiPt:alert(1)', null],
    ['a local file', 'file:///etc/passwd', null],
    ['data', 'data:text/html,<script>alert(1)</script>', null],
    ['a relative path', '/uploads/a.pdf', null],
    ['no text', 42, null],
  ])('%s', async (_, address, expected) => {
    expect(webAddress(address)).toBe(expected);
    const invoke = vi.fn().mockResolvedValue(null);
    window.__ZENLORA_BRIDGE__ = { invoke };
    const opened = vi.spyOn(window, 'open').mockReturnValue(null);
    expect(await openWebAddress(address)).toBe(expected !== null);
    expect(invoke.mock.calls).toEqual(expected ? [['external_open', { url: expected }]] : []);
    expect(opened).not.toHaveBeenCalled();
  });

  it('outside the host opens a browser window without access to this one', async () => {
    const opened = vi.spyOn(window, 'open').mockReturnValue(null);
    expect(await openWebAddress('https://example.org/')).toBe(true);
    expect(await openWebAddress('file:///etc/passwd')).toBe(false);
    expect(opened.mock.calls).toEqual([['https://example.org/', '_blank', 'noopener,noreferrer']]);
  });
});
