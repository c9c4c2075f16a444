// Lint of the client, the tests and the benchmarks (`make check`; `npx eslint .` alone).
// Type-aware rules catch promises nobody waits for and misused hooks; the import rules keep the
// client's layers pointing one way: root view and chrome -> screens (on demand) -> kit -> core.
import { readdirSync } from 'node:fs';
import js from '@eslint/js';
import { createNodeResolver, importX } from 'eslint-plugin-import-x';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

// A screen is a folder of its own under one of the screen groups.
const SCREEN_GROUPS = ['people', 'academics', 'finance'];

/** Where each layer may import from, for the tree under `root`. */
function layerZones(root) {
  const screens = SCREEN_GROUPS.flatMap((group) => {
    let entries = [];
    try {
      entries = readdirSync(`${root}/client/${group}`, { withFileTypes: true });
    } catch {
      // No screen in this group yet.
    }
    return entries.filter((e) => e.isDirectory()).map((e) => ({ group, name: e.name }));
  });
  const groupPaths = SCREEN_GROUPS.map((group) => `./client/${group}`);

  return [
    {
      target: './client/core',
      from: ['./client/workspace', ...groupPaths],
      message: 'core is the bottom layer: it imports neither the workspace nor a screen.',
    },
    {
      target: './client/workspace/kit',
      from: './client/workspace',
      except: ['./kit'],
      message: 'The kit builds on core alone.',
    },
    {
      target: './client/workspace/kit',
      from: groupPaths,
      message: 'The kit builds on core alone.',
    },
    ...screens.flatMap(({ group, name }) => [
      {
        target: `./client/${group}/${name}`,
        from: './client/workspace',
        except: ['./kit'],
        message: 'A screen imports the kit and core, not the rest of the workspace.',
      },
      {
        target: `./client/${group}/${name}`,
        from: `./client/${group}`,
        except: [`./${name}`],
        message: 'A screen never imports another screen.',
      },
      ...SCREEN_GROUPS.filter((g) => g !== group).map((other) => ({
        target: `./client/${group}/${name}`,
        from: `./client/${other}`,
        message: 'A screen never imports another screen.',
      })),
    ]),
  ];
}

// Static (non-type) imports of a screen module: the workspace loads screens on demand.
const screenSource = `/(^|\\/)(${SCREEN_GROUPS.join('|')})\\//`;

/** The house lint for the project whose root folder is `root`. */
export function houseConfig(root) {
  return tseslint.config(
    { ignores: ['client/dist/**', 'build/**', 'build-*/**', 'node_modules/**'] },
    js.configs.recommended,
    tseslint.configs.recommendedTypeChecked,
    {
      languageOptions: {
        parserOptions: { projectService: true, tsconfigRootDir: root },
      },
      plugins: { 'import-x': importX },
      settings: {
        'import-x/extensions': ['.ts', '.tsx', '.js', '.mjs'],
        'import-x/parsers': { '@typescript-eslint/parser': ['.ts', '.tsx'] },
        'import-x/resolver-next': [createNodeResolver({ extensions: ['.ts', '.tsx', '.js', '.mjs', '.json'] })],
      },
      linterOptions: { reportUnusedDisableDirectives: 'error' },
      rules: {
        '@typescript-eslint/no-floating-promises': 'error',
        '@typescript-eslint/no-misused-promises': 'error',
        // `_name` marks a parameter or binding that is there for its position only.
        '@typescript-eslint/no-unused-vars': [
          'error',
          { argsIgnorePattern: '^_', varsIgnorePattern: '^_', caughtErrors: 'none', ignoreRestSiblings: true },
        ],
        // An async function without await still turns a throw into a rejection; that is often the point.
        '@typescript-eslint/require-await': 'off',
        'import-x/no-cycle': 'error',
        'import-x/no-restricted-paths': ['error', { basePath: root, zones: layerZones(root) }],
      },
    },
    {
      files: ['client/**/*.{ts,tsx}'],
      ...reactHooks.configs.flat['recommended-latest'],
    },
    {
      files: ['client/**/*.{ts,tsx}'],
      rules: { 'react-hooks/exhaustive-deps': 'error' },
    },
    {
      files: ['client/workspace/**/*.{ts,tsx}'],
      ignores: ['client/workspace/kit/**'],
      rules: {
        'no-restricted-syntax': [
          'error',
          {
            selector: `ImportDeclaration[importKind!='type'][source.value=${screenSource}]`,
            message: 'Screens are loaded on demand: use import().',
          },
        ],
      },
    },
    {
      // Tests read wire JSON and matcher values (expect.any) that are untyped by nature, and fake
      // the host's own non-Error rejections; a wrong guess there fails the test itself.
      files: ['**/*.test.{ts,tsx}', 'client/test/**', 'tests/**'],
      rules: {
        '@typescript-eslint/no-explicit-any': 'off',
        '@typescript-eslint/no-unsafe-argument': 'off',
        '@typescript-eslint/no-unsafe-assignment': 'off',
        '@typescript-eslint/no-unsafe-call': 'off',
        '@typescript-eslint/no-unsafe-member-access': 'off',
        '@typescript-eslint/no-unsafe-return': 'off',
        '@typescript-eslint/only-throw-error': 'off',
        '@typescript-eslint/prefer-promise-reject-errors': 'off',
      },
    },
    {
      files: ['**/*.js'],
      extends: [tseslint.configs.disableTypeChecked],
      languageOptions: { globals: { process: 'readonly', console: 'readonly' } },
    },
  );
}

export default houseConfig(import.meta.dirname);
