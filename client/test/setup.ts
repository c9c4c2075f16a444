import 'fake-indexeddb/auto';

// jsdom has no CSS.escape; the web view does. The tab bar uses it to find a tab by its id.
if (typeof globalThis.CSS === 'undefined') (globalThis as { CSS?: unknown }).CSS = {};
if (typeof CSS.escape !== 'function') {
  CSS.escape = (value: string) => value.replace(/[^\w-]/g, (ch) => `\\${ch}`);
}
