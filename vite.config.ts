import { defineConfig, type Plugin } from 'vite';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

// The client is built from client/ into client/dist, which the host packs into its executable.
// Build settings arrive from CMake as ZENLORA_* environment variables (see CMakeLists.txt).
const env = (name: string, fallback: string) => process.env[name] ?? fallback;
const packageVersion = (): string =>
  (JSON.parse(readFileSync(new URL('./package.json', import.meta.url), 'utf8')) as { version: string }).version;

// The root document names its script one level up (client/boot.ts). The build resolves that
// path itself; the dev server would ask for it outside the served root, so point it at the file.
const devEntry: Plugin = {
  name: 'zenlora-dev-entry',
  apply: 'serve',
  transformIndexHtml: (html) =>
    html.replace('src="../boot.ts"', `src="/@fs${fileURLToPath(new URL('./client/boot.ts', import.meta.url))}"`),
};

// The client's first chunk (the one holding main.tsx) is named in the root document's head as a
// preload: its bytes arrive while the loading screen paints, and it is only compiled and run once the
// root script imports it, after that first frame.
const preloadClient: Plugin = {
  name: 'zenlora-preload-client',
  apply: 'build',
  transformIndexHtml: {
    order: 'post',
    handler(_html, ctx) {
      const client = Object.values(ctx.bundle ?? {}).find(
        (c) => c.type === 'chunk' && c.moduleIds.some((id) => id.endsWith('/client/main.tsx')),
      );
      if (!client) throw new Error('The build holds no chunk with client/main.tsx');
      return [
        {
          tag: 'link',
          attrs: { rel: 'preload', as: 'script', crossorigin: true, href: `/${client.fileName}` },
          injectTo: 'head',
        },
      ];
    },
  },
};

export default defineConfig({
  root: fileURLToPath(new URL('./client/assets', import.meta.url)),
  // Copied as is to the dist root under fixed names (the favicon).
  publicDir: fileURLToPath(new URL('./client/assets/public', import.meta.url)),
  base: '/',
  plugins: [devEntry, preloadClient],
  define: {
    __ZENLORA_API_BASE_URL__: JSON.stringify(env('ZENLORA_API_BASE_URL', 'http://127.0.0.1:8787/api/v1')),
    __ZENLORA_UPDATE_ENDPOINT__: JSON.stringify(env('ZENLORA_UPDATE_ENDPOINT', '')),
    // The build's version setting (CMake's project version); the package's own outside a CMake build.
    __ZENLORA_VERSION__: JSON.stringify(env('ZENLORA_VERSION', packageVersion())),
    __ZENLORA_AUTOMATION__: JSON.stringify(env('ZENLORA_AUTOMATION', '0') === '1'),
  },
  esbuild: { jsx: 'automatic' },
  build: {
    outDir: fileURLToPath(new URL('./client/dist', import.meta.url)),
    emptyOutDir: true,
    // Logos and fonts stay separate files so the packed table serves them by name.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    target: 'es2022',
    sourcemap: false,
  },
  test: {
    root: fileURLToPath(new URL('.', import.meta.url)),
    include: ['client/**/*.test.{ts,tsx}', 'tests/lint/**/*.test.ts'],
    environment: 'jsdom',
    setupFiles: ['client/test/setup.ts'],
    restoreMocks: true,
    // Above several of the setup's 10 s waits: a limit on how long a test may take is a timed test.
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
