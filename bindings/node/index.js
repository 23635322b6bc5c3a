'use strict';
// The package entry: one synchronous API over whichever build of the C library fits this
// system, tried in this order:
//
//   1. the backend named by VLAUTH_IMPL ("native" or "wasm"), when the variable is set: only
//      that one is tried;
//   2. the prebuilt addon for process.platform-process.arch, prebuilds/<platform>-<arch>/
//      (on Linux only where the C library is glibc, which the Linux addons are built for);
//   3. an addon built in the package (build/Release/vlauth.node, `npm run build`);
//   4. the library compiled to WebAssembly, compiled and instantiated synchronously, which
//      Node.js allows on its main thread and in workers.
//
// `implementation` tells which serves: 'native' (2 or 3) or 'wasm' (4). When none loads, the
// error names each attempt and why it failed.
const fs = require('node:fs');
const path = require('node:path');
const { makeApi } = require('./lib/api.js');
const { wasmApiSync } = require('./lib/wasm_backend.js');

const PACKAGE = 'ostrevo-velunar-auth-session';

// A Linux system whose C library is musl (Alpine and the like) has musl's dynamic loader in
// /lib; the Linux prebuilds are built for glibc.
function isMusl() {
  try {
    return fs.readdirSync('/lib').some((name) => name.startsWith('ld-musl-'));
  } catch {
    return false;
  }
}

// The native addons to try, in order: [label, file, reason not to try it or null].
function nativeCandidates() {
  const target = `${process.platform}-${process.arch}`;
  const candidates = [];
  if (process.platform === 'linux') {
    candidates.push(['prebuild', `prebuilds/${target}/node.napi.glibc.node`,
      isMusl() ? 'built for glibc, and this system\'s C library is musl' : null]);
  } else {
    candidates.push(['prebuild', `prebuilds/${target}/node.napi.node`, null]);
  }
  candidates.push(['development build', 'build/Release/vlauth.node', null]);
  return candidates;
}

function loadNative(attempts) {
  for (const [label, file, skip] of nativeCandidates()) {
    const full = path.join(__dirname, file);
    if (skip !== null) {
      attempts.push(`${label} ${file}: ${skip}`);
    } else if (!fs.existsSync(full)) {
      attempts.push(`${label} ${file}: not present`);
    } else {
      try {
        return makeApi(require(full), 'native');
      } catch (error) {
        attempts.push(`${label} ${file}: ${error.message}`);
      }
    }
  }
  return null;
}

function loadWasm(attempts) {
  const file = 'wasm/dist/vlauth.wasm';
  try {
    return wasmApiSync(fs.readFileSync(path.join(__dirname, file)), makeApi);
  } catch (error) {
    const why = error.code === 'ENOENT' ? 'not present'
      : error instanceof WebAssembly.CompileError
        ? `this engine cannot compile the module, which needs WebAssembly SIMD (${error.message})`
        : error.message;
    attempts.push(`WebAssembly ${file}: ${why}`);
    return null;
  }
}

function load() {
  const wanted = process.env.VLAUTH_IMPL;
  if (wanted !== undefined && wanted !== '' && wanted !== 'native' && wanted !== 'wasm') {
    throw new Error(`${PACKAGE}: VLAUTH_IMPL must be "native" or "wasm", not "${wanted}"`);
  }
  const attempts = [];
  let api = null;
  if (wanted !== 'wasm') api = loadNative(attempts);
  if (api === null && wanted !== 'native') api = loadWasm(attempts);
  if (api !== null) return api;
  const only = wanted ? ` (VLAUTH_IMPL=${wanted})` : '';
  const error = new Error(`${PACKAGE}: nothing loads on ${process.platform}-${process.arch}${only}:\n`
    + attempts.map((a) => `  - ${a}`).join('\n'));
  error.attempts = attempts;
  throw error;
}

module.exports = load();
