import { afterAll } from 'vitest';
import { stopAll } from './harness';

// Registered before the file's own hooks, so it runs after them: whatever a failed test left
// running (its program, WebKitWebDriver, Xvfb, the bus) ends with its file, not with the whole run.
afterAll(stopAll);
