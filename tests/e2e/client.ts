// The client's own stores in a running program, through its automation hooks
// (window.__ZENLORA_AUTOMATION_HOOKS__), for end-to-end tests against the sandbox.
import { rmSync } from 'node:fs';
import { afterAll, beforeAll, expect } from 'vitest';
import { control, DEMO, startSandbox, type RunningSandbox } from '../sandbox/harness';
import { inPage, startSession, type Session, type SessionOptions } from './harness';

export const SIGN_IN = '[data-testid="sign-in-screen"]';

export interface LedgerEntry {
  seq: number;
  method: string;
  path: string;
  idempotencyKey: string | null;
  account: string;
  status: number;
}

/** A started program that has loaded its local copy and write queue (the sign-in face follows
 *  both) and points at the sandbox. */
export async function openProgram(sandbox: RunningSandbox, options: SessionOptions): Promise<Session> {
  const s = await startSession(options);
  await s.waitFor(SIGN_IN);
  expect(await s.driver.execute('return Object.keys(window.__ZENLORA_AUTOMATION_HOOKS__ || {}).sort()')).toEqual(
    expect.arrayContaining([
      'apiClient',
      'authStore',
      'mutationQueue',
      'offlineCache',
      'refreshClient',
      'schoolStore',
      'setApiBaseUrl',
    ]),
  );
  await inPage(s, 'H.setApiBaseUrl(arguments[0]);', sandbox.base);
  return s;
}

/** Signs the director in through the program's own API client and hands the tokens to its session store. */
export function signInDirector(s: Session): Promise<{ token: string; refreshToken: string }> {
  return inPage(
    s,
    `return H.apiClient.post('/staff/login', { email: arguments[0], password: arguments[1] }).then((r) => {
       const { token, refreshToken } = r.data.data;
       H.authStore.getState().setTokens(token, refreshToken);
       return { token, refreshToken };
     });`,
    DEMO.director,
    DEMO.password,
  );
}

/** What the write queue's database holds, oldest first. */
export function savedQueue<T = Record<string, unknown>>(s: Session): Promise<T[]> {
  return inPage<T[]>(
    s,
    `return new Promise((resolve, reject) => {
       const req = indexedDB.open('zenlora-write-queue');
       req.onerror = () => reject(req.error);
       req.onsuccess = () => {
         const db = req.result;
         const all = db.transaction('mutations', 'readonly').objectStore('mutations').getAll();
         all.onerror = () => reject(all.error);
         all.onsuccess = () => { db.close(); resolve(all.result); };
       };
     });`,
  );
}

/** The sandbox's ledger of applied writes whose path (without query) ends with the given one. */
export async function ledger(sandbox: RunningSandbox, pathEnd: string): Promise<LedgerEntry[]> {
  const r = await control(sandbox, 'GET', '/ledger');
  expect(r.status).toBe(200);
  return (r.body.data as LedgerEntry[]).filter((e) => e.path.replace(/\?.*$/, '').endsWith(pathEnd));
}

/**
 * One sandbox (demo seed, fault controls) for a test file, and the program started against it as
 * often as the file likes on one profile, so each start sees what the last one left; all of it
 * goes when the file ends.
 */
export function programFixture() {
  let sandbox: RunningSandbox | undefined;
  let session: Session | undefined;
  let profile: string | undefined;
  beforeAll(async () => {
    sandbox = await startSandbox(['--seed', 'demo', '--faults']);
  });
  afterAll(async () => {
    await session?.stop();
    if (profile) rmSync(profile, { recursive: true, force: true });
    await sandbox?.stop();
  });
  return {
    get sandbox(): RunningSandbox {
      if (!sandbox) throw new Error('the sandbox did not start');
      return sandbox;
    },
    /** Ends the running program, if any (however it was left), and starts it again. */
    async start(options: Pick<SessionOptions, 'processGroup'> = {}): Promise<Session> {
      await session?.stop();
      session = undefined;
      session = await openProgram(this.sandbox, profile ? { ...options, profile } : { ...options, keepProfile: true });
      profile ??= session.profile;
      return session;
    },
  };
}
