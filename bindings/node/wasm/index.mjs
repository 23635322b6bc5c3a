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
// The module is its own file, dist/vlauth.wasm, named below in the form bundlers recognise
// (`new URL('…', import.meta.url)`: Vite and webpack copy it beside the bundle and rewrite
// the address). A browser fetches it and compiles it while it downloads; Node.js reads it
// from disk. wasm/single-file.mjs is the same entry with the module inside the JavaScript,
// for hosts that want one file.
import { loader } from './loader.mjs';

const MODULE_URL = new URL('./dist/vlauth.wasm', import.meta.url);

// The module's bytes, or a response that streams them.
async function source() {
  if (MODULE_URL.protocol === 'file:' && globalThis.process?.versions?.node !== undefined) {
    // Loaded from disk where Node.js's modules are at hand (Node.js, Bun, Deno, an Electron
    // renderer with Node.js integration): read the file. The name is held in a variable so
    // that bundlers leave this import alone.
    const fs = 'node:fs/promises';
    const { readFile } = await import(/* @vite-ignore */ /* webpackIgnore: true */ fs);
    return readFile(MODULE_URL);
  }
  let response;
  try {
    response = await fetch(MODULE_URL);
  } catch (e) {
    if (MODULE_URL.protocol !== 'file:') throw e;
    throw new Error(`ostrevo-velunar-auth-session/wasm: a page cannot fetch ${MODULE_URL}; serve it `
      + 'over HTTP(S) (or an Electron protocol handler), or import '
      + 'ostrevo-velunar-auth-session/wasm/single-file, which carries the module inside', { cause: e });
  }
  if (!response.ok) {
    throw new Error(`ostrevo-velunar-auth-session/wasm: fetching ${MODULE_URL} gave HTTP ${response.status}`);
  }
  return response;
}

export const { load, memoryBytes, VlauthError } = loader(source);
