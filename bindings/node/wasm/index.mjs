// The WebAssembly entry of the package (`ostrevo-velunar-auth-session/wasm`), for browsers
// and Node alike:
//
//   import { load } from 'ostrevo-velunar-auth-session/wasm';
//   const vlauth = await load();
//   vlauth.sessionPolicy(token, { now: new Date() });
//
// `load()` gives the same API as the native addon: the argument checks, errors and documents
// come from the same code (lib/api.js, turned into an ES module by the build), over a backend
// that calls the library compiled to WebAssembly instead of the addon.
//
// The backend itself is lib/wasm_backend.js, which the main entry also uses when it falls back
// to WebAssembly in Node.js; here the module is compiled and instantiated asynchronously, as
// browsers and Electron renderers require of a module this size on their main thread.
import moduleBase64 from './dist/vlauth-wasm.mjs';
import { makeApi, VlauthError } from './dist/api.mjs';
import { wasmHost } from './dist/backend.mjs';

// The module's bytes, decoded once from the base64 the build embedded.
let moduleBytes = null;
function bytesOfModule() {
  if (moduleBytes === null) {
    const binary = atob(moduleBase64);
    moduleBytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) moduleBytes[i] = binary.charCodeAt(i);
  }
  return moduleBytes;
}

async function instantiate() {
  const host = wasmHost();
  let instance;
  try {
    ({ instance } = await WebAssembly.instantiate(bytesOfModule(), host.imports));
  } catch (e) {
    if (!(e instanceof WebAssembly.CompileError)) throw e;
    throw new Error('ostrevo-velunar-auth-session/wasm: this engine cannot compile the module '
      + '(it needs WebAssembly SIMD)', { cause: e });
  }
  const api = host.api(instance, makeApi);
  memories.set(api, host.memoryBytes);
  return api;
}

const memories = new WeakMap();
let loading = null;

/**
 * Compiles and instantiates the WebAssembly module (once; later calls give the same object)
 * and resolves to the package's API: the same functions, documents and errors as the native
 * addon.
 */
export function load() {
  if (loading === null) {
    loading = instantiate();
    loading.catch(() => {
      loading = null;
    });
  }
  return loading;
}

/**
 * The size in bytes of the WebAssembly memory behind an API object from load(): it grows
 * only when the library needs more than it ever has, and never shrinks.
 */
export function memoryBytes(api) {
  const bytes = memories.get(api);
  if (bytes === undefined) throw new TypeError('not an API object from load()');
  return bytes();
}

export { VlauthError };
