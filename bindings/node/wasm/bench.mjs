// The WebAssembly build's rows of `npm run bench`: parseClaims and parseClaimsJson of the
// WebAssembly build beside the native addon's parseClaims, jose's decodeJwt and jwt-decode's
// jwtDecode, on the benchmark's tokens, in Node and then in headless Chromium (when the
// browser harness in test/browser is installed), with parseClaims there stage by stage and
// the cold start from import() to the first answer, every member of each result read; in Node,
// beside the C export's time (build/bench/c-claims.json, as for the native benchmark).
// BENCH_ROUNDS and BENCH_ROUND_MS as for the native benchmark. In Node the clock is the
// process's CPU time, as in the native table; a page has only the wall clock.
import { existsSync, readFileSync } from 'node:fs';
import { decodeJwt } from 'jose';
import { jwtDecode } from 'jwt-decode';
import { tokens } from '../bench/tokens.mjs';
import { measure, table } from './bench/measure.mjs';

const rounds = Number(process.env.BENCH_ROUNDS ?? 9);
const roundMs = Number(process.env.BENCH_ROUND_MS ?? 200);

let native = null;
try {
  native = (await import('../index.mjs')).default;
} catch {
  console.log('(the native addon is not built: no native row)');
}
let load;
try {
  ({ load } = await import('./index.mjs'));
} catch {
  console.log('\n(the WebAssembly build is not there: make wasm-build makes it)');
  process.exit(0);
}
const vlauth = await load();
// The process's CPU time, in milliseconds: on a shared machine it counts only this run.
const cpu = () => {
  const { user, system } = process.cpuUsage();
  return (user + system) / 1000;
};
console.log(`\nWebAssembly build in Node ${process.version}; CPU time per call, best of ${rounds} rounds of about ${roundMs} ms\n`);
// The C export's time on the same tokens, from the C benchmark run first (as for bench/bench.mjs).
const cFile = process.env.VLAUTH_C_CLAIMS
  ?? new URL('../../../build/bench/c-claims.json', import.meta.url).pathname;
const cTimes = existsSync(cFile) ? JSON.parse(readFileSync(cFile, 'utf8')) : null;
console.log(table(measure({ vlauth, decodeJwt, jwtDecode, native, tokens, rounds, roundMs, now: cpu }), cTimes));
if (!cTimes) console.log(`\n(no C figures: bash scripts/bench-c-claims.sh ${cFile} writes them)`);

let runPage;
try {
  ({ runPage } = await import('../test/browser/browser.mjs'));
} catch {
  console.log('\n(no browser rows: install the harness with npm ci in test/browser)');
  process.exit(0);
}
const { result, version } = await runPage(`wasm/bench/page.html?rounds=${rounds}&roundMs=${roundMs}`,
  { timeoutMs: 600_000 });
if (result.error) {
  console.error(result.error);
  process.exit(1);
}
console.log(`\nWebAssembly build in Chromium ${version}; time per call, best of ${rounds} rounds of about ${roundMs} ms\n`);
console.log(table(result.rows));

// Where parseClaims spends its time in the browser, stage by stage.
const { breakdown } = await import('./bench/breakdown.mjs');
console.log(`\n${await breakdown({ rounds })}`);

// Cold start: from import() to the first answer, in a fresh browser context each time.
const { coldStart } = await import('./bench/cold-start.mjs');
console.log(`\n${await coldStart({ samples: Number(process.env.BENCH_COLD_SAMPLES ?? 7) })}`);
