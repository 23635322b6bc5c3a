// The shared answers of every build (tests/vectors/answers.json in the repository; format in
// tests/vectors/README.md) through the package's API, on the backend impl.mjs serves: each
// case the API can express, with the library's exact text (the ...Json functions), the
// message of the refusal for a null with an error, or null. The error text after a call that
// returned a value is not visible through the API; the C checker compares it on every target.
//
// The file: $VLAUTH_VECTORS, else the repository's copy seen from this file (a copy of the
// package elsewhere, as scripts/node.sh makes, sets the variable).
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { isDeepStrictEqual as isSame } from 'node:util';
import { vlauth } from './impl.mjs';

function vectorsFile() {
  const named = process.env.VLAUTH_VECTORS;
  if (named) {
    if (!existsSync(named)) throw new Error(`VLAUTH_VECTORS names ${named}, which does not exist`);
    return named;
  }
  const inRepository = fileURLToPath(new URL('../../../tests/vectors/answers.json', import.meta.url));
  if (!existsSync(inRepository)) {
    throw new Error(`the shared answers are not at ${inRepository}; set VLAUTH_VECTORS to the `
      + 'path of tests/vectors/answers.json');
  }
  return inRepository;
}

const file = vectorsFile();
const { format, cases } = JSON.parse(readFileSync(file, 'utf8'));

// Why a case cannot go through the API.
const NOT_UTF8 = 'bytes that are not UTF-8, which a JavaScript string cannot carry';
const NULL_ARGUMENT = 'a null argument, which the API refuses with a TypeError before any call';
const INEXACT_TIME = 'a time that a JavaScript number cannot carry exactly';

const utf8 = new TextDecoder('utf-8', { fatal: true });

// A string argument or result of the file as JavaScript: a string, null, or NOT_UTF8.
function text(value) {
  if (value === null || typeof value === 'string') return value;
  const bytes = Uint8Array.from(value.hex.match(/../g) ?? [], (pair) => parseInt(pair, 16));
  try {
    return utf8.decode(bytes);
  } catch {
    return NOT_UTF8;
  }
}

// A time (a decimal string) as the number that the backends turn into exactly that int64 (they
// saturate beyond the range), or INEXACT_TIME.
const INT64_MAX = 2n ** 63n - 1n;
const INT64_MIN = -(2n ** 63n);
function time(decimal) {
  const seconds = Number(decimal);
  const passed = seconds >= 2 ** 63 ? INT64_MAX : seconds <= -(2 ** 63) ? INT64_MIN : BigInt(seconds);
  return passed === BigInt(decimal) ? seconds : INEXACT_TIME;
}

// The API call of each export: `strings` and `nullable` name its string arguments; `run`
// takes them (and the time) converted. A document's export also has `object`, the function
// that gives the document as an object (unpacked from the library's packed value, not parsed
// from its text), which must give what JSON.parse of the text gives, or the same error.
const CALLS = {
  vlauth_version: { strings: [], run: () => vlauth.version },
  vlauth_abi_version: { strings: [], run: () => vlauth.abiVersion },
  vlauth_selftest: { strings: [], run: () => vlauth.selftest() },
  vlauth_is_valid_guid: {
    strings: ['guid'],
    run: ({ guid }) => (vlauth.isValidGuid(guid) ? 0 : -1),
  },
  vlauth_parse_jwt_claims_json: {
    strings: ['token'],
    run: ({ token }, now) => vlauth.parseClaimsJson(token, now),
    object: ({ token }, now) => vlauth.parseClaims(token, now),
  },
  vlauth_extract_token: { strings: ['text'], run: ({ text: t }) => vlauth.extractToken(t) },
  vlauth_build_cookie_value: { strings: ['token'], run: ({ token }) => vlauth.cookieValue(token) },
  vlauth_build_login_request_json: {
    strings: ['auth_base_url', 'email', 'password'],
    run: (a) => vlauth.loginRequestJson(a.auth_base_url, a.email, a.password),
    object: (a) => vlauth.loginRequest(a.auth_base_url, a.email, a.password),
  },
  vlauth_build_web_login_url: {
    strings: ['auth_base_url', 'redirect'],
    nullable: ['redirect'],
    run: (a) => vlauth.webLoginUrl(a.auth_base_url, a.redirect),
  },
  vlauth_session_policy_json: {
    strings: ['token', 'dist_base_url', 'music_base_url'],
    nullable: ['token', 'dist_base_url', 'music_base_url'],
    run: (a, now) => vlauth.sessionPolicyJson(a.token, {
      now, distBaseUrl: a.dist_base_url, musicBaseUrl: a.music_base_url,
    }),
    object: (a, now) => vlauth.sessionPolicy(a.token, {
      now, distBaseUrl: a.dist_base_url, musicBaseUrl: a.music_base_url,
    }),
  },
};

