// The client's table of roles per write, held to what the sandbox enforces: for every action and
// every role key, a demo account of that role sends the write and is refused by the role check
// exactly when the table leaves its role out. The writes name no existing record and carry empty
// bodies, so those let through are refused later (400, 404) and change nothing; a server of its own
// keeps the shared one untouched even so.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { actionRoles, ROLE_KEYS, type Action } from '../../client/workspace/kit/roles';
import { call, DEMO, login, startSandbox, type RunningSandbox } from './harness';

const ROLE_REFUSAL = 'You do not have permission to perform this action.';
const NO_SUCH_RECORD = '000000000000000000000000';

let sb: RunningSandbox;
const tokens = new Map<string, string>();

beforeAll(async () => {
  sb = await startSandbox(['--seed', 'demo']);
  const director = (await login(sb.base, DEMO.director)).token;
  const staff = (await call(sb.base, 'GET', '/staff?limit=500', { token: director })).body.staffMembers as Array<
    Record<string, unknown>
  >;
  // One plain account per role: active, no delegated roles, no temporary password.
  for (const role of ROLE_KEYS) {
    const member = staff.find(
      (s) =>
        s.staffType === role &&
        s.status === 'active' &&
        !s.isUniversalDirector &&
        !s.passwordUpdateRequired &&
        Array.isArray(s.permissions) &&
        s.permissions.length === 0,
    );
    if (!member) throw new Error(`the demo school has no plain ${role} account`);
    tokens.set(role, (await login(sb.base, member.email as string)).token);
  }
}, 120_000);

afterAll(() => sb?.stop());

describe('the role table', () => {
  const actions = Object.keys(actionRoles) as Action[];

  it.each(actions)('%s admits exactly the roles the server admits', async (action) => {
    const rule = actionRoles[action];
    const path = rule.path.replace(/\{[^}]+\}/g, NO_SUCH_RECORD);
    const admitted: string[] = [];
    for (const role of ROLE_KEYS) {
      const r = await call(sb.base, rule.method, path, { token: tokens.get(role), body: {} });
      // A refusal of the account or a missing route would make every role look refused or admitted.
      expect(r.status === 404 || r.status === 405 ? r.body?.message : '').not.toMatch(/^Cannot [A-Z]+ \//);
      expect(r.status, `${role} ${rule.method} ${path}`).not.toBe(401);
      if (!(r.status === 403 && r.body?.message === ROLE_REFUSAL)) admitted.push(role);
    }
    expect(admitted.sort()).toEqual([...rule.roles].sort());
  });
});
