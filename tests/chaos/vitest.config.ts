import { defineConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';

// The chaos run drives the real program and the sandbox for minutes; one file, on its own.
export default defineConfig({
  test: {
    root: fileURLToPath(new URL('../..', import.meta.url)),
    include: ['tests/chaos/**/*.test.ts'],
    environment: 'node',
    testTimeout: 60 * 60_000,
    hookTimeout: 120_000,
    fileParallelism: false,
    pool: 'forks',
  },
});
