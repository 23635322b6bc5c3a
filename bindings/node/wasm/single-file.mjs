// The `/wasm` entry with the module inside the JavaScript, as base64
// (`ostrevo-velunar-auth-session/wasm/single-file`): the same `load()`, for hosts that want
// one file and no second request. It weighs about a third more than the module fetched as
// its own file, and a browser cannot compile it while it downloads; `/wasm` is the entry to
// use wherever a bundler or a server can deliver the `.wasm` file.
import moduleBase64 from './dist/vlauth-wasm.mjs';
import { loader } from './loader.mjs';

async function source() {
  const binary = atob(moduleBase64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export const { load, memoryBytes, VlauthError } = loader(source);
