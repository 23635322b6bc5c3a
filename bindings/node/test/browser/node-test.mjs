// The part of node:test that the shared test files use, for the browser: describe() and
// test() (with it() as an alias), optional options ({ skip }), sync or async bodies. Tests are
// collected while the files load and run one at a time by run(), which reports each result
// on the console and returns the counts.
const root = { name: '', tests: [] };
let current = root;

function args(name, options, fn) {
  if (typeof options === 'function') return [name, {}, options];
  return [name, options ?? {}, fn];
}

export function describe(...a) {
  const [name, options, fn] = args(...a);
  const suite = { name, options, tests: [] };
  current.tests.push(suite);
  const parent = current;
  current = suite;
  try {
    fn();
  } finally {
    current = parent;
  }
}

export function test(...a) {
  const [name, options, fn] = args(...a);
  current.tests.push({ name, options, fn });
}

export const it = test;
export const suite = describe;

async function runAll(node, path, results) {
  for (const t of node.tests) {
    const name = path ? `${path} > ${t.name}` : t.name;
    if (t.options?.skip) {
      results.skipped++;
      console.log(`skip ${name}`);
    } else if (t.tests) {
      await runAll(t, name, results);
    } else {
      try {
        await t.fn({ name: t.name });
        results.passed++;
        console.log(`ok ${name}`);
      } catch (e) {
        results.failed++;
        const detail = e?.stack ?? String(e);
        results.failures.push({ name, error: detail });
        console.log(`not ok ${name}\n${detail}`);
      }
    }
  }
}

/** Runs every test collected so far; resolves to { passed, failed, skipped, failures }. */
export async function run() {
  const results = { passed: 0, failed: 0, skipped: 0, failures: [] };
  await runAll(root, '', results);
  root.tests = [];
  return results;
}

export default test;
