// Runs the package's shared API tests against the WebAssembly build in headless Chromium:
// serves the package directory on a loopback port, opens a page that maps node:test and
// node:assert/strict to small shims and imports the test files, and prints what each test
// did. Exits non-zero when a test fails, none ran, or the run takes too long.
//
//   node test/browser/run.mjs [test file, relative to test/ ...]
//
// The browser is Debian's Chromium (CHROMIUM overrides the path), driven by playwright-core,
// which downloads no browser of its own.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const PACKAGE = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const FILES = process.argv.length > 2
  ? process.argv.slice(2)
  : ['api.test.mjs', 'jose.test.mjs', '../wasm/test/wasm.test.mjs'];
const TIMEOUT_MS = 180_000;

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.json': 'application/json',
};

// Files of the package directory only, read-only.
const server = createServer(async (req, res) => {
  const file = path.join(PACKAGE, decodeURIComponent(new URL(req.url, 'http://x').pathname));
  if (req.method !== 'GET' || !file.startsWith(PACKAGE + path.sep)) {
    res.writeHead(403).end();
    return;
  }
  try {
    const body = await readFile(file);
    res.writeHead(200, { 'content-type': TYPES[path.extname(file)] ?? 'application/octet-stream' });
    res.end(body);
  } catch {
    res.writeHead(404).end();
  }
});

let browser;
const timer = setTimeout(async () => {
  console.error(`browser tests: no result after ${TIMEOUT_MS / 1000} s`);
  await browser?.close().catch(() => {});
  process.exit(1);
}, TIMEOUT_MS);

let failed = 1;
try {
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  const page = await browser.newPage();
  page.on('console', (m) => console.log(m.text()));
  page.on('pageerror', (e) => console.log(`page error: ${e.stack ?? e}`));
  const query = FILES.map((f) => `file=${encodeURIComponent(`../${f}`)}`).join('&');
  await page.goto(`http://127.0.0.1:${port}/test/browser/index.html?${query}`);
  await page.waitForFunction(() => window.testResults !== undefined, null, { timeout: TIMEOUT_MS - 10_000 });
  const results = await page.evaluate(() => window.testResults);
  console.log(`\nChromium ${browser.version()}: ${FILES.join(', ')}`);
  console.log(`${results.passed} passed, ${results.failed} failed, ${results.skipped} skipped`);
  failed = results.failed > 0 || results.passed === 0 ? 1 : 0;
} catch (e) {
  console.error(`browser tests: ${e.stack ?? e}`);
} finally {
  clearTimeout(timer);
  await browser?.close().catch(() => {});
  server.close();
}
process.exit(failed);
