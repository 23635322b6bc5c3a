// How the main entry picks its backend: VLAUTH_IMPL first, then the prebuild for this
// platform, then a development build, then the WebAssembly module; and the one error that
// names every attempt when nothing loads. Each case loads the entry from a folder of its own
// that holds only the files the case names, in this process (no child process: under qemu a
// test cannot start another arm64 program).
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs, { copyFileSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import vlauth from '../index.mjs';
import { nativeAddonFile, wasmModuleFile } from './backends.mjs';

const PACKAGE = fileURLToPath(new URL('..', import.meta.url));
const TARGET = `${process.platform}-${process.arch}`;
const PREBUILD = `prebuilds/${TARGET}/node.napi${process.platform === 'linux' ? '.glibc' : ''}.node`;
const DEV_BUILD = 'build/Release/vlauth.node';
const WASM = 'wasm/dist/vlauth.wasm';

test('implementation names the backend that serves', () => {
  assert.ok(['native', 'wasm'].includes(vlauth.implementation), vlauth.implementation);
  // The scripts that run this suite say which backend each run must get.
  if (process.env.VLAUTH_EXPECT_IMPL) assert.equal(vlauth.implementation, process.env.VLAUTH_EXPECT_IMPL);
});

const folders = [];
after(() => {
  for (const dir of folders) {
    try {
      rmSync(dir, { recursive: true, force: true });
    } catch (error) {
      // A loaded DLL cannot be removed on Windows until the process ends; its folder stays.
      if (error.code !== 'EPERM' && error.code !== 'EBUSY') throw error;
    }
  }
});

// A folder with the entry's JavaScript and `files`: { 'relative/path': source file or bytes }.
function stage(files) {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'vlauth-loader-'));
  folders.push(dir);
  const lib = readdirSync(path.join(PACKAGE, 'lib')).filter((f) => f.endsWith('.js')).map((f) => `lib/${f}`);
  for (const file of ['index.js', ...lib]) {
    mkdirSync(path.join(dir, path.dirname(file)), { recursive: true });
    copyFileSync(path.join(PACKAGE, file), path.join(dir, file));
  }
  for (const [file, from] of Object.entries(files)) {
    mkdirSync(path.join(dir, path.dirname(file)), { recursive: true });
    if (typeof from === 'string') copyFileSync(from, path.join(dir, file));
    else writeFileSync(path.join(dir, file), from);
  }
  return dir;
}

// The entry of `dir`, loaded with VLAUTH_IMPL set to `impl` (undefined: unset).
function load(dir, impl) {
  const saved = process.env.VLAUTH_IMPL;
  if (impl === undefined) delete process.env.VLAUTH_IMPL;
  else process.env.VLAUTH_IMPL = impl;
  try {
    return createRequire(path.join(dir, 'index.js'))('./index.js');
  } finally {
    if (saved === undefined) delete process.env.VLAUTH_IMPL;
    else process.env.VLAUTH_IMPL = saved;
  }
}

const native = nativeAddonFile();
const wasm = wasmModuleFile();
const needs = (what) => (what ? false : 'needs a native addon and the WebAssembly module built');

test('nothing to load: one error names each attempt and why', () => {
  assert.throws(() => load(stage({})), (error) => {
    assert.match(error.message, new RegExp(`nothing loads on ${TARGET}:`));
    assert.deepEqual(error.attempts, [
      `prebuild ${PREBUILD}: not present`,
      `development build ${DEV_BUILD}: not present`,
      `WebAssembly ${WASM}: not present`,
    ]);
    for (const attempt of error.attempts) assert.ok(error.message.includes(attempt), attempt);
    return true;
  });
});

test('VLAUTH_IMPL other than native or wasm is refused', () => {
  assert.throws(() => load(stage({}), 'wasi'), { message: /VLAUTH_IMPL must be "native" or "wasm", not "wasi"/ });
});

test('the order: prebuild, development build, WebAssembly', { skip: needs(native && wasm) }, () => {
  const cases = [
    [{ [PREBUILD]: native, [DEV_BUILD]: native, [WASM]: wasm }, undefined, 'native'],
    [{ [DEV_BUILD]: native, [WASM]: wasm }, undefined, 'native'],
    [{ [WASM]: wasm }, undefined, 'wasm'],
    [{ [PREBUILD]: native, [WASM]: wasm }, 'wasm', 'wasm'],
    [{ [PREBUILD]: native, [WASM]: wasm }, 'native', 'native'],
    [{ [PREBUILD]: native }, '', 'native'],
  ];
  for (const [files, impl, expected] of cases) {
    const api = load(stage(files), impl);
    assert.equal(api.implementation, expected, `${Object.keys(files)} with VLAUTH_IMPL=${impl}`);
    assert.equal(api.selftest(), 0);
    assert.equal(api.sessionPolicy(null).mode, 'guest');
  }
});

test('an addon that does not load is passed over, and its failure named', { skip: needs(wasm) }, () => {
  const broken = { [PREBUILD]: Buffer.from('not a shared object'), [WASM]: wasm };
  assert.equal(load(stage(broken)).implementation, 'wasm');
  assert.throws(() => load(stage(broken), 'native'), (error) => {
    assert.match(error.message, /\(VLAUTH_IMPL=native\)/);
    assert.equal(error.attempts.length, 2);
    assert.match(error.attempts[0], new RegExp(`^prebuild ${PREBUILD}: .+`));
    assert.doesNotMatch(error.attempts[0], /not present/);
    assert.equal(error.attempts[1], `development build ${DEV_BUILD}: not present`);
    return true;
  });
  assert.throws(() => load(stage({ [WASM]: Buffer.from('\0asm junk') }), 'wasm'), (error) => {
    assert.match(error.attempts[0], new RegExp(`^WebAssembly ${WASM}: .+`));
    assert.equal(error.attempts.length, 1);
    return true;
  });
});

test('a musl-based Linux passes over the glibc prebuild', {
  skip: process.platform !== 'linux' ? 'Linux only' : needs(native && wasm),
}, () => {
  const files = { [PREBUILD]: native, [WASM]: wasm };
  const readdirSync = fs.readdirSync;
  // What /lib holds on Alpine.
  fs.readdirSync = (where, ...rest) =>
    (where === '/lib' ? [`ld-musl-${process.arch}.so.1`] : readdirSync(where, ...rest));
  try {
    assert.equal(load(stage(files)).implementation, 'wasm');
    assert.throws(() => load(stage(files), 'native'), (error) => {
      assert.equal(error.attempts[0], `prebuild ${PREBUILD}: built for glibc, and this system's C library is musl`);
      return true;
    });
  } finally {
    fs.readdirSync = readdirSync;
  }
});
