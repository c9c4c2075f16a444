import 'fake-indexeddb/auto';
import { configure } from '@testing-library/dom';

// A wait in these tests stands for "until the screen has done it", never for "within this long":
// how fast it happens belongs to the benchmarks. On a busy machine (several builds at once, or two
// cores in CI) an on-demand screen's first compile, a whole screen over the fake network or a
// queued write reaching the fake disk takes seconds, so a wait gets far longer than the library's
// 1 s. A wait that can never be met still fails, only later. vite.config.ts gives each test and
// hook a limit above several such waits; a file or a call that sets a shorter one brings the flake back.
configure({ asyncUtilTimeout: 10_000 });

// jsdom has no CSS.escape; the web view does. The tab bar uses it to find a tab by its id.
if (typeof globalThis.CSS === 'undefined') (globalThis as { CSS?: unknown }).CSS = {};
if (typeof CSS.escape !== 'function') {
  CSS.escape = (value: string) => value.replace(/[^\w-]/g, (ch) => `\\${ch}`);
}
