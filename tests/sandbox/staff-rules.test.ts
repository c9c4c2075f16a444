// The staff directory's client rules held to the server: the roles a head and another manager may
// give, and whose accounts each may change, are exactly what the sandbox lets through, so the screen
// never offers what the server refuses nor hides what it allows. A server of its own, since the
// checks add members and touch records.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { givableRoles, mayManage } from '../../client/people/staff/rules';
import { ROLE_KEYS } from '../../client/workspace/kit/roles';
import { call, DEMO, login, startSandbox, type RunningSandbox } from './harness';

let sb: RunningSandbox;
let members: any[] = [];
const users = new Map<string, { token: string; record: any }>();

beforeAll(async () => {
  sb = await startSandbox(['--seed', 'demo']);
  for (const email of [DEMO.director, 'principal@crestwood.sch.ng', 'admin@crestwood.sch.ng']) {
    const s = await login(sb.base, email);
    users.set(email, { token: s.token, record: s.staffMember });
  }
  members = (await call(sb.base, 'GET', '/staff?limit=500', { token: users.get(DEMO.director)!.token })).body
    .staffMembers;
}, 60_000);

afterAll(() => sb?.stop());

describe.each(['principal@crestwood.sch.ng', 'admin@crestwood.sch.ng'])('signed in as %s', (email) => {
  it('the roles offered are the roles the server lets them give', async () => {
    const { token, record } = users.get(email)!;
    const given: string[] = [];
    for (const [i, role] of ROLE_KEYS.entries()) {
      const r = await call(sb.base, 'POST', '/staff/create', {
        token,
        body: {
          firstName: 'Role',
          surname: `Check ${i}`,
          staffId: `RC/${email[0]}/${i}`,
          phoneNumber: '0803',
          staffType: role,
        },
      });
      expect([200, 403], `${role}: ${r.body.message}`).toContain(r.status);
      if (r.status === 200) given.push(role);
    }
    expect(given.sort()).toEqual([...givableRoles(record)].sort());
  });

  it('the accounts offered for change are those the server lets them change', async () => {
    const { token, record } = users.get(email)!;
    // One demo member of each role, the signed-in member aside.
    const sample = ROLE_KEYS.map((role) => members.find((m) => m.staffType === role && m._id !== record._id)).filter(
      Boolean,
    );
    expect(sample.length).toBeGreaterThanOrEqual(ROLE_KEYS.length - 1);
    for (const member of sample) {
      const r = await call(sb.base, 'PUT', `/staff/${member._id}`, { token, body: {} });
      expect(r.status === 200, `${member.staffType}: ${r.status} ${r.body.message}`).toBe(mayManage(record, member));
    }
  });
});
