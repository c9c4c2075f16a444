import { defineConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';

// Contract tests of the sandbox server. One server (started by globalSetup) serves every file;
// files run one after another because fault rules and down/up act on the whole server.
export default defineConfig({
  test: {
    root: fileURLToPath(new URL('../..', import.meta.url)),
    include: ['tests/sandbox/**/*.test.ts'],
    environment: 'node',
    globalSetup: ['tests/sandbox/globalSetup.ts'],
    testTimeout: 90_000,
    // A test or hook may start servers of its own (see harness.ts for the start limit).
    hookTimeout: 90_000,
    fileParallelism: false,
  },
});
