// How the /wasm entries get the module: the single-file entry (the module inside the
// JavaScript) gives the same answers as the module fetched or read as its own file; a
// response served under another media type still compiles, one that is not the module at all
// is named in the error, and a failed load can be tried again. Runs in Node and the browser.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { load } from '../index.mjs';
import * as singleFile from '../single-file.mjs';
import { loader } from '../loader.mjs';
import moduleBase64 from '../dist/vlauth-wasm.mjs';
import { token } from '../../test/tokens.mjs';

const NOW = 1700000000;
const GOOD = token({ sub: '11111111-2222-3333-4444-555555555555', exp: NOW + 60, permissions: ['admin'] });
const moduleBytes = Uint8Array.from(atob(moduleBase64), (c) => c.charCodeAt(0));

test('the single-file entry answers as the module file does', async () => {
  const [file, inline] = await Promise.all([load(), singleFile.load()]);
  assert.notEqual(inline, file);
  assert.equal(inline.selftest(), 0);
  for (const call of [(v) => v.parseClaimsJson(GOOD, NOW), (v) => v.sessionPolicyJson(GOOD, { now: NOW })]) {
    assert.equal(call(inline), call(file));
  }
  assert.ok(singleFile.memoryBytes(inline) > 0);
  assert.throws(() => singleFile.memoryBytes(file), TypeError);
});

test('a response under another media type compiles; one that is not the module is named', async () => {
  const octets = loader(async () => new Response(moduleBytes, { headers: { 'content-type': 'application/octet-stream' } }));
  assert.equal((await octets.load()).parseClaims(GOOD, NOW).sub, '11111111-2222-3333-4444-555555555555');

  const html = loader(async () => new Response('<!doctype html><p>not here', { headers: { 'content-type': 'text/html' } }));
  await assert.rejects(html.load(), /is not the WebAssembly module but 26 bytes of text\/html/);
});

test('a failed load is not kept: the next call tries again', async () => {
  let calls = 0;
  const flaky = loader(async () => {
    calls += 1;
    if (calls === 1) throw new Error('network down');
    return moduleBytes;
  });
  await assert.rejects(flaky.load(), /network down/);
  const api = await flaky.load();
  assert.equal(await flaky.load(), api);
  assert.equal(calls, 2);
});
