import type { TestProject } from 'vitest/node';
import { startSandbox, type RunningSandbox, type SandboxAddress } from './harness';

declare module 'vitest' {
  export interface ProvidedContext {
    sandbox: SandboxAddress;
  }
}

let server: RunningSandbox | undefined;

export async function setup(project: TestProject) {
  server = await startSandbox(['--seed', 'demo', '--faults']);
  project.provide('sandbox', { base: server.base, control: server.control });
}

export async function teardown() {
  await server?.stop();
}
