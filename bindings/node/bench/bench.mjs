// npm run bench: parseClaims and parseClaimsJson against the JavaScript decoders people
// use, decodeJwt of jose and jwtDecode of jwt-decode, on the C benchmark's three tokens and
// one of this package's own (bench/tokens.mjs), in one Node process. Beside the main entry's
// parseClaims (the native addon here, unless VLAUTH_IMPL says otherwise) it times the
// WebAssembly fallback's, the module instantiated synchronously as the main entry does where
// no addon fits. Each decoder is first checked to read the same claims from each token.
// Every member of each result is read in the timed loop (a decoder's object counts only once
// its members are read). Beside them, the C export's time on the same tokens, from the C
// benchmark run first in the same job (bash scripts/bench-c-claims.sh build/bench/c-claims.json;
// VLAUTH_C_CLAIMS names another file). Prints a Markdown table: CPU time per call (the best
// of several timed rounds), each parseClaims's time over the C export's, and how many times
// faster each parseClaims is than the faster of the two JavaScript decoders.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { decodeJwt } from 'jose';
import { jwtDecode } from 'jwt-decode';
import vlauth from '../index.mjs';
import { tokens } from './tokens.mjs';

const require = createRequire(import.meta.url);
const { makeApi } = require('../lib/api.js');
const { wasmApiSync } = require('../lib/wasm_backend.js');

const NOW = 1700000000;
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 9);
const ROUND_MS = Number(process.env.BENCH_ROUND_MS ?? 200);

// The WebAssembly fallback, made as index.js makes it; null when the module is not built.
function wasmFallback() {
  let bytes;
  try {
    bytes = readFileSync(new URL('../wasm/dist/vlauth.wasm', import.meta.url));
  } catch {
    return null;
  }
  return wasmApiSync(bytes, makeApi);
}
const wasm = vlauth.implementation === 'wasm' ? null : wasmFallback();

// The C export's nanoseconds per call on the small, medium and large tokens, or null.
const cFile = process.env.VLAUTH_C_CLAIMS
  ?? new URL('../../../build/bench/c-claims.json', import.meta.url).pathname;
const cTimes = existsSync(cFile) ? JSON.parse(readFileSync(cFile, 'utf8')) : null;

// Every member of a claims object (or of a decoded payload), read: a number to keep.
function readAll(c) {
  let n = c.sub.length + c.email.length + c.iss.length + c.exp + c.iat;
  n += (c.isExpired ? 1 : 0) + (c.isAdmin ? 2 : 0) + (c.hasValidGuid ? 4 : 0);
  const { permissions } = c;
  for (let i = 0; i < permissions.length; i++) n += permissions[i].length;
  return n;
}
// jose and jwt-decode give the payload: its members as the claims have them.
function readPayload(p) {
  let n = (p.sub ?? '').length + (p.email ?? '').length + (p.iss ?? '').length + p.exp + p.iat;
  const { permissions } = p;
  for (let i = 0; i < permissions.length; i++) n += permissions[i].length;
  return n;
}

const decoders = {
  parseClaims: (t) => readAll(vlauth.parseClaims(t, NOW)),
  ...(wasm ? { 'parseClaims (wasm)': (t) => readAll(wasm.parseClaims(t, NOW)) } : {}),
  parseClaimsJson: (t) => vlauth.parseClaimsJson(t, NOW).length,
  'jose decodeJwt': (t) => readPayload(decodeJwt(t)),
  jwtDecode: (t) => readPayload(jwtDecode(t)),
};

// The claims the library reports, as read from a decoded payload.
function claimsOf(payload) {
  const str = (v) => (typeof v === 'string' ? v : '');
  return {
    sub: str(payload.sub),
    email: str(payload.email),
    iss: str(payload.iss),
    exp: payload.exp,
    iat: payload.iat,
    permissions: payload.permissions.filter((p) => typeof p === 'string'),
  };
}

