#!/usr/bin/env node
// Writes every file made from the library's data model, src/documents.json: the C X-macro
// table the library expands (src/documents_table.h) and each binding's declarations. Each file
// of scripts/schema/ is one emitter: `export default function (schema) { return [{ path,
// text }] }`, paths from the repository's root.
//
//   node scripts/schema.mjs           writes them (make schema)
//   node scripts/schema.mjs --check   writes nothing; names each file that is not what the
//                                     schema gives, and exits 1 (make schema-check)
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { loadSchema } from './schema/model.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const check = process.argv.includes('--check');
const schema = loadSchema(join(root, 'src/documents.json'));

const emitters = readdirSync(join(root, 'scripts/schema'))
  .filter((name) => name.startsWith('emit-') && name.endsWith('.mjs'))
  .sort();
let stale = 0;
for (const name of emitters) {
  const { default: emit } = await import(`./schema/${name}`);
  for (const { path, text } of emit(schema)) {
    const file = join(root, path);
    let current = null;
    try {
      current = readFileSync(file, 'utf8');
    } catch {}
    if (current === text) continue;
    if (check) {
      console.error(`schema: ${path} is not what src/documents.json gives (scripts/schema/${name}); run make schema`);
      stale += 1;
    } else {
      writeFileSync(file, text);
      console.log(`schema: wrote ${path}`);
    }
  }
}
if (stale !== 0) process.exit(1);
if (check) console.log(`schema: every generated file is current (${emitters.length} emitters)`);
