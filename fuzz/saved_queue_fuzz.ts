// The write queue's reader of saved queues, fuzzed: any Web Storage item an earlier version (or
// anyone with the profile) left is read without throwing, every entry of it is either loaded or
// set aside (none silently lost), and what is loaded is a write this program would send: a write
// method, a path under the API, a JSON body, header-safe keys. A mutation loop in the manner of
// libFuzzer, run by vite-node, taking the options fuzz/run gives every target.
//
//   saved_queue_fuzz [-max_total_time=S] [-artifact_prefix=P] [-print_final_stats=1] [DIR...]
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { createMutationQueue, MUTATION_QUEUE_KEY, SET_ASIDE_KEY } from '../client/core/mutationQueue';
import { savedWriteProblem } from '../client/core/mutationQueue/savedEntries';

const options = new Map<string, string>();
const dirs: string[] = [];
for (const arg of process.argv.slice(2)) {
  const m = /^-([a-z_]+)=(.*)$/.exec(arg);
  if (m) options.set(m[1], m[2]);
  else if (arg !== '--') dirs.push(arg);
}
const seconds = Number(options.get('max_total_time') ?? 60);
const artifactPrefix = options.get('artifact_prefix') ?? './';

// Storage in memory, as the web view's Web Storage behaves.
function memoryStorage(): Storage {
  const items = new Map<string, string>();
  return {
    get length() {
      return items.size;
    },
    clear: () => items.clear(),
    getItem: (k) => items.get(k) ?? null,
    key: (i) => [...items.keys()][i] ?? null,
    removeItem: (k) => void items.delete(k),
    setItem: (k, v) => void items.set(k, String(v)),
  };
}

const seeds: string[] = [];
for (const dir of dirs) {
  let names: string[] = [];
  try {
    names = readdirSync(dir);
  } catch {
    continue;
  }
  for (const name of names) {
    const file = join(dir, name);
    if (statSync(file).isFile()) seeds.push(readFileSync(file, 'utf8'));
  }
}
if (seeds.length === 0) seeds.push('{"state":{"mutations":[]},"version":0}');

let seed = 0x2545f491;
const random = (n: number) => {
  seed ^= seed << 13;
  seed ^= seed >>> 17;
  seed ^= seed << 5;
  return (seed >>> 0) % n;
};
const pick = <T>(list: readonly T[]) => list[random(list.length)];

// Pieces a hostile or damaged entry is made of.
const PIECES = [
  '"GET"',
  '"POST"',
  '"DELETE"',
  'null',
  'true',
  '1e999',
  '-0',
  '[]',
  '{}',
  '"//evil.example/x"',
  '"https://evil/x"',
  '"/a/../b"',
  '"/%2e%2e/x"',
  '"/x\\r\\nX: 1"',
  '"\\u0000"',
  '"FAILED"',
  '"SYNCING"',
  '"offline-mut-1-abcde"',
  '"localId"',
  '"method"',
  '"path"',
  '"payload"',
  '"idempotencyKey"',
  '"status"',
  '"__proto__"',
  ',',
  ':',
  '"',
];
const FIELDS = [
  'localId',
  'idempotencyKey',
  'method',
  'path',
  'payload',
  'status',
  'feature',
  'operation',
  'createdAt',
  'entityId',
  'errorMessage',
  'errorStatus',
  'owner',
  'displaySnapshot',
  'base',
  '__proto__',
];
const VALUES: unknown[] = [
  null,
  0,
  -1,
  1.5,
  1e308,
  '',
  'GET',
  'PUT',
  '/ok',
  '//x',
  '/../x',
  'a\r\nb',
  [],
  {},
  { nested: { deep: [1] } },
  'PENDING',
  'FAILED',
  true,
  'x'.repeat(300),
];

