// The inspector's explanations against the tool's: the fault finder inside the page's module
// and the page's texts give, for every case of tests/tool/token_faults.json, exactly what
// `vlauth inspect` prints; the times and durations read as the tool writes them.
//
//   VLAUTH_INSPECTOR_MODULE=build-wasm/inspector/vlauth-inspector.wasm node --test test/explain.test.mjs test/page.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { startLibrary } from '../library.mjs';
import { describeFault, durationText, isoUtc, parseTime } from '../explain.mjs';

const root = new URL('../../../', import.meta.url);
const modulePath = path.resolve(process.env.VLAUTH_INSPECTOR_MODULE
  ?? new URL('build-wasm/inspector/vlauth-inspector.wasm', root).pathname);
const { api, findFault } = await startLibrary(await readFile(modulePath));
const cases = JSON.parse(await readFile(new URL('tests/tool/token_faults.json', root), 'utf8'));

test('every refused token of the tool\'s table is explained as the tool explains it', () => {
  assert.ok(cases.length >= 15);
  for (const c of cases) {
    assert.throws(() => api.parseClaimsJson(c.token, 1700000000), { message: c.message }, c.name);
    const fault = findFault(c.token);
    assert.equal(fault.message, c.message, c.name);
    assert.deepEqual(describeFault(c.token, fault), { why: c.why, at: c.at, pointer: c.pointer }, c.name);
  }
});

test('the fault finder and the library agree on tokens it accepts and numbers it refuses', () => {
  const refusal = (token) => {
    try {
      api.parseClaimsJson(token, 0);
      return '';
    } catch (e) {
      return e.message;
    }
  };
  for (const payload of ['{}', ' {"sub":"x"} ', '{"exp":1e400}', '{"exp":-}', '{"iat":01}']) {
    const token = `eyJhbGciOiJub25lIn0.${Buffer.from(payload).toString('base64url')}==.c2ln`;
    assert.equal(findFault(token).message, refusal(token), payload);
  }
});

test('times and spans read as the tool writes them', () => {
  const cases_ = [
    [0n, '1970-01-01T00:00:00Z'],
    [-1n, '1969-12-31T23:59:59Z'],
    [1700000000n, '2023-11-14T22:13:20Z'],
    [4102444800n, '2100-01-01T00:00:00Z'],
    [951782400n, '2000-02-29T00:00:00Z'],
    [-62135596800n, '0001-01-01T00:00:00Z'],
    [253402300800n, '+10000-01-01T00:00:00Z'],
    [-(2n ** 63n), '-292277022657-01-27T08:29:52Z'],
    [2n ** 63n - 1n, '+292277026596-12-04T15:30:07Z'],
  ];
  for (const [seconds, text] of cases_) {
    assert.equal(isoUtc(seconds), text);
    if (seconds >= -62135596800n && seconds < 253402300800n) assert.equal(parseTime(text), seconds, text);
  }
  for (const [seconds, text] of [[0n, '0 s'], [59n, '59 s'], [60n, '1 min'], [90n, '1 min 30 s'],
    [7980n, '2 h 13 min'], [86400n, '1 day'], [100800n, '1 day 4 h'], [3n * 86400n, '3 days'],
    [365n * 86400n, '1 year'], [76n * 365n * 86400n + 5n * 86400n + 3599n, '76 years 5 days']]) {
    assert.equal(durationText(seconds), text);
  }
  assert.equal(parseTime('2023-11-14'), 1699920000n);
  assert.equal(parseTime('-5'), -5n);
  for (const bad of ['', '+5', 'soon', '2023-02-29', '2023-11-14T24:00:00Z', '2023-11-14 22:13:20',
    '9223372036854775808']) {
    assert.equal(parseTime(bad), null, bad);
  }
});
