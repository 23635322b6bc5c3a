// The native addon itself: loaded twice in one thread, each copy keeps its own state.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { makeApi } from '../lib/api.js';
import { token } from './tokens.mjs';

const path = createRequire(import.meta.url).resolve('../build/Release/vlauth.node');

function load() {
  const module = { exports: {} };
  process.dlopen(module, path);
  return makeApi(module.exports);
}

test('loads twice in one thread, each copy working on its own', () => {
  const a = load();
  const b = load();
  const ta = token({ sub: 'a', permissions: ['x', 'y'] });
  const tb = token({ sub: 'bb', permissions: ['admin'] });
  for (let i = 0; i < 100; i++) {
    const ca = a.parseClaims(ta, 1);
    const cb = b.parseClaims(tb, 1);
    assert.deepEqual([ca.sub, ca.permissions, cb.sub, cb.permissions], ['a', ['x', 'y'], 'bb', ['admin']]);
  }
});

test('the addon carries the library: it needs no shared object of it', async () => {
  const { readFileSync } = await import('node:fs');
  assert.ok(!readFileSync(path).includes('libostrevo-velunar-auth-session.so'));
});