// A case as the API would run it: { args, now } or { skip: reason }.
function prepare(c) {
  const call = CALLS[c.call];
  const args = {};
  for (const name of call.strings) {
    const value = text(c.args[name]);
    if (value === NOT_UTF8) return { skip: NOT_UTF8 };
    if (value === null && !(call.nullable ?? []).includes(name)) return { skip: NULL_ARGUMENT };
    args[name] = value;
  }
  const now = c.args.now === undefined ? undefined : time(c.args.now);
  if (now === INEXACT_TIME) return { skip: INEXACT_TIME };
  return { args, now };
}

// What the API gives for a case, in the file's terms: { result } or { threw, message }.
function outcome(run, { args, now }) {
  try {
    return { result: run(args, now) };
  } catch (e) {
    return { threw: e.name, message: e.message };
  }
}

// What the case says the API must give: the result; a null from a function that throws on
// null is a VlauthError with the message, or (an empty message) memory that ran out.
function expected(c) {
  const result = typeof c.result === 'number' ? c.result : text(c.result);
  if (result !== null || c.call === 'vlauth_extract_token') return { result };
  return c.error === '' ? { threw: 'Error', message: 'out of memory' }
    : { threw: 'VlauthError', message: text(c.error) };
}

describe(`the shared answers on ${vlauth.implementation} (${file})`, () => {
  test('the file is in format 1 and every case calls an export the API has', () => {
    assert.equal(format, 1);
    assert.ok(cases.length > 0);
    const unknown = cases.filter((c) => !(c.call in CALLS)).map((c) => c.call);
    assert.deepEqual(unknown, []);
  });

  const skipped = new Map();
  for (const name of Object.keys(CALLS)) {
    const mine = cases.map((c, index) => ({ c, index })).filter(({ c }) => c.call === name);
    if (mine.length === 0) continue;
    test(`${name}: ${mine.length} cases`, () => {
      const mismatches = [];
      let ran = 0;
      for (const { c, index } of mine) {
        const prepared = prepare(c);
        if (prepared.skip) continue;
        ran++;
        const want = expected(c);
        const got = outcome(CALLS[name].run, prepared);
        if (!isSame(want, got)) {
          mismatches.push(`case ${index}: expected ${JSON.stringify(want)}, got ${JSON.stringify(got)}`);
        }
        // JSON.stringify compares the members' order too.
        if (CALLS[name].object) {
          const wantObject = typeof want.result === 'string'
            ? { result: JSON.stringify(JSON.parse(want.result)) } : want;
          const gotObject = outcome((a, n) => JSON.stringify(CALLS[name].object(a, n)), prepared);
          if (!isSame(wantObject, gotObject)) {
            mismatches.push(`case ${index}: as an object, expected ${JSON.stringify(wantObject)}, got ${JSON.stringify(gotObject)}`);
          }
        }
      }
      assert.ok(ran > 0, `no case of ${name} could run`);
      assert.deepEqual(mismatches, []);
    });
    for (const { c } of mine) {
      const { skip } = prepare(c);
      if (skip) skipped.set(skip, (skipped.get(skip) ?? 0) + 1);
    }
  }
  for (const [reason, count] of skipped) {
    test(`${count} cases left to the C checker`, { skip: reason }, () => {});
  }
});
