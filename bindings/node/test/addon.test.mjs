// The native addon itself: loaded twice in one thread, each copy keeps its own state.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { loadNative, nativeAddonFile } from './backends.mjs';
import { token } from './tokens.mjs';

test('loads twice in one thread, each copy working on its own', () => {
  const a = loadNative();
  const b = loadNative();
  const ta = token({ sub: 'a', permissions: ['x', 'y'] });
  const tb = token({ sub: 'bb', permissions: ['admin'] });
  for (let i = 0; i < 100; i++) {
    const ca = a.parseClaims(ta, 1);
    const cb = b.parseClaims(tb, 1);
    assert.deepEqual([ca.sub, ca.permissions, cb.sub, cb.permissions], ['a', ['x', 'y'], 'bb', ['admin']]);
  }
});

test('the addon carries the library: it needs no shared object or DLL of it', () => {
  const addon = readFileSync(nativeAddonFile());
  assert.ok(!addon.includes('libostrevo-velunar-auth-session.so'));
  assert.ok(!addon.includes('ostrevo-velunar-auth-session.dll'));
});
