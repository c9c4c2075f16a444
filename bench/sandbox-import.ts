// Sandbox: a read while a 2,000-row student import is being applied. GET /staff/me is sent again
// and again, one at a time, for as long as the import runs; its slowest answer is measured beside
// the floor, the same read on the idle server in the same run. Run by bench/rows/20-sandbox.
import { call, DEMO, login, startSandbox } from '../tests/sandbox/harness';

const ROWS = 2000;
const GOAL_MS = 100;

const sb = await startSandbox(['--seed', 'demo']);
try {
  const token = (await login(sb.base, DEMO.director)).token;
  const timedRead = async () => {
    const t0 = performance.now();
    const r = await call(sb.base, 'GET', '/staff/me', { token });
    if (r.status !== 200) throw new Error(`GET /staff/me answered ${r.status}`);
    return performance.now() - t0;
  };
  const idle: number[] = [];
  for (let i = 0; i < 200; i += 1) idle.push(await timedRead());

  const rows = Array.from({ length: ROWS }, (_, i) => ({
    firstName: 'Bench',
    lastName: `Row${i}`,
    gender: i % 2 ? 'female' : 'male',
    registrationNumber: `BENCH/${i}`,
    classCode: 'JSS1',
    address: '1 Bench Road',
    city: 'Ikeja',
    state: 'Lagos',
    nextOfKinFullname: 'Parent',
    nextOfKinPhoneNumber: '0800',
    nextOfKinRelationship: 'Parent',
  }));
  const t0 = performance.now();
  let importDone = false;
  const imported = call<{ createdCount?: number }>(sb.base, 'POST', '/student/bulk-create', { token, body: rows }).then(
    (r) => {
      importDone = true;
      return r;
    },
  );
  const during: number[] = [];
  while (!importDone) during.push(await timedRead());
  const answer = await imported;
  const importMs = performance.now() - t0;
  if (answer.status !== 200 || answer.body.createdCount !== ROWS) throw new Error(`import answered ${answer.status}`);

  const max = (xs: number[]) => Math.max(...xs);
  const p50 = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const slowest = max(during);
  const verdict = slowest <= GOAL_MS ? 'met' : 'MISSED';
  console.log(`   ${ROWS}-row import took ${importMs.toFixed(0)} ms; ${during.length} reads meanwhile:`);
  console.log(
    `     GET /staff/me during the import  slowest ${slowest.toFixed(1)} ms, median ${p50(during).toFixed(1)} ms   goal <= ${GOAL_MS} ms, ${verdict}; ${(slowest / max(idle)).toFixed(2)}x of floor`,
  );
  console.log(
    `     floor: GET /staff/me, idle server  slowest ${max(idle).toFixed(1)} ms, median ${p50(idle).toFixed(1)} ms`,
  );
} finally {
  await sb.stop();
}
