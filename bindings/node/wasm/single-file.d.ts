// Types of ostrevo-velunar-auth-session/wasm/single-file: those of the `/wasm` entry, which it
// is with the module inside the JavaScript.
export * from './index.js';
