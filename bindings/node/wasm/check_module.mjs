// The module's size, imports and exports (a test of the WebAssembly build, run by CTest):
//
//   node check_module.mjs <vlauth.wasm> <vlauth-wasm.mjs> <src/exports.txt> <extra exports> <max bytes>
//
// Fails when the module is larger than <max bytes> (VLAUTH_WASM_MAX_BYTES in the environment
// overrides it), when it imports anything but the notice of memory growth (nothing of a C
// runtime's system interface: files, clocks, printing), when it lacks one of the library's
// exports (src/exports.txt) or of the extra ones the JavaScript layer calls (comma-separated),
// or when the base64 copy for wasm/single-file.mjs holds other bytes than the module.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { readFileSync, statSync } from 'node:fs';

const [modulePath, base64Path, exportsPath, extra, maxArg] = process.argv.slice(2);
const maxBytes = Number(process.env.VLAUTH_WASM_MAX_BYTES || maxArg);
const bytes = readFileSync(modulePath);
const problems = [];

// gzip -9 of the file, as a server would send it (the figure the package's README gives).
const gzipped = execFileSync('gzip', ['-9c'], { input: bytes }).length;
console.log(`module ${bytes.length} bytes (${gzipped} gzipped), as base64 in ` +
  `vlauth-wasm.mjs ${statSync(base64Path).size} bytes; ` +
  `sha256 ${createHash('sha256').update(bytes).digest('hex')}`);
if (!(maxBytes > 0)) problems.push(`no valid limit: ${maxArg}`);
if (bytes.length > maxBytes) problems.push(`the module is larger than ${maxBytes} bytes`);

const module = new WebAssembly.Module(bytes);
const imports = WebAssembly.Module.imports(module).map((i) => `${i.module}.${i.name}`);
if (imports.join() !== 'env.emscripten_notify_memory_growth') {
  problems.push(`the module imports ${imports.join(', ') || 'nothing'}`);
}

const wanted = readFileSync(exportsPath, 'utf8').split('\n').map((l) => l.trim())
  .filter((l) => /^vlauth_[a-z0-9_]+$/.test(l))
  .concat(extra.split(',').map((n) => n.trim().replace(/^_/, '')).filter(Boolean));
if (wanted.length === 0) problems.push(`no export named in ${exportsPath}`);
const exported = new Set(WebAssembly.Module.exports(module).map((e) => e.name));
const missing = wanted.filter((n) => !exported.has(n));
if (missing.length > 0) problems.push(`the module does not export ${missing.join(', ')}`);

const embedded = /export default "([A-Za-z0-9+/=]*)";/.exec(readFileSync(base64Path, 'utf8'));
if (!embedded || !Buffer.from(embedded[1], 'base64').equals(bytes)) {
  problems.push(`${base64Path} does not hold the module's bytes`);
}

for (const p of problems) console.error(`check_module: ${p}`);
process.exit(problems.length > 0 ? 1 : 0);