function mutate(text: string): string {
  const rounds = 1 + random(4);
  for (let r = 0; r < rounds; r++) {
    const at = random(text.length + 1);
    switch (random(4)) {
      case 0:
        text = text.slice(0, at) + pick(PIECES) + text.slice(at);
        break;
      case 1:
        text = text.slice(0, at) + text.slice(at + 1 + random(8));
        break;
      case 2: {
        // A field of one entry set to something else, keeping the text JSON.
        try {
          const item = JSON.parse(text) as { state?: { mutations?: unknown[] } };
          const list = item.state?.mutations;
          if (Array.isArray(list) && list.length > 0) {
            const entry = list[random(list.length)];
            if (entry && typeof entry === 'object') (entry as Record<string, unknown>)[pick(FIELDS)] = pick(VALUES);
            text = JSON.stringify(item);
          }
        } catch {
          text = text.slice(0, at) + String.fromCharCode(random(128)) + text.slice(at);
        }
        break;
      }
      default:
        text = text.slice(0, at) + text.slice(at, at + random(40)) + text.slice(at);
    }
  }
  return text;
}

const KEY_TEXT = /^[\x21-\x7e]{1,200}$/;
function check(entry: Record<string, unknown>): string | null {
  if (savedWriteProblem(entry) !== null) return 'a loaded entry fails the check';
  if (!['POST', 'PUT', 'PATCH', 'DELETE'].includes(entry.method as string)) return 'not a write method';
  const path = entry.path as string;
  if (!path.startsWith('/') || path.startsWith('//') || /\s/.test(path)) return 'a path outside the API';
  if (
    path
      .split(/[?#]/)[0]
      .split('/')
      .some((s) => s === '..' || s.toLowerCase() === '%2e%2e')
  )
    return 'a dot segment';
  if (!KEY_TEXT.test(String(entry.idempotencyKey ?? entry.localId))) return 'a key that is not header-safe';
  if (
    entry.payload !== undefined &&
    JSON.stringify(JSON.parse(JSON.stringify(entry.payload))) !== JSON.stringify(entry.payload)
  )
    return 'a body that JSON does not hold';
  return null;
}

async function one(text: string): Promise<string | null> {
  const storage = memoryStorage();
  storage.setItem(MUTATION_QUEUE_KEY, text);
  const queue = createMutationQueue({ indexedDB: null, storage: () => storage });
  await queue.getState().hydrate();
  const loaded = queue.getState().mutations;
  for (const entry of loaded) {
    const why = check(entry as unknown as Record<string, unknown>);
    if (why) return why;
  }
  // Every entry of a list of this version is loaded or set aside.
  let item: unknown;
  try {
    item = JSON.parse(text);
  } catch {
    return null;
  }
  const state = (item as { state?: unknown } | null)?.state as { mutations?: unknown } | undefined;
  const version = (item as { version?: unknown } | null)?.version;
  const list = state && typeof state === 'object' ? state.mutations : undefined;
  if (!Array.isArray(list) || (typeof version === 'number' && version !== 0)) return null;
  const setAside = JSON.parse(storage.getItem(SET_ASIDE_KEY) ?? '[]') as unknown[];
  const ids = new Set(loaded.map((m) => m.localId));
  if (ids.size + setAside.length < list.length - countDuplicates(list)) return 'an entry was lost';
  return null;
}

function countDuplicates(list: unknown[]): number {
  const seen = new Set<string>();
  let dup = 0;
  for (const e of list) {
    const id = e && typeof e === 'object' ? (e as { localId?: unknown }).localId : undefined;
    if (typeof id !== 'string') continue;
    if (seen.has(id)) dup++;
    seen.add(id);
  }
  return dup;
}

async function main() {
  const quiet = console.warn;
  console.warn = () => undefined;
  console.error = () => undefined;
  const end = Date.now() + seconds * 1000;
  let runs = 0;
  while (Date.now() < end) {
    const input = runs < seeds.length ? seeds[runs] : mutate(pick(seeds));
    runs++;
    let why: string | null;
    try {
      why = await one(input);
    } catch (err) {
      why = `the reader threw: ${String(err)}`;
    }
    if (why) {
      const file = `${artifactPrefix}crash-${createHash('sha1').update(input).digest('hex')}`;
      writeFileSync(file, input);
      quiet(`==ERROR: saved_queue_fuzz: ${why}\nTest unit written to ${file}`);
      process.exit(1);
    }
  }
  quiet(`stat::number_of_executed_units: ${runs}`);
}

void main();
