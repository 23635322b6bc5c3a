// Where parseClaims of the WebAssembly build spends its time in headless Chromium, stage by
// stage (breakdown.html): the payload segment decoded by the browser straight into the
// module's memory (Uint8Array.prototype.setFromBase64), the claims inside the module
// (vlw_claims_of_segments: the library checks the header and the signature, reads the payload
// and packs its claims without writing them as text), decoding the packed text
// (TextDecoder), and the rest of the JavaScript side (finding the segments, writing the
// header and the signature, argument checks, the calls, the substrings and the object, every
// member read): what parseClaims takes beyond the stages before. Beside them, the library's
// export of the same document as text (vlauth_parse_jwt_claims_json, from the whole token),
// which parseClaims does not call.
//
//   node wasm/bench/breakdown.mjs                 (bench.mjs prints it after its own tables)
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { runPage } from '../../test/browser/browser.mjs';

/** Resolves to the Markdown text to print: a heading line, then the table. */
export async function breakdown({ rounds = 9 } = {}) {
  const { result, version } = await runPage(`wasm/bench/breakdown.html?rounds=${rounds}`, { timeoutMs: 600_000 });
  if (result.error) throw new Error(result.error);
  const fmt = (v) => (v >= 10000 ? `${(v / 1000).toFixed(1)} µs` : `${Math.round(v)} ns`);
  const lines = [
    `parseClaims stage by stage in Chromium ${version}; time per call, best of ${rounds} rounds of about 100 ms`,
    '',
    '| token | payload decoded into the module | claims in the module | TextDecoder | rest of the JavaScript | parseClaims | the export, as text | jose decodeJwt |',
    '|---|---:|---:|---:|---:|---:|---:|---:|',
  ];
  for (const r of result.rows) {
    const claims = r.decodeAndClaims - r.decode;
    const rest = r.parseClaims - r.decodeAndClaims - r.text;
    lines.push(`| ${r.token} | ${fmt(r.decode)} | ${fmt(claims)} | ${fmt(r.text)} | ${fmt(rest)} | ${fmt(r.parseClaims)} | ${fmt(r.library)} | ${fmt(r.jose)} |`);
  }
  return lines.join('\n');
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  try {
    console.log(`\n${await breakdown({ rounds: Number(process.env.BENCH_ROUNDS ?? 9) })}`);
  } catch (e) {
    console.error(e.stack ?? e);
    process.exitCode = 1;
  }
}
