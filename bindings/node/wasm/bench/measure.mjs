// The benchmark's measurement, the same in Node and in a browser: nanoseconds per call of
// each decoder on each token (the best of several rounds taken in turns), after checking
// that the decoders agree on each token's claims. The clock is the caller's: the process's
// CPU time in Node, as the native benchmark counts; performance.now() in a browser.
const NOW = 1700000000;

// The claims the library reports, as read from a decoded payload.
function claimsOf(payload) {
  const str = (v) => (typeof v === 'string' ? v : '');
  return JSON.stringify([str(payload.sub), str(payload.email), str(payload.iss), payload.exp,
    payload.iat, payload.permissions.filter((p) => typeof p === 'string')]);
}

// Every member of the claims (or of a decoded payload) read: a decoder's object counts only
// once its members are read. The stage-by-stage page reads them the same way.
export function readAll(c) {
  let n = (c.sub ?? '').length + (c.email ?? '').length + (c.iss ?? '').length + c.exp + c.iat;
  n += (c.isExpired ? 1 : 0) + (c.isAdmin ? 2 : 0) + (c.hasValidGuid ? 4 : 0);
  const { permissions } = c;
  for (let i = 0; i < permissions.length; i++) n += permissions[i].length;
  return n;
}

let sink = 0;
let clock = () => performance.now();

// Calls per batch, so that one batch takes about a millisecond, after a warm-up long enough
// for the engines' optimizing compilers (WebAssembly's included) to have taken over.
function batchOf(fn, token) {
  const warm = clock();
  while (clock() - warm < 300) for (let i = 0; i < 50; i++) sink ^= fn(token);
  let batch = 1;
  for (;;) {
    const start = clock();
    for (let i = 0; i < batch; i++) sink ^= fn(token);
    if (clock() - start > 1) return batch;
    batch *= 2;
  }
}

function round(fn, token, batch, roundMs) {
  let calls = 0;
  const start = clock();
  let now = start;
  while (now - start < roundMs) {
    for (let i = 0; i < batch; i++) sink ^= fn(token);
    calls += batch;
    now = clock();
  }
  return ((now - start) * 1e6) / calls;
}

// ns per call of each decoder on `token`: the best of `rounds` rounds, the decoders taking
// turns round by round, so that a busy moment of the machine falls on all of them alike.
function nsPerCall(decoders, token, rounds, roundMs) {
  const entries = Object.entries(decoders).map(([name, fn]) => ({ name, fn, batch: batchOf(fn, token), times: [] }));
  for (let r = 0; r < rounds; r++) {
    for (const e of entries) e.times.push(round(e.fn, token, e.batch, roundMs));
  }
  const ns = {};
  for (const e of entries) ns[e.name] = Math.min(...e.times);
  return ns;
}

/**
 * decoders: { name: (token) => claims object or text }, the WebAssembly build's first
 * ("wasm parseClaims"); the JavaScript ones: "jose decodeJwt" and "jwtDecode". `now` is the
 * clock, in milliseconds. Returns rows { token, bytes, ns: { name: ns per call } }.
 */
export function measure({ vlauth, decodeJwt, jwtDecode, native, tokens, rounds = 9, roundMs = 200,
  now = () => performance.now() }) {
  clock = now;
  const decoders = {};
  if (native) decoders['native parseClaims'] = (t) => readAll(native.parseClaims(t, NOW));
  decoders['wasm parseClaims'] = (t) => readAll(vlauth.parseClaims(t, NOW));
  decoders['wasm parseClaimsJson'] = (t) => vlauth.parseClaimsJson(t, NOW).length;
  decoders['jose decodeJwt'] = (t) => readAll(decodeJwt(t));
  decoders.jwtDecode = (t) => readAll(jwtDecode(t));
  const rows = [];
  for (const { name, text } of tokens) {
    const expected = claimsOf(decodeJwt(text));
    const got = {
      wasm: claimsOf(vlauth.parseClaims(text, NOW)),
      'wasm text': claimsOf(JSON.parse(vlauth.parseClaimsJson(text, NOW))),
      jwtDecode: claimsOf(jwtDecode(text)),
      ...(native ? { native: claimsOf(native.parseClaims(text, NOW)) } : {}),
    };
    for (const [who, claims] of Object.entries(got)) {
      if (claims !== expected) throw new Error(`${who} reads other claims than jose from the ${name} token`);
    }
    rows.push({ token: name, bytes: text.length, ns: nsPerCall(decoders, text, rounds, roundMs) });
  }
  if (sink === 0.5) console.log('');
  return rows;
}

/**
 * The rows as a Markdown table, with wasm parseClaims against jose and the faster JavaScript
 * decoder, and, given `c` ({ token: ns per call of the C export }), its time over C's.
 */
export function table(rows, c = null) {
  const names = Object.keys(rows[0].ns);
  const fmt = (ns) => (ns >= 10000 ? `${(ns / 1000).toFixed(1)} µs` : `${Math.round(ns)} ns`);
  const withC = c !== null;
  const lines = [
    `| token | bytes | ${withC ? 'C export | ' : ''}${names.join(' | ')} | ${withC ? 'wasm ÷ C | ' : ''}wasm vs jose | wasm vs faster JS |`,
    `|---|---:|${withC ? '---:|' : ''}${names.map(() => '---:|').join('')}${withC ? '---:|' : ''}---:|---:|`,
  ];
  for (const { token, bytes, ns } of rows) {
    const wasm = ns['wasm parseClaims'];
    const ratio = Math.min(ns['jose decodeJwt'], ns.jwtDecode) / wasm;
    const cells = [token, bytes];
    if (withC) cells.push(c[token] ? fmt(c[token]) : '–');
    cells.push(...names.map((n) => fmt(ns[n])));
    if (withC) cells.push(c[token] ? `${(wasm / c[token]).toFixed(2)}×` : '–');
    cells.push(`${(ns['jose decodeJwt'] / wasm).toFixed(2)}×`, `${ratio.toFixed(2)}×`);
    lines.push(`| ${cells.join(' | ')} |`);
  }
  return lines.join('\n');
}
