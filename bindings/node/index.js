'use strict';
// The package entry: the API over the native addon, which carries the C library inside it.
const { makeApi } = require('./lib/api.js');

let addon;
try {
  addon = require('./build/Release/vlauth.node');
} catch (error) {
  // The packed addon is built for Linux x86-64; elsewhere it is built from the package's
  // sources, or the WebAssembly entry serves instead.
  throw new Error(
    `ostrevo-velunar-auth-session: no native addon for ${process.platform}-${process.arch} ` +
      `(${error.message}); build it with "npm run build" in the package, or import ` +
      `"ostrevo-velunar-auth-session/wasm", which runs everywhere`,
    { cause: error },
  );
}

module.exports = makeApi(addon);
