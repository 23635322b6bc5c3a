// The implementation under test: the package's main entry, which serves the native addon or
// the WebAssembly module as it finds them (VLAUTH_IMPL=native|wasm names one); with
// VLAUTH_ENTRY=wasm, the `/wasm` entry's asynchronous load() instead, as in browsers.
let vlauth;
if (globalThis.process?.env?.VLAUTH_ENTRY === 'wasm') {
  const { load } = await import('../wasm/index.mjs');
  vlauth = await load();
} else {
  vlauth = (await import('../index.mjs')).default;
}

export { vlauth };
