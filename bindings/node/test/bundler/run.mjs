// The package's /wasm entry in a bundled application, as a user gets it: packs the package,
// installs the tarball alone into a throwaway copy of this page project, builds the page
// there with Vite (this project's dev dependency, installed with the repository's npm
// workspace and pinned by its lockfile), and then
//   - measures what a browser fetches besides the HTML (each emitted .js, .css and .wasm
//     file, raw and gzip -9), fails when the gzipped total is over the limit
//     (VLAUTH_WEB_MAX_GZIP_BYTES, 36000 by default) or when the module was not emitted as a
//     .wasm file of its own;
//   - serves the build on a loopback port, opens it in headless Chromium and checks that the
//     page shows the sample token's signed-in session policy, with the module fetched as
//     application/wasm and compiled while it downloads.
// The temporary directories, server, browser and child processes are gone on every path;
// the whole run has a deadline (VLAUTH_WEB_TIMEOUT_MS, 300 s by default).
//
//   node test/bundler/run.mjs        (from bindings/node, with the npm workspace installed)
import { execFileSync, spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { copyFile, mkdir, mkdtemp, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

// gzip -9 of a file, as a server would send it (the gzip tool itself: zlib at level 9 in
// Node.js comes out some hundred bytes larger on the module).
const gzip9 = (bytes) => execFileSync('gzip', ['-9c'], { input: bytes, maxBuffer: 1 << 26 }).length;

const HERE = path.dirname(fileURLToPath(import.meta.url));
const PACKAGE = path.resolve(HERE, '../..');
const PROJECT = ['index.html', 'main.js', 'vite.config.js'];
const VITE = path.dirname(createRequire(import.meta.url).resolve('vite/package.json'));
const MAX_GZIP = Number(process.env.VLAUTH_WEB_MAX_GZIP_BYTES ?? 36000);
const TIMEOUT_MS = Number(process.env.VLAUTH_WEB_TIMEOUT_MS ?? 300_000);
const MEASURED = new Set(['.js', '.mjs', '.css', '.wasm']);
// What main.js shows for its token.
const EXPECTED = {
  mode: 'signed_in',
  userId: '11111111-2222-3333-4444-555555555555',
  isSignedIn: true,
  canUseWishlist: true,
  canUseCloudLibrary: true,
};

const cleanups = [];
const children = new Set();
const abort = new AbortController();

function step(text) {
  console.log(`\n== ${text}`);
}

// Runs a command to its end and resolves to its standard output; its output (both streams)
// is printed when it fails, or when `echo` is set.
function run(command, args, { cwd, echo = false } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { cwd, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
    children.add(child);
    let stdout = '';
    let output = '';
    child.stdout.on('data', (d) => { stdout += d; output += d; });
    child.stderr.on('data', (d) => { output += d; });
    child.on('error', reject);
    child.on('close', (code, signal) => {
      children.delete(child);
      if (echo || code !== 0) console.log(output.trimEnd().replace(/^/gm, '   '));
      if (code === 0) resolve(stdout);
      else reject(new Error(`${command} ${args.join(' ')} (in ${cwd}) ended with ${signal ?? `exit code ${code}`}`));
    });
  });
}

// The files under `dir`, as sorted paths relative to it with / between names.
async function files(dir, prefix = '') {
  const found = [];
  for (const entry of await readdir(dir, { withFileTypes: true })) {
    const name = `${prefix}${entry.name}`;
    if (entry.isDirectory()) found.push(...await files(path.join(dir, entry.name), `${name}/`));
    else if (entry.isFile()) found.push(name);
  }
  return found.sort();
}

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// The table of what a browser fetches besides the HTML; throws when over the limit or when
// no .wasm file is among them.
async function measure(dist, module) {
  const rows = [];
  for (const name of await files(dist)) {
    if (!MEASURED.has(path.extname(name))) continue;
    const bytes = await readFile(path.join(dist, name));
    rows.push({ name, bytes: bytes.length, gzipped: gzip9(bytes), sha: sha256(bytes) });
  }
  const total = (key) => rows.reduce((sum, row) => sum + row[key], 0);
  console.log('| file | bytes | gzipped |\n|---|---:|---:|');
  for (const row of rows) console.log(`| ${row.name} | ${row.bytes} | ${row.gzipped} |`);
  console.log(`| total | ${total('bytes')} | ${total('gzipped')} |`);

  const wasm = rows.filter((row) => row.name.endsWith('.wasm'));
  if (wasm.length !== 1) {
    throw new Error(`the build holds ${wasm.length} .wasm files, not the module as a file of its own`);
  }
  if (wasm[0].sha !== sha256(await readFile(module))) {
    throw new Error(`${wasm[0].name} is not the installed package's wasm/dist/vlauth.wasm`);
  }
  if (total('gzipped') > MAX_GZIP) {
    throw new Error(`${total('gzipped')} bytes gzipped, over the limit of ${MAX_GZIP} (VLAUTH_WEB_MAX_GZIP_BYTES)`);
  }
  console.log(`within the limit of ${MAX_GZIP} bytes gzipped`);
  return rows;
}

// Opens the built page and checks what it shows and what it fetched.
async function check(dist, measured) {
  const { launch, serveDirectory } = await import('../browser/chromium.mjs').catch((e) => {
    throw new Error(`the browser harness is not installed (npm ci in test/browser): ${e.message}`);
  });
  const server = await serveDirectory(dist);
  cleanups.push(() => server.close());
  const browser = await launch();
  cleanups.push(() => browser.close());
  const page = await browser.newPage();
  const requests = [];
  page.on('response', (r) => requests.push({
    url: r.url(), status: r.status(), type: r.headers()['content-type'] ?? '',
  }));
  page.on('requestfailed', (r) => requests.push({ url: r.url(), status: 'failed', type: '' }));
  page.on('console', (m) => console.log(`   page: ${m.text()}`));
  page.on('pageerror', (e) => console.log(`   page error: ${e.stack ?? e}`));
  // Counts the compilations that start from a response, before the page's own code runs.
  await page.addInitScript(() => {
    const streaming = WebAssembly.instantiateStreaming;
    window.streamedCompilations = 0;
    WebAssembly.instantiateStreaming = (...args) => {
      window.streamedCompilations++;
      return streaming.apply(WebAssembly, args);
    };
  });
  await page.goto(`${server.origin}/`);
  await page.waitForFunction(() => window.result !== undefined, null, { timeout: 30_000 });
  const { result, shown, streamed } = await page.evaluate(() => ({
    result: window.result,
    shown: Object.fromEntries([...document.querySelectorAll('dd[id]')].map((dd) => [dd.id, dd.textContent])),
    streamed: window.streamedCompilations,
  }));

  console.log(`Chromium ${browser.version()} fetched:`);
  for (const r of requests) console.log(`   ${r.status} ${r.url.replace(server.origin, '')} (${r.type || 'no type'})`);
  console.log(`window.result = ${JSON.stringify(result)}`);

  const faults = [];
  if (result.error) faults.push(`the page failed: ${result.error}`);
  for (const [name, value] of Object.entries(EXPECTED)) {
    if (result[name] !== value) faults.push(`result.${name} is ${JSON.stringify(result[name])}, not ${JSON.stringify(value)}`);
    if (shown[name] !== String(value)) faults.push(`the page shows ${name} ${JSON.stringify(shown[name])}, not ${JSON.stringify(String(value))}`);
  }
  const wasm = requests.filter((r) => new URL(r.url).pathname.endsWith('.wasm'));
  if (wasm.length !== 1) faults.push(`${wasm.length} requests for a .wasm file, not one`);
  for (const r of wasm) {
    if (r.status !== 200 || r.type !== 'application/wasm') faults.push(`${r.url} came as ${r.status} ${r.type}`);
  }
  if (streamed !== 1) faults.push(`${streamed} streaming compilations, not one`);
  const names = new Set(measured.map((row) => `/${row.name}`));
  for (const r of requests) {
    const url = new URL(r.url);
    if (r.status !== 200) faults.push(`${r.url}: ${r.status}`);
    else if (url.origin !== server.origin) faults.push(`a request outside the page's origin: ${r.url}`);
    else if (url.pathname !== '/' && !names.has(url.pathname)) faults.push(`${url.pathname} was fetched but not measured`);
  }
  if (faults.length > 0) throw new Error(`the page in Chromium:\n  ${faults.join('\n  ')}`);
  console.log('the page shows the signed-in session policy; the module came as application/wasm and was compiled while it downloaded');
}

async function main() {
  const started = Date.now();
  const work = await mkdtemp(path.join(tmpdir(), 'vlauth-bundler-'));
  cleanups.push(() => rm(work, { recursive: true, force: true }));
  const app = path.join(work, 'app');

  step('npm pack');
  await readFile(path.join(PACKAGE, 'wasm/dist/vlauth.wasm')).catch(() => {
    throw new Error('wasm/dist/vlauth.wasm is missing: make wasm-build makes it');
  });
  const packed = JSON.parse(await run('npm', ['pack', '--json', '--pack-destination', work], { cwd: PACKAGE }))[0];
  const tarball = path.join(work, packed.filename);
  console.log(`${packed.filename}: ${packed.size} bytes, ${packed.entryCount} files`);

  step(`the page project, copied to ${app}, and the tarball installed there`);
  await mkdir(app);
  for (const name of PROJECT) await copyFile(path.join(HERE, name), path.join(app, name));
  // The project's package.json without its dev dependencies: the page needs the package alone.
  const { devDependencies, scripts, ...manifest } = JSON.parse(await readFile(path.join(HERE, 'package.json'), 'utf8'));
  await writeFile(path.join(app, 'package.json'), `${JSON.stringify(manifest, null, 2)}\n`);
  await run('npm', ['install', '--no-save', '--no-package-lock', '--no-audit', '--no-fund', '--offline', tarball], { cwd: app });
  const installed = (await readdir(path.join(app, 'node_modules'))).filter((name) => !name.startsWith('.'));
  if (installed.join() !== 'ostrevo-velunar-auth-session') {
    throw new Error(`installing the tarball brought ${installed.join(', ')}, not the package alone`);
  }
  const vite = JSON.parse(await readFile(path.join(VITE, 'package.json'), 'utf8'));
  console.log(`installed: ${packed.filename}; vite ${vite.version} (the npm workspace's, ${VITE})`);

  step('vite build');
  const t = Date.now();
  await run(process.execPath, [path.join(VITE, 'bin/vite.js'), 'build'], { cwd: app, echo: true });
  console.log(`vite build: ${((Date.now() - t) / 1000).toFixed(1)} s`);

  step('what a browser fetches besides the HTML');
  const dist = path.join(app, 'dist');
  const measured = await measure(dist,
    path.join(app, 'node_modules/ostrevo-velunar-auth-session/wasm/dist/vlauth.wasm'));

  step('the built page in headless Chromium');
  await check(dist, measured);
  console.log(`\nbundler check passed in ${((Date.now() - started) / 1000).toFixed(1)} s`);
}

async function cleanUp() {
  for (const child of children) {
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
  for (const cleanup of cleanups.reverse()) await Promise.resolve().then(cleanup).catch(() => {});
}

const deadline = setTimeout(() => abort.abort(new Error(`no end after ${TIMEOUT_MS / 1000} s`)), TIMEOUT_MS);
for (const signal of ['SIGINT', 'SIGTERM']) process.once(signal, () => abort.abort(new Error(`stopped by ${signal}`)));
const aborted = new Promise((_, reject) => {
  abort.signal.addEventListener('abort', () => reject(abort.signal.reason));
});

let status = 1;
try {
  await Promise.race([main(), aborted]);
  status = 0;
} catch (e) {
  console.error(`\nbundler check failed: ${e.stack ?? e}`);
} finally {
  clearTimeout(deadline);
  await cleanUp();
}
process.exit(status);
