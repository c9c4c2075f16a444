// Acknowledged writes survive the server being killed (SIGKILL) mid-stream: after each restart on
// the same database every write that was answered 200 is there exactly once, and the file is sound.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { call, DEMO, login, startSandbox } from './harness';

const dir = mkdtempSync(join(tmpdir(), 'zenlora-durability-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

describe('kill -9 while writes are under way', () => {
  it('loses and repeats no acknowledged write over 4 rounds', { timeout: 120_000 }, async () => {
    const db = join(dir, 'db.sqlite');
    const acknowledged = new Set<string>();
    let serial = 0;
    for (let round = 0; round < 4; round += 1) {
      const sb = await startSandbox(round === 0 ? ['--seed', 'demo'] : [], db);
      const { token } = await login(sb.base, DEMO.director);
      const classId = (await call(sb.base, 'GET', '/class?limit=200', { token })).body.data[1].classes[0]._id;
      // Eight writers go on until the server dies under them.
      let killed = false;
      const writer = async () => {
        while (!killed) {
          const reg = `DUR/${round}/${serial++}`;
          const r = await call(sb.base, 'POST', '/student/create', {
            token,
            headers: { 'Idempotency-Key': reg },
            body: {
              firstName: 'Dur',
              lastName: 'Able',
              gender: 'male',
              registrationNumber: reg,
              class: classId,
              address: 'a',
              city: 'c',
              state: 's',
              nextOfKinFullname: 'n',
              nextOfKinPhoneNumber: '1',
              nextOfKinRelationship: 'r',
            },
          }).catch(() => null);
          if (r?.status === 200) acknowledged.add(reg);
        }
      };
      const writers = Array.from({ length: 8 }, writer);
      await new Promise((r) => setTimeout(r, 400 + 200 * round));
      process.kill(sb.pid, 'SIGKILL');
      killed = true;
      await Promise.all(writers);
      await sb.stop();
    }
    const sb = await startSandbox([], db);
    try {
      const { token } = await login(sb.base, DEMO.director);
      const regs = (await call(sb.base, 'GET', '/student?limit=2000', { token })).body.students
        .map((s: any) => s.registrationNumber as string)
        .filter((r: string) => r.startsWith('DUR/'));
      expect(acknowledged.size).toBeGreaterThan(40);
      expect(regs.filter((r: string) => acknowledged.has(r)).sort()).toEqual([...acknowledged].sort());
      expect(regs.length).toBe(new Set(regs).size);
      expect((await call(sb.base, 'GET', '/staff/me', { token })).status).toBe(200);
    } finally {
      await sb.stop();
    }
  });
});
