// The TypeScript declarations: they compile in ES-module and CommonJS use, reject what the
// API rejects, and declare every export of the package.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import vlauth from '../index.mjs';

const here = (path) => fileURLToPath(new URL(path, import.meta.url));

test('the declarations compile as a user would use them', () => {
  const tsc = createRequire(import.meta.url).resolve('typescript/bin/tsc');
  const result = spawnSync(process.execPath, [tsc, '--noEmit', '--strict', '--module', 'nodenext',
    '--moduleResolution', 'nodenext',
    ...['esm.mts', 'cjs.cts', 'wasm.mts'].map((f) => here(`./fixtures/types/${f}`))], { encoding: 'utf8' });
  assert.equal(result.status, 0, result.stdout + result.stderr);
});

test('every export is declared', () => {
  const declarations = readFileSync(here('../index.d.ts'), 'utf8');
  for (const name of Object.keys(vlauth)) {
    assert.match(declarations, new RegExp(`export declare (function|const|class) ${name}\\b`), name);
  }
});
