// Runs the package's shared tests against the WebAssembly build in headless Chromium: a page
// maps node:test and node:assert/strict to small shims, imports the test files and runs them.
// Prints what each test did; exits non-zero when a test fails, none ran, or the run takes
// too long.
//
//   node test/browser/run.mjs [test file, relative to test/ ...]
import { runPage } from './browser.mjs';

const FILES = process.argv.length > 2
  ? process.argv.slice(2)
  : ['api.test.mjs', 'jose.test.mjs', '../wasm/test/wasm.test.mjs', '../wasm/test/loader.test.mjs'];

let failed = 1;
try {
  const query = FILES.map((f) => `file=${encodeURIComponent(`../${f}`)}`).join('&');
  const { result, version } = await runPage(`test/browser/index.html?${query}`, {
    onLog: (line) => console.log(line),
  });
  console.log(`\nChromium ${version}: ${FILES.join(', ')}`);
  console.log(`${result.passed} passed, ${result.failed} failed, ${result.skipped} skipped`);
  failed = result.failed > 0 || result.passed === 0 ? 1 : 0;
} catch (e) {
  console.error(`browser tests: ${e.stack ?? e}`);
}
process.exit(failed);
