// @vitest-environment node
// The house lint over a small fixture tree: each rule the client leans on must fire on the fault it
// is there for, and stay quiet on the allowed form. A rule that silently matches nothing (a wrong
// zone path, an import parser missing for no-cycle) would otherwise pass every change unnoticed.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { ESLint, type Linter } from 'eslint';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

const repo = resolve(import.meta.dirname, '../..');

const files: Record<string, string> = {
  'client/core/store.ts': `export const store = { value: 1 };\n`,
  'client/core/upward.ts': `import { Chrome } from '../workspace/chrome/Chrome';\nexport const up = Chrome;\n`,
  'client/core/ringA.ts': `import { b } from './ringB';\nexport const a = () => b;\n`,
  'client/core/ringB.ts': `import { a } from './ringA';\nexport const b = () => a;\n`,
  'client/core/lazyRing.ts': `export const load = () => import('./lazyPart');\nexport const x = 1;\n`,
  'client/core/lazyPart.ts': `import { x } from './lazyRing';\nexport const y = x;\n`,
  'client/core/promises.ts': `async function save(): Promise<void> {}\nexport function run() {\n  save();\n}\nexport function ok() {\n  void save();\n}\n`,
  'client/workspace/kit/Button.ts': `import { store } from '../../core/store';\nexport const Button = store;\n`,
  'client/workspace/kit/Upward.ts': `import { Chrome } from '../chrome/Chrome';\nimport { List } from '../../people/students/List';\nexport const k = [Chrome, List];\n`,
  'client/workspace/chrome/Chrome.ts': `export const Chrome = 1;\nexport const open = () => import('../../people/students/List');\n`,
  'client/workspace/chrome/Eager.ts': `import { List } from '../../people/students/List';\nimport type { Row } from '../../people/students/List';\nexport const e: [number, Row | null] = [List, null];\n`,
  'client/people/students/List.ts': `import { Button } from '../../workspace/kit/Button';\nimport { store } from '../../core/store';\nexport type Row = { id: string };\nexport const List = Button.value + store.value;\n`,
  'client/people/students/Reach.ts': `import { Chrome } from '../../workspace/chrome/Chrome';\nimport { Staff } from '../staff/Staff';\nimport { Fees } from '../../finance/fees/Fees';\nexport const r = [Chrome, Staff, Fees];\n`,
  'client/people/staff/Staff.ts': `export const Staff = 1;\n`,
  'client/finance/fees/Fees.ts': `export const Fees = 1;\n`,
  'client/workspace/chrome/Hooks.tsx': [
    `import { useEffect, useState } from 'react';`,
    `export function Conditional({ on }: { on: boolean }) {`,
    `  if (on) useState(0);`,
    `  return null;`,
    `}`,
    `export function Missing({ id }: { id: string }) {`,
    `  useEffect(() => console.log(id), []);`,
    `  return null;`,
    `}`,
    `export function Complete({ id }: { id: string }) {`,
    `  useEffect(() => console.log(id), [id]);`,
    `  return null;`,
    `}`,
    ``,
  ].join('\n'),
};

let dir: string;
let findings: Map<string, { rule: string | null; line: number }[]>;

beforeAll(async () => {
  // Inside the repository so that the fixtures resolve 'react' and its types from node_modules.
  mkdirSync(join(repo, 'build'), { recursive: true });
  dir = mkdtempSync(join(repo, 'build', 'lint-fixture-'));
  writeFileSync(
    join(dir, 'tsconfig.json'),
    JSON.stringify({
      compilerOptions: {
        target: 'ES2022',
        lib: ['ES2022', 'DOM'],
        module: 'ESNext',
        moduleResolution: 'Bundler',
        jsx: 'react-jsx',
        strict: true,
        noEmit: true,
        skipLibCheck: true,
        types: [],
      },
      include: ['client'],
    }),
  );
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(dirname(join(dir, path)), { recursive: true });
    writeFileSync(join(dir, path), text);
  }
  // A path held in a variable: the config is plain JavaScript without type declarations.
  const configPath = join(repo, 'eslint.config.js');
  const { houseConfig } = (await import(configPath)) as { houseConfig: (root: string) => Linter.Config[] };
  const eslint = new ESLint({ cwd: dir, overrideConfigFile: true, overrideConfig: houseConfig(dir) });
  const results = await eslint.lintFiles(['client']);
  findings = new Map(
    results.map((r) => [r.filePath.slice(dir.length + 1), r.messages.map((m) => ({ rule: m.ruleId, line: m.line }))]),
  );
}, 60_000);

afterAll(() => {
  if (dir) rmSync(dir, { recursive: true, force: true });
});

const rulesAt = (path: string) => (findings.get(path) ?? []).map((f) => `${f.line} ${f.rule}`).sort();

describe('house lint', () => {
  it.each<[string, string, string[]]>([
    ['core importing the workspace', 'client/core/upward.ts', ['1 import-x/no-restricted-paths']],
    ['a static circle', 'client/core/ringA.ts', ['1 import-x/no-cycle']],
    ['a circle through an on-demand import', 'client/core/lazyPart.ts', ['1 import-x/no-cycle']],
    [
      'a floating promise (the voided one passes)',
      'client/core/promises.ts',
      ['3 @typescript-eslint/no-floating-promises'],
    ],
    ['kit importing core only', 'client/workspace/kit/Button.ts', []],
    [
      'kit importing the chrome and a screen',
      'client/workspace/kit/Upward.ts',
      ['1 import-x/no-restricted-paths', '2 import-x/no-restricted-paths'],
    ],
    ['chrome loading a screen on demand', 'client/workspace/chrome/Chrome.ts', []],
    [
      'chrome importing a screen eagerly (a type import passes)',
      'client/workspace/chrome/Eager.ts',
      ['1 no-restricted-syntax'],
    ],
    ['a screen importing the kit and core', 'client/people/students/List.ts', []],
    [
      'a screen importing the chrome and other screens',
      'client/people/students/Reach.ts',
      ['1 import-x/no-restricted-paths', '2 import-x/no-restricted-paths', '3 import-x/no-restricted-paths'],
    ],
    [
      'a conditional hook and a missing effect dependency',
      'client/workspace/chrome/Hooks.tsx',
      ['3 react-hooks/rules-of-hooks', '7 react-hooks/exhaustive-deps'],
    ],
  ])('%s', (_name, path, expected) => {
    expect(rulesAt(path)).toEqual(expected);
  });
});
