// The pieces of the browser harness that other runs share (the bundled page's check, the
// cold-start benchmark): Debian's Chromium launched headless by playwright-core, with the
// options of browser.mjs, a read-only static server of one directory on a loopback port,
// with the content types a browser needs (application/wasm for streaming compilation), and
// the two together for one run with a deadline.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { chromium } from 'playwright-core';

export const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
};

/** Headless Chromium (CHROMIUM overrides /usr/bin/chromium); the caller closes it. */
export function launch() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}

/**
 * Serves the files under `root` (GET only; a path ending in / gives its index.html) on
 * 127.0.0.1 at a free port. Resolves to { origin, close }.
 */
export async function serveDirectory(root) {
  root = path.resolve(root);
  const server = createServer(async (req, res) => {
    let pathname = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    if (pathname.endsWith('/')) pathname += 'index.html';
    const file = path.join(root, pathname);
    if (req.method !== 'GET' || !file.startsWith(root + path.sep)) {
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
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise((resolve) => {
      server.closeAllConnections?.();
      server.close(() => resolve());
    }),
  };
}

/**
 * Serves `root`, launches Chromium and resolves to what `use({ browser, origin })` resolves
 * to. The browser and the server are closed on every path; a run that takes longer than
 * `timeoutMs` is an error, `${late} after N s`.
 */
export async function withBrowser(root, { timeoutMs, late }, use) {
  let server;
  let browser;
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${late} after ${timeoutMs / 1000} s`)), timeoutMs);
  });
  const run = async () => {
    server = await serveDirectory(root);
    browser = await launch();
    return use({ browser, origin: server.origin });
  };
  try {
    return await Promise.race([run(), timeout]);
  } finally {
    clearTimeout(timer);
    await browser?.close().catch(() => {});
    await server?.close();
  }
}
