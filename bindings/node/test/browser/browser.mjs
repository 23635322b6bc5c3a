// Headless Chromium for the package's browser runs (tests, benchmark): serves the repository
// read-only on a loopback port (the root of the npm workspace, whose node_modules/ the pages'
// import maps name), opens one page of the package and waits until the page sets
// window.result, which it returns. Everything stops by itself: the server and the browser
// are closed on every path, and a run that takes longer than `timeoutMs` is an error.
//
// The browser is Debian's Chromium (CHROMIUM overrides the path), driven by playwright-core,
// which downloads no browser of its own (chromium.mjs).
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { withBrowser } from './chromium.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../..');
const PACKAGE = 'bindings/node';

/**
 * Opens `page` (a path inside the package, with its query) and resolves to
 * { result, version }: what the page put in window.result, and Chromium's version.
 * `onLog` receives each console message of the page.
 */
export function runPage(page, { timeoutMs = 180_000, onLog = () => {} } = {}) {
  return withBrowser(ROOT, { timeoutMs, late: 'no result' }, async ({ browser, origin }) => {
    const tab = await browser.newPage();
    tab.on('console', (m) => onLog(m.text()));
    tab.on('pageerror', (e) => onLog(`page error: ${e.stack ?? e}`));
    await tab.goto(`${origin}/${PACKAGE}/${page}`);
    await tab.waitForFunction(() => window.result !== undefined, null, { timeout: 0 });
    return { result: await tab.evaluate(() => window.result), version: browser.version() };
  });
}
