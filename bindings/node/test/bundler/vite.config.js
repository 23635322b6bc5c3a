// Vite's production build of the page, as plain as Vite makes it. The page loads no chunk
// of its own later, so the polyfill of <link rel="modulepreload"> would be weight for nothing.
//
// optimizeDeps matters only to Vite's dev server (`npx vite` here), as it does to any
// application: pre-bundled, the entry would move to node_modules/.vite/deps/, where
// `new URL('./dist/vlauth.wasm', import.meta.url)` names no file (the server answers with
// the page's HTML and the module does not compile). Excluded, the entry is served from the
// package itself, beside its module. The production build does not read it.
export default {
  optimizeDeps: { exclude: ['ostrevo-velunar-auth-session'] },
  build: {
    modulePreload: { polyfill: false },
  },
};
