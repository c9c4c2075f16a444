// Starting sandbox servers and talking to them.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

export interface SandboxAddress {
  base: string; // http://127.0.0.1:<port>/api/v1
  control: string; // http://127.0.0.1:<port>/__faults, empty without --faults
}

export interface RunningSandbox extends SandboxAddress {
  pid: number;
  stop(): Promise<void>;
}

export const DEMO = {
  password: 'Zenlora@2025',
  director: 'director@crestwood.sch.ng',
  teacher: 'teacher@crestwood.sch.ng',
  // A teacher whose account still carries its temporary password.
  pendingChange: 'newteacher@crestwood.sch.ng',
};

export function sandboxBinary(): string {
  const explicit = process.env.ZENLORA_SANDBOX;
  const path = explicit ?? resolve(process.env.BUILD_DIR ?? 'build', 'zenlora-sandbox');
  if (!existsSync(path)) throw new Error(`sandbox binary not found at ${path}; build it first`);
  return path;
}

// Starts a server on free ports with a temporary database (or the given one); resolves once it listens.
export function startSandbox(extra: string[] = [], db?: string): Promise<RunningSandbox> {
  const dir = mkdtempSync(join(tmpdir(), 'zenlora-sandbox-test-'));
  const args = ['--port', '0', '--control-port', '0', '--db', db ?? join(dir, 'db.sqlite'), ...extra];
  const child: ChildProcess = spawn(sandboxBinary(), args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr!.on('data', (d) => (stderr += d));
  const stop = () =>
    new Promise<void>((done) => {
      // A child killed by a signal has no exit code, only the signal.
      if (child.exitCode !== null || child.signalCode !== null) {
        rmSync(dir, { recursive: true, force: true });
        return done();
      }
      child.once('exit', () => {
        rmSync(dir, { recursive: true, force: true });
        done();
      });
      child.kill('SIGTERM');
    });
  return new Promise((ok, fail) => {
    let out = '';
    // A sanitizer build seeding its demo school on a busy machine can take tens of seconds.
    const timer = setTimeout(() => {
      child.removeAllListeners('exit');
      child.kill('SIGKILL');
      fail(new Error(`sandbox did not start: ${stderr}`));
    }, 60_000);
    child.once('exit', (code) => {
      clearTimeout(timer);
      fail(new Error(`sandbox exited with ${code}: ${stderr}`));
    });
    child.stdout!.on('data', (d) => {
      out += d;
      const m = out.match(
        /listening on (http:\/\/127\.0\.0\.1:\d+\/api\/v1)(?: control (http:\/\/127\.0\.0\.1:\d+\/__faults))?/,
      );
      if (m) {
        clearTimeout(timer);
        child.removeAllListeners('exit');
        ok({ base: m[1], control: m[2] ?? '', pid: child.pid!, stop });
      }
    });
  });
}

export interface Answer<T = any> {
  status: number;
  body: T;
  headers: Headers;
}

export interface CallOptions {
  token?: string;
  body?: unknown;
  headers?: Record<string, string>;
}

export async function call<T = any>(
  base: string,
  method: string,
  path: string,
  opts: CallOptions = {},
): Promise<Answer<T>> {
  const headers: Record<string, string> = { Accept: 'application/json', ...opts.headers };
  if (opts.token) headers.Authorization = `Bearer ${opts.token}`;
  let body: string | undefined;
  if (opts.body !== undefined) {
    headers['Content-Type'] ??= 'application/json';
    body = typeof opts.body === 'string' ? opts.body : JSON.stringify(opts.body);
  }
  const res = await fetch(base + path, { method, headers, body });
  const text = await res.text();
  let parsed: any = text;
  try {
    parsed = JSON.parse(text);
  } catch {
    /* not JSON: keep the text */
  }
  return { status: res.status, body: parsed, headers: res.headers };
}

export async function login(base: string, email: string, password = DEMO.password) {
  const r = await call(base, 'POST', '/staff/login', { body: { email, password } });
  if (r.status !== 200) throw new Error(`login of ${email} failed: ${r.status} ${JSON.stringify(r.body)}`);
  return r.body.data as {
    token: string;
    refreshToken: string;
    staffMember: any;
    passwordUpdateRequired: boolean;
    noOfCa: number;
  };
}

export async function control(address: SandboxAddress, method: string, path: string, body?: unknown) {
  const r = await fetch(address.control + path, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: r.status, body: await r.json() };
}