function check(token) {
  const { isExpired, isAdmin, hasValidGuid, ...claims } = vlauth.parseClaims(token, NOW);
  assert.deepEqual({ isExpired, isAdmin, hasValidGuid }, { isExpired: false, isAdmin: true, hasValidGuid: true });
  assert.deepEqual(claimsOf(JSON.parse(vlauth.parseClaimsJson(token, NOW))), claims);
  assert.deepEqual(claimsOf(decodeJwt(token)), claims);
  assert.deepEqual(claimsOf(jwtDecode(token)), claims);
  if (wasm) assert.deepEqual(wasm.parseClaims(token, NOW), vlauth.parseClaims(token, NOW));
}

let sink = 0;
// The process's CPU time for `calls` calls, in nanoseconds: on a shared machine it counts
// only the time this benchmark ran, as the C benchmark does.
function run(fn, token, calls) {
  const start = process.cpuUsage();
  for (let i = 0; i < calls; i++) sink ^= fn(token);
  const used = process.cpuUsage(start);
  return (used.user + used.system) * 1000;
}

// Nanoseconds per call of each decoder on `token`: the rounds of all decoders take turns, so
// that a busy moment of the machine falls on each alike, and each keeps its best round.
function measure(token) {
  const calls = {};
  for (const [name, fn] of Object.entries(decoders)) {
    let n = 1;
    while (run(fn, token, n) < ROUND_MS * 1e6 / 4) n *= 2;  // also warms it up
    calls[name] = n;
  }
  const best = {};
  for (let r = 0; r < ROUNDS; r++) {
    for (const [name, fn] of Object.entries(decoders)) {
      const ns = run(fn, token, calls[name]) / calls[name];
      best[name] = Math.min(best[name] ?? Infinity, ns);
    }
  }
  return best;
}

const names = Object.keys(decoders);
const fmt = (ns) => (ns >= 10000 ? `${(ns / 1000).toFixed(1)} µs` : `${Math.round(ns)} ns`);
// How many times faster than the faster of the JavaScript decoders, and the time over C's.
const against = wasm ? ['parseClaims', 'parseClaims (wasm)'] : ['parseClaims'];
const label = (name) => (name === 'parseClaims' ? vlauth.implementation : 'wasm');
const main = vlauth.implementation === 'native' ? 'the native addon' : 'the WebAssembly build';
console.log(`Node ${process.version}, ${vlauth.version}, parseClaims over ${main}`
  + `${wasm ? ' and over the WebAssembly fallback' : ''}, every member read; CPU time per call,`
  + ` best of ${ROUNDS} rounds of about ${ROUND_MS} ms; the C export's median from ${cTimes ? cFile : '(none)'}\n`);
const row = (cells) => `| ${cells.join(' | ')} |`;
console.log(row(['token', 'bytes', 'C export', ...names, ...against.map((n) => `${label(n)} ÷ C`),
  ...against.map((n) => `${label(n)} vs faster JS`)]));
console.log(`|---|---:|---:|${[...names, ...against, ...against].map(() => '---:|').join('')}`);
for (const { name, text } of tokens) {
  check(text);
  const ns = measure(text);
  const js = Math.min(ns['jose decodeJwt'], ns.jwtDecode);
  const c = cTimes?.[name];
  const overC = against.map((n) => (c ? `${(ns[n] / c).toFixed(2)}×` : '–'));
  const speedups = against.map((n) => `${(js / ns[n]).toFixed(2)}×`);
  console.log(row([name, text.length, c ? fmt(c) : '–', ...names.map((n) => fmt(ns[n])), ...overC, ...speedups]));
}
if (!cTimes) console.log(`\n(no C figures: bash scripts/bench-c-claims.sh ${cFile} writes them)`);
if (!wasm && vlauth.implementation !== 'wasm') {
  console.log('\n(the WebAssembly build is not there: make wasm-build makes it)');
}
if (sink === 0.5) console.log('');
