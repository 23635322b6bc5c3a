// The package's two backends side by side in one process, for the tests that compare them or
// test one of them directly: the native addon the main entry would load on this platform,
// and the WebAssembly module instantiated synchronously, as the main entry falls back to it.
import { existsSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const { makeApi } = require('../lib/api.js');
const { wasmApiSync } = require('../lib/wasm_backend.js');

const inPackage = (file) => fileURLToPath(new URL(`../${file}`, import.meta.url));

/** The native addon for this platform: its prebuild, else a development build, else null. */
export function nativeAddonFile() {
  const target = `${process.platform}-${process.arch}`;
  const candidates = [
    `prebuilds/${target}/node.napi${process.platform === 'linux' ? '.glibc' : ''}.node`,
    'build/Release/vlauth.node',
  ];
  for (const file of candidates) if (existsSync(inPackage(file))) return inPackage(file);
  return null;
}

/** The WebAssembly module's file (built by scripts/wasm.sh), or null. */
export function wasmModuleFile() {
  const file = inPackage('wasm/dist/vlauth.wasm');
  return existsSync(file) ? file : null;
}

/** The API over the native addon, loaded afresh (a new instance of the module). */
export function loadNative() {
  const module = { exports: {} };
  process.dlopen(module, nativeAddonFile());
  return makeApi(module.exports, 'native');
}

/** The API over a new instance of the WebAssembly module. */
export function loadWasm() {
  return wasmApiSync(readFileSync(wasmModuleFile()), makeApi);
}
