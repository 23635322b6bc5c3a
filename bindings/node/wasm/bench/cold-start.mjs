// The cold start of the WebAssembly build in headless Chromium, beside jose's: the time from
// import() of the /wasm entry to the first parseClaims answer (the entry's script and
// dist/vlauth.wasm fetched from a loopback server, the module compiled and instantiated), and
// from import() of jose's decodeJwt to its first answer. Each is bundled into one script by
// esbuild first, as an application ships them (the /wasm entry's module stays its own file).
// Every sample is a page of cold-start.html in a browser context of its own, so no HTTP cache
// nor compiled code is left from the one before; the two take turns, after one warm-up
// sample each that is not counted (it pays for the browser's own first start, which is not
// the page's).
//
//   node wasm/bench/cold-start.mjs [samples]      (bench.mjs prints it after its own tables)
import { copyFile, mkdir } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';
import { withBrowser } from '../../test/browser/chromium.mjs';

const PACKAGE = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const BUNDLES = path.join(PACKAGE, 'build/bench/cold-start');
const GUID = '11111111-2222-3333-4444-555555555555';
const DECODERS = {
  wasm: 'wasm parseClaims',
  jose: 'jose decodeJwt',
};

async function sample(browser, origin, decoder) {
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    await page.goto(`${origin}/wasm/bench/cold-start.html?decoder=${decoder}`);
    await page.waitForFunction(() => window.result !== undefined, null, { timeout: 30_000 });
    const result = await page.evaluate(() => window.result);
    if (result.error) throw new Error(`cold start of ${decoder}: ${result.error}`);
    if (result.sub !== GUID) throw new Error(`cold start of ${decoder}: sub ${JSON.stringify(result.sub)}`);
    return result;
  } finally {
    await context.close();
  }
}

// The two scripts the page imports, into build/bench/cold-start: vlauth.mjs (the /wasm entry,
// its module copied beside it as dist/vlauth.wasm, where the entry looks) and jose.mjs.
async function bundle() {
  await mkdir(path.join(BUNDLES, 'dist'), { recursive: true });
  await copyFile(path.join(PACKAGE, 'wasm/dist/vlauth.wasm'), path.join(BUNDLES, 'dist/vlauth.wasm'));
  const options = { bundle: true, minify: true, format: 'esm', platform: 'browser', logLevel: 'error' };
  await build({ ...options, entryPoints: [path.join(PACKAGE, 'wasm/index.mjs')], outfile: path.join(BUNDLES, 'vlauth.mjs') });
  await build({
    ...options,
    stdin: { contents: "export { decodeJwt } from 'jose';", resolveDir: PACKAGE },
    outfile: path.join(BUNDLES, 'jose.mjs'),
  });
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

function table(runs) {
  const ms = (v) => `${v.toFixed(1)} ms`;
  const lines = [
    '| decoder, from import() to the first answer | median | min | max | requests | bytes fetched |',
    '|---|---:|---:|---:|---:|---:|',
  ];
  for (const [decoder, results] of Object.entries(runs)) {
    const times = results.map((r) => r.ms);
    const { requests, bytes } = results[0];
    lines.push(`| ${DECODERS[decoder]} | ${ms(median(times))} | ${ms(Math.min(...times))} | ${ms(Math.max(...times))} | ${requests} | ${bytes} |`);
  }
  return lines.join('\n');
}

/**
 * Takes `samples` cold starts of each decoder and resolves to the Markdown text to print: a
 * heading line, then the table (median, min and max in ms; the requests and bytes a
 * cold start fetched). Throws when a page fails or the run takes over `timeoutMs`.
 */
export async function coldStart({ samples = 7, timeoutMs = 120_000 } = {}) {
  await bundle();
  return withBrowser(PACKAGE, { timeoutMs, late: 'cold start: no end' }, async ({ browser, origin }) => {
    const runs = Object.fromEntries(Object.keys(DECODERS).map((d) => [d, []]));
    for (const decoder of Object.keys(DECODERS)) await sample(browser, origin, decoder);
    for (let i = 0; i < samples; i++) {
      for (const decoder of Object.keys(DECODERS)) runs[decoder].push(await sample(browser, origin, decoder));
    }
    return `Cold start in Chromium ${browser.version()}: median of ${samples} fresh browser contexts each (no HTTP or code cache), each decoder bundled by esbuild and served from a loopback server\n\n${table(runs)}`;
  });
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  try {
    console.log(`\n${await coldStart({ samples: Number(process.argv[2] ?? 7) })}`);
  } catch (e) {
    console.error(e.stack ?? e);
    process.exitCode = 1;
  }
}
