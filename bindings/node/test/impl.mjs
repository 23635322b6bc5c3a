// The implementation under test: the native package, or with VLAUTH_IMPL=wasm the
// WebAssembly build, which gives the same API.
let vlauth;
if (globalThis.process?.env?.VLAUTH_IMPL === 'wasm') {
  const { load } = await import('../wasm/index.mjs');
  vlauth = await load();
} else {
  vlauth = (await import('../index.mjs')).default;
}

export { vlauth };
