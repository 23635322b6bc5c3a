// Builds the inspector page: the script (main.mjs with the package's API layer, its
// WebAssembly backend and the module's bytes, bundled by esbuild) and the styles inlined
// into inspector.html, with a Content-Security-Policy that allows exactly these two and
// forbids every connection.
//
//   node build.mjs [MODULE [OUT]]   (npm run build)
//
// MODULE: the inspector's module, by default build/wasm/tools/inspector/vlauth-inspector.wasm
// (preset wasm, target vlauth_inspector_module); OUT: the page to write, by default
// build/inspector/vlauth-inspector.html. Both relative to the repository.
import { createHash } from 'node:crypto';
import { access, readFile, writeFile, mkdir } from 'node:fs/promises';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');
const [modulePath = resolve(root, 'build/wasm/tools/inspector/vlauth-inspector.wasm'),
  outPath = resolve(root, 'build/inspector/vlauth-inspector.html')] = process.argv.slice(2);
try {
  await access(modulePath);
} catch {
  console.error(`build.mjs: no module at ${modulePath}; build it first: cmake --preset wasm && `
    + 'cmake --build --preset wasm --target vlauth_inspector_module (or bash scripts/inspector.sh build)');
  process.exit(2);
}

const bundle = await build({
  entryPoints: [resolve(here, 'main.mjs')],
  bundle: true,
  write: false,
  format: 'iife',
  target: ['es2020'],
  minify: true,
  legalComments: 'none',
  charset: 'utf8',
  // The module's bytes inside the script (as base64), so that the page needs no other file.
  alias: { 'vlauth-inspector.wasm': resolve(modulePath) },
  loader: { '.wasm': 'binary' },
});
const script = bundle.outputFiles[0].text.trim();
const style = (await readFile(resolve(here, 'inspector.css'), 'utf8')).trim();
// Either would end the element early.
for (const [name, text, end] of [['script', script, '</script'], ['style', style, '</style']]) {
  if (text.toLowerCase().includes(end) || text.includes('<!--')) {
    throw new Error(`the ${name} holds "${end}" or "<!--"`);
  }
}

const hash = (text) => `sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}`;
const template = await readFile(resolve(here, 'inspector.html'), 'utf8');
const fills = {
  '{{SCRIPT_HASH}}': hash(script),
  '{{STYLE_HASH}}': hash(style),
  '{{STYLE}}': style,
  '{{SCRIPT}}': script,
};
// One pass, so that nothing inserted is taken for a placeholder.
const page = template.replace(/\{\{[A-Z_]+\}\}/g, (name) => {
  if (!(name in fills)) throw new Error(`inspector.html: unknown placeholder ${name}`);
  return fills[name];
});
await mkdir(dirname(resolve(outPath)), { recursive: true });
await writeFile(outPath, page);
console.log(`inspector: wrote ${outPath} (${Buffer.byteLength(page)} bytes; script ${Buffer.byteLength(script)}, styles ${Buffer.byteLength(style)})`);
