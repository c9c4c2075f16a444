// Signing in for real: the sign-in and password screens of the real program against the sandbox,
// the session kept in a real GNOME Keyring across restarts, sign-out, the demonstration session,
// and writes queued before a forced sign-out replayed once when their owner signs in again.
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { call, control, DEMO, login, startSandbox, type RunningSandbox } from '../sandbox/harness';
import { inPage, startSession, waitUntil, type Session } from './harness';

const SIGN_IN = '[data-testid="sign-in-screen"]';
const PASSWORD = '[data-testid="password-update-screen"]';
const WORKSPACE = '[data-testid="workspace-layout"]';
const KEYS = ['zenlora_access_token', 'zenlora_refresh_token', 'zenlora_staff_member'];
const ENTER = '\uE007';

/** What any client of the program's secret service finds under service and account. */
function keyringEntry(s: Session, key: string): Promise<string | null> {
  return new Promise((res, rej) => {
    const q = spawn('secret-tool', ['lookup', 'service', 'com.zenlora.desktop', 'account', key], {
      env: s.env,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let out = '';
    q.stdout.on('data', (d) => (out += d));
    q.once('error', rej);
    q.once('exit', (code) => res(code === 0 ? out : null));
  });
}

/** Every file of the profile holding the text as plain bytes (Web Storage, IndexedDB, caches). */
function filesHolding(dir: string, text: string): string[] {
  const needle = Buffer.from(text);
  const found: string[] = [];
  const walk = (d: string) => {
    for (const name of readdirSync(d)) {
      const path = join(d, name);
      const st = statSync(path, { throwIfNoEntry: false });
      if (!st) continue;
      if (st.isDirectory()) walk(path);
      else if (st.isFile() && readFileSync(path).includes(needle)) found.push(path);
    }
  };
  walk(dir);
  return found;
}

const webStorageText = (s: Session) =>
  s.driver.execute<string>(
    'return Object.keys(localStorage).map((k) => k + "=" + localStorage.getItem(k)).join("\\n")',
  );

async function fill(s: Session, css: string, text: string) {
  const el = await s.driver.find(css);
  await s.driver.clear(el);
  await s.driver.type(el, text);
}

/** Signs in through the form, ending with the Enter key. */
async function signIn(s: Session, email: string, password: string) {
  await s.waitFor(SIGN_IN);
  await fill(s, 'input[name="email"]', email);
  await fill(s, 'input[name="password"]', password + ENTER);
}

const ledgerCreates = async (sandbox: RunningSandbox) =>
  (
    (await control(sandbox, 'GET', '/ledger')).body.data as Array<{
      path: string;
      idempotencyKey: string;
      status: number;
    }>
  ).filter((e) => e.path.replace(/\?.*$/, '').endsWith('/student/create'));

describe('signing in for real', () => {
  let sandbox: RunningSandbox;
  let s: Session | undefined;
  let profile = '';
  let accessToken = '';
  let refreshToken = '';

  const open = async () => {
    s = await startSession(profile ? { profile } : { keepProfile: true });
    profile = s.profile;
    return s;
  };
  const restart = async () => {
    await s?.stop();
    s = undefined;
    return open();
  };

  beforeAll(async () => {
    sandbox = await startSandbox(['--seed', 'demo', '--faults']);
  });
  afterAll(async () => {
    await s?.stop();
    if (profile) rmSync(profile, { recursive: true, force: true });
    await sandbox?.stop();
  });

  it('shows the sign-in face, its offline notice, and the server message for a wrong password', async () => {
    await open();
    await s!.waitFor(SIGN_IN);
    await inPage(s!, 'H.setApiBaseUrl(arguments[0]);', sandbox.base);
    expect(await s!.driver.execute('return document.activeElement && document.activeElement.name')).toBe('email');
    await s!.screenshot('signin-1-empty');

    await s!.driver.execute(`Object.defineProperty(navigator, 'onLine', { configurable: true, get: () => false });
                            window.dispatchEvent(new Event('offline'));`);
    await s!.waitFor('[data-testid="offline-notice"]');
    await s!.screenshot('signin-3-offline');
    await s!.driver.execute(`delete navigator.onLine; window.dispatchEvent(new Event('online'));`);

    const refused = await call(sandbox.base, 'POST', '/staff/login', {
      body: { email: DEMO.director, password: 'not-the-password' },
    });
    expect(refused.status).toBe(401);
    await signIn(s!, DEMO.director, 'not-the-password');
    await s!.waitFor('[role="alert"]');
    expect(await s!.driver.text(await s!.driver.find('[role="alert"]'))).toBe(refused.body.message);
    expect(await s!.driver.execute('return document.querySelector(\'input[name="email"]\').value')).toBe(DEMO.director);
    await s!.screenshot('signin-2-error');
  });

  it('signs the director in; the tokens sit in the keyring only', async () => {
    await signIn(s!, DEMO.director, DEMO.password);
    await s!.waitFor(WORKSPACE);
    ({ accessToken, refreshToken } = await inPage<{ accessToken: string; refreshToken: string }>(
      s!,
      'const a = H.authStore.getState(); return { accessToken: a.accessToken, refreshToken: a.refreshToken };',
    ));
    expect(accessToken).toMatch(/\S{8}/);
    expect(await keyringEntry(s!, 'zenlora_access_token')).toBe(accessToken);
    expect(await keyringEntry(s!, 'zenlora_refresh_token')).toBe(refreshToken);
    expect(JSON.parse((await keyringEntry(s!, 'zenlora_staff_member')) ?? 'null')).toMatchObject({
      email: DEMO.director,
    });
    const stored = await webStorageText(s!);
    expect(stored).not.toContain(accessToken);
    expect(stored).not.toContain(refreshToken);
    expect(stored).not.toContain('zenlora-secure-fallback:');
  });

  it('starts again with the sandbox stopped straight into the workspace, with no token on disk in the clear', async () => {
    expect((await control(sandbox, 'POST', '/down')).status).toBe(200);
    await restart();
    await s!.waitFor(WORKSPACE);
    expect(await inPage(s!, 'return H.authStore.getState().accessToken;')).toBe(accessToken);
    await s!.screenshot('session-restored-offline');
    await s!.stop();
    s = undefined;
    expect(filesHolding(profile, accessToken)).toEqual([]);
    expect(filesHolding(profile, refreshToken)).toEqual([]);
    expect((await control(sandbox, 'POST', '/up')).status).toBe(200);
  });

  it('signs out back to the sign-in face and leaves no keyring entry', async () => {
    await open();
    await s!.waitFor(WORKSPACE);
    await inPage(s!, 'return H.authStore.getState().logout();');
    await s!.waitFor(SIGN_IN);
    for (const key of KEYS) expect(await keyringEntry(s!, key)).toBeNull();
  });

  it('a first sign-in with a temporary password goes through the password change into the workspace', async () => {
    await signIn(s!, DEMO.pendingChange, DEMO.password);
    await s!.waitFor(PASSWORD);
    expect(await s!.driver.execute('return document.activeElement && document.activeElement.name')).toBe(
      'currentPassword',
    );
    await s!.screenshot('password-1-empty');

    await fill(s!, 'input[name="currentPassword"]', DEMO.password);
    await fill(s!, 'input[name="newPassword"]', 'Fresh#Pass2026');
    await fill(s!, 'input[name="confirmPassword"]', 'Fresh#Pass2027' + ENTER);
    await s!.waitFor('[role="alert"]');
    expect(await s!.driver.text(await s!.driver.find('[role="alert"]'))).toBe('The new passwords do not match.');
    await s!.screenshot('password-2-error');

    expect((await control(sandbox, 'POST', '/down')).status).toBe(200);
    await fill(s!, 'input[name="confirmPassword"]', 'Fresh#Pass2026' + ENTER);
    await waitUntil(
      'the offline answer',
      async () =>
        (await s!.driver.execute<string>(
          'const a = document.querySelector(\'[role="alert"]\'); return a ? a.textContent : ""',
        )) === 'You need an internet connection to set your password.' || undefined,
    );
    await s!.screenshot('password-3-offline');
    expect((await control(sandbox, 'POST', '/up')).status).toBe(200);

    await s!.driver.click(await s!.driver.find('button[type="submit"]'));
    await s!.waitFor(WORKSPACE);
    expect(JSON.parse((await keyringEntry(s!, 'zenlora_staff_member')) ?? 'null')).toMatchObject({
      passwordUpdateRequired: false,
    });
    await expect(login(sandbox.base, DEMO.pendingChange, 'Fresh#Pass2026')).resolves.toMatchObject({
      passwordUpdateRequired: false,
    });
    await inPage(s!, 'return H.authStore.getState().logout();');
  });

  it('the demonstration session opens with no server at all', async () => {
    await s!.waitFor(SIGN_IN);
    expect((await control(sandbox, 'POST', '/down')).status).toBe(200);
    const buttons = await s!.driver.findAll('button');
    for (const b of buttons) {
      if ((await s!.driver.text(b)) === 'Explore Dashboard as School Director (Offline Demo)') await s!.driver.click(b);
    }
    await s!.waitFor(WORKSPACE);
    expect(await inPage(s!, 'return H.authStore.getState().user.school.schoolName;')).toBe(
      'Zenlora Demonstration Academy',
    );
    await s!.screenshot('session-demo');
    await inPage(s!, 'return H.authStore.getState().logout();');
    await s!.waitFor(SIGN_IN);
    expect((await control(sandbox, 'POST', '/up')).status).toBe(200);
  });

  it('a forced sign-out keeps two queued writes, and the same staff member signing in replays each once', async () => {
    await signIn(s!, DEMO.director, DEMO.password);
    await s!.waitFor(WORKSPACE);
    const classId = await inPage<string>(
      s!,
      `return H.apiClient.get('/class').then((r) => r.data.data[0].classes[0]._id);`,
    );
    const before = await ledgerCreates(sandbox);

    expect((await control(sandbox, 'POST', '/down')).status).toBe(200);
    const ids: string[] = [];
    for (const n of [1, 2]) {
      const run = await inPage<{ pending: boolean; localId: string }>(
        s!,
        `const body = arguments[0];
         return H.mutationQueue.getState().run(
           { feature: 'students', operation: 'CREATE', method: 'POST', path: '/student/create', payload: body },
           H.apiClient);`,
        {
          firstName: 'Queued',
          lastName: `Writer${n}`,
          registrationNumber: `E2E-FORCED-${Date.now()}-${n}`,
          gender: 'male',
          class: classId,
        },
      );
      expect(run.pending).toBe(true);
      ids.push(run.localId);
    }

    // The server forgets every session and refuses the refresh: the session ends by itself.
    expect((await control(sandbox, 'POST', '/expire-tokens', { kind: 'all' })).status).toBe(200);
    expect((await control(sandbox, 'POST', '/up')).status).toBe(200);
    await inPage(s!, `return H.apiClient.get('/student', { limit: 1 }).catch(() => null);`);
    await s!.waitFor(SIGN_IN);
    expect(await inPage<string[]>(s!, 'return H.mutationQueue.getState().mutations.map((m) => m.localId);')).toEqual(
      ids,
    );
    expect(await ledgerCreates(sandbox)).toEqual(before);

    await signIn(s!, DEMO.director, DEMO.password);
    await s!.waitFor(WORKSPACE);
    await waitUntil(
      'the replay',
      async () => (await inPage<number>(s!, 'return H.mutationQueue.getState().mutations.length;')) === 0 || undefined,
    );
    const applied = (await ledgerCreates(sandbox)).slice(before.length);
    expect(applied.map((e) => [e.idempotencyKey, e.status])).toEqual(ids.map((id) => [id, 200]));
  });
});
