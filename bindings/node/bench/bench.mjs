// npm run bench: parseClaims and parseClaimsJson against the JavaScript decoders people
// use, decodeJwt of jose and jwtDecode of jwt-decode, on the C benchmark's three tokens, in
// one Node process. Each decoder is first checked to read the same claims from each token.
// Prints a Markdown table: CPU time per call (the best of several timed rounds) and
// how many times faster parseClaims is than the faster of the two.
import assert from 'node:assert/strict';
import { decodeJwt } from 'jose';
import { jwtDecode } from 'jwt-decode';
import vlauth from '../index.mjs';
import { tokens } from './tokens.mjs';

const NOW = 1700000000;
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 9);
const ROUND_MS = Number(process.env.BENCH_ROUND_MS ?? 200);

const decoders = {
  parseClaims: (t) => vlauth.parseClaims(t, NOW),
  parseClaimsJson: (t) => vlauth.parseClaimsJson(t, NOW),
  'jose decodeJwt': (t) => decodeJwt(t),
  jwtDecode: (t) => jwtDecode(t),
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
}

let sink = 0;
// The process's CPU time for `calls` calls, in nanoseconds: on a shared machine it counts
// only the time this benchmark ran, as the C benchmark does.
function run(fn, token, calls) {
  const start = process.cpuUsage();
  for (let i = 0; i < calls; i++) sink ^= fn(token) === null ? 1 : 0;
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
console.log(`Node ${process.version}, ${vlauth.version}; CPU time per call, best of ${ROUNDS} rounds of about ${ROUND_MS} ms\n`);
console.log(`| token | bytes | ${names.join(' | ')} | parseClaims vs faster JS |`);
console.log(`|---|---:|${names.map(() => '---:|').join('')}---:|`);
for (const { name, text } of tokens) {
  check(text);
  const ns = measure(text);
  const speedup = Math.min(ns['jose decodeJwt'], ns.jwtDecode) / ns.parseClaims;
  console.log(`| ${name} | ${text.length} | ${names.map((n) => fmt(ns[n])).join(' | ')} | ${speedup.toFixed(1)}× |`);
}
if (sink === 42) console.log('');
