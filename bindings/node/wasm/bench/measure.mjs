// The benchmark's measurement, the same in Node and in a browser: nanoseconds per call of
// each decoder on each token (the median of several timed rounds, performance.now() only),
// after checking that the decoders agree on each token's claims.
const NOW = 1700000000;

// The claims the library reports, as read from a decoded payload.
function claimsOf(payload) {
  const str = (v) => (typeof v === 'string' ? v : '');
  return JSON.stringify([str(payload.sub), str(payload.email), str(payload.iss), payload.exp,
    payload.iat, payload.permissions.filter((p) => typeof p === 'string')]);
}

let sink = 0;
function nsPerCall(fn, token, rounds, roundMs) {
  // Warm-up, long enough for the engines' optimizing compilers (WebAssembly's included) to
  // have taken over the hot code.
  const warm = performance.now();
  while (performance.now() - warm < 300) for (let i = 0; i < 50; i++) sink ^= fn(token) === null ? 1 : 0;
  // Calls per batch, so that one batch takes about a millisecond.
  let batch = 1;
  for (;;) {
    const start = performance.now();
    for (let i = 0; i < batch; i++) sink ^= fn(token) === null ? 1 : 0;
    if (performance.now() - start > 1) break;
    batch *= 2;
  }
  const times = [];
  for (let r = 0; r < rounds; r++) {
    let calls = 0;
    const start = performance.now();
    let now = start;
    while (now - start < roundMs) {
      for (let i = 0; i < batch; i++) sink ^= fn(token) === null ? 1 : 0;
      calls += batch;
      now = performance.now();
    }
    times.push(((now - start) * 1e6) / calls);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

/**
 * decoders: { name: (token) => claims object or text }, the WebAssembly build's first
 * ("wasm parseClaims"); the JavaScript ones: "jose decodeJwt" and "jwtDecode".
 * Resolves to rows { token, bytes, ns: { name: ns per call } }.
 */
export function measure({ vlauth, decodeJwt, jwtDecode, native, tokens, rounds = 7, roundMs = 200 }) {
  const decoders = {};
  if (native) decoders['native parseClaims'] = (t) => native.parseClaims(t, NOW);
  decoders['wasm parseClaims'] = (t) => vlauth.parseClaims(t, NOW);
  decoders['wasm parseClaimsJson'] = (t) => vlauth.parseClaimsJson(t, NOW);
  decoders['jose decodeJwt'] = (t) => decodeJwt(t);
  decoders.jwtDecode = (t) => jwtDecode(t);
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
    const ns = {};
    for (const [decoder, fn] of Object.entries(decoders)) ns[decoder] = nsPerCall(fn, text, rounds, roundMs);
    rows.push({ token: name, bytes: text.length, ns });
  }
  if (sink === 42) console.log('');
  return rows;
}

/** The rows as a Markdown table, with wasm parseClaims against the faster JavaScript decoder. */
export function table(rows) {
  const names = Object.keys(rows[0].ns);
  const fmt = (ns) => (ns >= 10000 ? `${(ns / 1000).toFixed(1)} µs` : `${Math.round(ns)} ns`);
  const lines = [
    `| token | bytes | ${names.join(' | ')} | wasm parseClaims vs faster JS |`,
    `|---|---:|${names.map(() => '---:|').join('')}---:|`,
  ];
  for (const { token, bytes, ns } of rows) {
    const ratio = Math.min(ns['jose decodeJwt'], ns.jwtDecode) / ns['wasm parseClaims'];
    lines.push(`| ${token} | ${bytes} | ${names.map((n) => fmt(ns[n])).join(' | ')} | ${ratio.toFixed(2)}× |`);
  }
  return lines.join('\n');
}
