// What the two `/wasm` entries share: given where the module's bytes come from, the
// package's `load()`, `memoryBytes()` and `VlauthError` (index.mjs: the module as its own
// file; single-file.mjs: the module inside the JavaScript).
import { makeApi, VlauthError } from './dist/api.mjs';
import { wasmHost } from './dist/backend.mjs';

const MEDIA_TYPE = 'application/wasm';

// Compiles and instantiates the module from `bytes` (a BufferSource) or a fetch Response:
// a response served as application/wasm is compiled while it downloads; any other is read
// to the end first (instantiateStreaming refuses another media type).
async function instantiate(bytes, imports) {
  if (typeof Response === 'function' && bytes instanceof Response) {
    const response = bytes;
    const type = (response.headers.get('content-type') ?? '').split(';')[0].trim().toLowerCase();
    if (type === MEDIA_TYPE && typeof WebAssembly.instantiateStreaming === 'function') {
      return WebAssembly.instantiateStreaming(response, imports);
    }
    bytes = new Uint8Array(await response.arrayBuffer());
    // Not a module at all (a server's or a dev server's HTML page in its place, say).
    if (bytes[0] !== 0 || bytes[1] !== 0x61 || bytes[2] !== 0x73 || bytes[3] !== 0x6d) {
      throw new Error(`ostrevo-velunar-auth-session/wasm: ${response.url} is not the WebAssembly `
        + `module but ${bytes.length} bytes of ${type || 'unknown type'}`);
    }
  }
  return WebAssembly.instantiate(bytes, imports);
}

/** `source()` resolves to the module's bytes or to a Response carrying them. */
export function loader(source) {
  const memories = new WeakMap();
  let loading = null;

  async function start() {
    const host = wasmHost();
    let instance;
    try {
      ({ instance } = await instantiate(await source(), host.imports));
    } catch (e) {
      if (!(e instanceof WebAssembly.CompileError)) throw e;
      throw new Error('ostrevo-velunar-auth-session/wasm: this engine cannot compile the module '
        + '(it needs WebAssembly SIMD)', { cause: e });
    }
    const api = host.api(instance, makeApi);
    memories.set(api, host.memoryBytes);
    return api;
  }

  /**
   * Compiles and instantiates the WebAssembly module (once; later calls give the same
   * object) and resolves to the package's API: the same functions, documents and errors as
   * the native addon. A failed load (the module could not be fetched) may be tried again.
   */
  function load() {
    if (loading === null) {
      loading = start();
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
  function memoryBytes(api) {
    const bytes = memories.get(api);
    if (bytes === undefined) throw new TypeError('not an API object from load()');
    return bytes();
  }

  return { load, memoryBytes, VlauthError };
}
