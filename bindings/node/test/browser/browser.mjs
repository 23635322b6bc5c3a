// Headless Chromium for the package's browser runs (tests, benchmark): serves the package
// directory read-only on a loopback port, opens one page of it and waits until the page sets
// window.result, which it returns. Everything stops by itself: the server and the browser
// are closed on every path, and a run that takes longer than `timeoutMs` is an error.
//
// The browser is Debian's Chromium (CHROMIUM overrides the path), driven by playwright-core,
// which downloads no browser of its own.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const PACKAGE = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.json': 'application/json',
};

function serve() {
  return createServer(async (req, res) => {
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
}

/**
 * Opens `page` (a path inside the package, with its query) and resolves to
 * { result, version }: what the page put in window.result, and Chromium's version.
 * `onLog` receives each console message of the page.
 */
export async function runPage(page, { timeoutMs = 180_000, onLog = () => {} } = {}) {
  const server = serve();
  let browser;
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`no result after ${timeoutMs / 1000} s`)), timeoutMs);
  });
  const run = async () => {
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    browser = await chromium.launch({
      executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
      headless: true,
      args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    });
    const tab = await browser.newPage();
    tab.on('console', (m) => onLog(m.text()));
    tab.on('pageerror', (e) => onLog(`page error: ${e.stack ?? e}`));
    await tab.goto(`http://127.0.0.1:${server.address().port}/${page}`);
    await tab.waitForFunction(() => window.result !== undefined, null, { timeout: 0 });
    return { result: await tab.evaluate(() => window.result), version: browser.version() };
  };
  try {
    return await Promise.race([run(), timeout]);
  } finally {
    clearTimeout(timer);
    await browser?.close().catch(() => {});
    server.close();
  }
}
