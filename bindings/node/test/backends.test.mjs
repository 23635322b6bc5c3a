// The native addon and the WebAssembly module must answer every call alike: the same value, or
// the same error (its class and message). Seeded property tests run each function family on
// generated arguments, through both backends in one process, and compare the outcomes. The
// arguments lean on what could set the two apart: tokens made from random JSON payloads (with
// members of the right and the wrong types, numbers at the edges of 2^53, 2^63 and a double's
// range, corrupted characters, padding, missing segments), cookie and URL texts, base URLs,
// strings with non-ASCII text, U+0000 and lone surrogates, values that are not strings, bad
// times, and now and then an argument large enough to make the module's memory grow.
//
// Generated inputs, all properties together: 30,000 + 20,000 + 15,000 + 10,000 + 15,000 +
// 5,000 + 5,000 = 100,000 (RUNS below; each property checks that it ran its share, and the
// last test that the shares add up).
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { isDeepStrictEqual } from 'node:util';
import fc from 'fast-check';
import { loadNative, loadWasm } from './backends.mjs';
import { GUID, HEADER, SIGNATURE, base64url } from './tokens.mjs';

// A fixed seed: a failure replays, and the counterexample fast-check prints is the same.
const SEED = 20240917;
const RUNS = {
  parseClaims: 30_000,
  sessionPolicy: 20_000,
  loginRequest: 15_000,
  webLoginUrl: 10_000,
  extractToken: 15_000,
  cookieValue: 5_000,
  isValidGuid: 5_000,
};
const TOTAL_RUNS = 100_000;

const NOW = 1700000000;
const FAR = 4102444800; // 2100-01-01

const native = loadNative();
const wasm = loadWasm();

// What a call gives: its value, or its error reduced to what a caller can tell apart (the
// class, VlauthError, TypeError or Error, and the message).
function outcome(api, name, args) {
  try {
    return { returned: api[name](...args) };
  } catch (e) {
    return { threw: e?.constructor?.name, message: e?.message };
  }
}

// The payload of each token-like run of characters in the arguments, decoded: a token in a
// counterexample is opaque base64url, and its JSON is what tells why the backends disagree.
function payloadsIn(args) {
  const payloads = [];
  for (const arg of args) {
    if (typeof arg !== 'string') continue;
    for (const [, payload] of arg.matchAll(/[\w-]*\.([\w-]+)=*\.[\w-]*/g)) {
      try {
        const binary = atob(payload.replace(/-/g, '+').replace(/_/g, '/'));
        payloads.push(new TextDecoder().decode(Uint8Array.from(binary, (c) => c.charCodeAt(0))));
      } catch {
        // Not base64 after all: nothing to show.
      }
    }
  }
  return payloads;
}

// Runs one call on both backends and throws, with both outcomes spelled out, when they differ.
// fast-check prints the arguments with this message (its stringify shows lone surrogates,
// U+0000 and -0 as escapes, so the counterexample can be pasted back).
function sameOutcome(name, args) {
  const fromNative = outcome(native, name, args);
  const fromWasm = outcome(wasm, name, args);
  if (!isDeepStrictEqual(fromNative, fromWasm)) {
    const payloads = payloadsIn(args).map((p) => `\n  payload: ${fc.stringify(p)}`).join('');
    throw new Error(`${name} answers differently\n  native: ${fc.stringify(fromNative)}\n` +
      `  wasm:   ${fc.stringify(fromWasm)}${payloads}`);
  }
}

// One property over a function family: `args` generates an argument list, and each of
// `names` is called with it on both backends. Counts its runs, so that the total is a fact.
let generated = 0;
function property(family, args, names) {
  test(`${names.join(' and ')}: ${RUNS[family].toLocaleString('en')} generated calls`, () => {
    let runs = 0;
    fc.assert(fc.property(args, (list) => {
      runs += 1;
      for (const name of names) sameOutcome(name, list);
    }), { seed: SEED, numRuns: RUNS[family], includeErrorInReport: true });
    assert.equal(runs, RUNS[family]);
    generated += runs;
  });
}

// Text --------------------------------------------------------------------------------------

const TOKEN_ALPHABET = [...'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_'];

// Characters that mean something to the library or to the step from a JavaScript string to
// UTF-8: the token alphabet's neighbours, the cookie and query separators, JSON's specials,
// whitespace and controls, DEL, two- to four-byte UTF-8, a byte-order mark.
const special = fc.constantFrom('.', '=', '-', '_', '+', '/', ';', '&', '#', '?', ' ', '%', ':',
  '@', '"', '\\', '\t', '\n', '\v', '\f', '\r', '\u0001', '\u001f', '\u007f', '\u0080', 'é', 'ß',
  '€', '日', '\uFEFF', '\u2028', '\uFFFF', '🎧', '\u{10FFFF}', 'admin', 'token=', 'ov_token=');
const bmp = fc.integer({ min: 0x80, max: 0xffff })
  .filter((c) => c < 0xd800 || c > 0xdfff).map((c) => String.fromCharCode(c));
const astral = fc.integer({ min: 0x10000, max: 0x10ffff }).map((c) => String.fromCodePoint(c));
const loneSurrogate = fc.oneof(fc.integer({ min: 0xd800, max: 0xdbff }),
  fc.integer({ min: 0xdc00, max: 0xdfff })).map((c) => String.fromCharCode(c));
const ascii = fc.string({ unit: 'binary-ascii', minLength: 1, maxLength: 1 });

// Text the library can be given: no U+0000, no lone surrogate.
const cleanChar = fc.oneof(
  { weight: 5, arbitrary: ascii.filter((c) => c !== '\0') },
  { weight: 4, arbitrary: special },
  { weight: 2, arbitrary: bmp },
  { weight: 1, arbitrary: astral },
);
const cleanText = fc.string({ unit: cleanChar, maxLength: 24 });

// Any text: now and then a U+0000 or a lone surrogate, which lib/api.js refuses before either
// backend sees it. A lone surrogate, high or low, may land beside a pair or beside another
// one (and so form a pair); nextToPair puts it there on purpose.
const nextToPair = fc.constantFrom('\uD800\uD83C\uDFA7', '\uD83C\uDFA7\uDFFF', '\uDBFF\uDBFF\uDFFF',
  '\uD83C\uDC00\uDC00', '\uDC00\uD800');
const anyChar = fc.oneof(
  { weight: 48, arbitrary: cleanChar },
  { weight: 2, arbitrary: fc.constant('\0') },
  { weight: 1, arbitrary: loneSurrogate },
  { weight: 1, arbitrary: nextToPair },
);
const text = fc.string({ unit: anyChar, maxLength: 24 });

// A long text, for the module's argument buffer and memory (256 KB at first) to grow: up to
// some 100,000 characters.
const bigText = fc.tuple(text, fc.integer({ min: 200, max: 4_000 }))
  .map(([s, n]) => (s === '' ? 'x' : s).repeat(n));

// A value where a string belongs that is not one.
const wrongType = fc.oneof(
  fc.integer(), fc.double(), fc.boolean(), fc.bigInt(), fc.constant(null), fc.constant(undefined),
  fc.object({ maxDepth: 1 }), fc.array(fc.string({ maxLength: 3 }), { maxLength: 3 }),
  fc.date(), fc.constant(Symbol('s')), fc.constant(() => 'x'),
);

// An optional string: left out (undefined or null), empty, or given.
const optional = (arb) => fc.oneof(
  { weight: 1, arbitrary: fc.constantFrom(undefined, null, '') },
  { weight: 5, arbitrary: arb },
);

// URLs ------------------------------------------------------------------------------------

const webUrl = fc.webUrl({ withQueryParameters: true, withFragments: true });
// Base URLs: real ones with trailing slashes, a scheme followed by anything (spaces, controls,
// non-ASCII), the length and scheme edges, and junk.
const baseUrl = fc.oneof(
  { weight: 6, arbitrary: fc.tuple(webUrl, fc.constantFrom('', '', '/', '//', '///'))
    .map(([u, slashes]) => u + slashes) },
  { weight: 3, arbitrary: fc.tuple(fc.constantFrom('https://', 'http://', 'HTTPS://', 'ftp://',
    'https:/', 'http:', ''), text).map(([scheme, rest]) => scheme + rest) },
  { weight: 1, arbitrary: fc.constantFrom('', 'http://a', 'https://a', 'http://ab', 'https://',
    'https:///', 'http://a/', 'https://auth.example.com/\u007f', 'https://hé.example/',
    'https://auth.example.com/a b') },
  { weight: 1, arbitrary: text },
  { weight: 1, arbitrary: wrongType },
);

// GUIDs ---------------------------------------------------------------------------------------

const mixedCase = fc.tuple(fc.uuid(), fc.integer()).map(([u, mask]) =>
  [...u].map((c, i) => ((mask >> (i % 31)) & 1 ? c.toUpperCase() : c)).join(''));
const guidLike = fc.oneof(
  { weight: 4, arbitrary: fc.oneof(fc.uuid(), fc.uuid().map((u) => u.toUpperCase()), mixedCase,
    fc.constantFrom(GUID, '00000000-0000-0000-0000-000000000000')) },
  // One character off: a bad digit or a dash moved, at any position.
  { weight: 2, arbitrary: fc.tuple(fc.uuid(), fc.nat(35), anyChar)
    .map(([u, i, c]) => u.slice(0, i) + c + u.slice(i + 1)) },
  { weight: 1, arbitrary: fc.uuid().chain((u) => fc.constantFrom(`{${u}}`, u.slice(1), `${u}0`,
    u.slice(0, 35), u.replace(/-/g, ''), ` ${u}`, `${u}\n`)) },
  { weight: 1, arbitrary: fc.string({ unit: fc.constantFrom(...'0123456789abcdefABCDEFgG-'),
    minLength: 34, maxLength: 38 }) },
);

// Tokens ----------------------------------------------------------------------------------

// JSON number texts as they come: integers of every size, the edges of 2^53, 2^63, 2^64 and
// a double's range, -0, fractions, exponents, and a few that are no JSON at all.
const numberText = fc.oneof(
  { weight: 4, arbitrary: fc.constantFrom('0', '-0', '0.0', '-0.0', '1', '-1', '0.5', '-0.5',
    '0.999', '1.9', '-1.9', '1e0', '1E3', '1e-7', '5e-324', '2e-400',
    '1699999999', '1700000000', '1700000001', '1700000000.999', '4102444800',
    '9007199254740991', '9007199254740992', '9007199254740993', '-9007199254740993',
    '9223372036854774784', '9223372036854775807', '9223372036854775808', '9223372036854776832',
    '-9223372036854775808', '-9223372036854775809', '18446744073709551615',
    '18446744073709551616', '123456789012345678901234567890', '1e19', '-1e19', '1.5e19',
    '9.2233720368547758e18', '1e308', '-1e308', '1.7976931348623157e308', '1e309', '1e400',
    '-1e400') },
  { weight: 1, arbitrary: fc.constantFrom('01', '+1', '.5', '1.', '1e', '-', '0x10', 'NaN',
    'Infinity') },
  { weight: 3, arbitrary: fc.integer().map(String) },
  { weight: 2, arbitrary: fc.maxSafeInteger().map(String) },
  { weight: 2, arbitrary: fc.bigInt({ min: -(2n ** 70n), max: 2n ** 70n }).map(String) },
  { weight: 3, arbitrary: fc.double({ noNaN: true, noDefaultInfinity: true }).map(String) },
);

// JSON string texts written by hand: escapes JSON.stringify never writes (an escaped U+0000,
// escaped lone surrogates, "\/"), and a few broken ones.
const escape = fc.constantFrom('\\u0000', '\\ud800', '\\udfff', '\\udc00\\ud800',
  '\\ud83c\\udfa7', '\\"', '\\\\', '\\/', '\\n', '\\t', '\\u00e9', '\\u0041', '\t', '\u0001',
  '\\x41', '\\u12');
const rawString = fc.array(
  fc.oneof(cleanChar.map((c) => JSON.stringify(c).slice(1, -1)), escape), { maxLength: 8 },
).map((parts) => `"${parts.join('')}"`);

// JSON.stringify writes a lone surrogate as an escape, which the library refuses: rarely, so
// that most payloads get through.
const stringText = fc.oneof(
  { weight: 6, arbitrary: cleanText.map((s) => JSON.stringify(s)) },
  { weight: 1, arbitrary: text.map((s) => JSON.stringify(s)) },
  { weight: 2, arbitrary: rawString },
);
const otherValueText = fc.oneof(
  fc.constantFrom('null', 'true', 'false', '[]', '{}', '"admin"', '["admin"]', '{"admin":true}'),
  fc.jsonValue({ maxDepth: 2 }).map((v) => JSON.stringify(v)),
);
// A member's value, of the type the library looks for (weighted first) or another.
const valueOf = (right, weight = 4) => fc.oneof(
  { weight, arbitrary: right },
  { weight: 1, arbitrary: stringText },
  { weight: 1, arbitrary: numberText },
  { weight: 1, arbitrary: otherValueText },
);

const permission = fc.oneof(
  { weight: 3, arbitrary: fc.constantFrom('"admin"', '"Admin"', '"read"', '"write"', '"admin "',
    '"admin\\u0000x"', '"ad\\u006din"', '""') },
  { weight: 2, arbitrary: stringText },
  { weight: 1, arbitrary: numberText },
  { weight: 1, arbitrary: otherValueText },
);
const permissionsText = fc.array(permission, { maxLength: 6 }).map((p) => `[${p.join(',')}]`);

// One member: its key (a name, or a key's JSON text) and its value's JSON text. Members come
// in any order, and one may come twice.
const member = fc.oneof(
  { weight: 3, arbitrary: valueOf(guidLike.map((g) => JSON.stringify(g))).map((v) => ['sub', v]) },
  { weight: 2, arbitrary: valueOf(fc.emailAddress().map((e) => JSON.stringify(e)))
    .map((v) => ['email', v]) },
  { weight: 1, arbitrary: valueOf(webUrl.map((u) => JSON.stringify(u))).map((v) => ['iss', v]) },
  { weight: 2, arbitrary: valueOf(numberText).map((v) => ['exp', v]) },
  { weight: 1, arbitrary: valueOf(numberText).map((v) => ['iat', v]) },
  { weight: 2, arbitrary: valueOf(permissionsText, 6).map((v) => ['permissions', v]) },
  { weight: 1, arbitrary: fc.tuple(cleanText.map((s) => JSON.stringify(s)), otherValueText) },
);
const memberText = ([key, value], ws = '') =>
  `${key.startsWith('"') ? key : `"${key}"`}:${ws}${value}`;
// With whitespace between members, as another writer of JSON might put it.
const objectText = fc.tuple(fc.array(member, { maxLength: 8 }),
  fc.constantFrom('', '', ' ', '\n  ')).map(([members, ws]) =>
  `{${ws}${members.map((m) => memberText(m, ws)).join(`,${ws}`)}${ws}}`);

// The payload of a session that signs in, mostly: a GUID, an expiry ahead of NOW or none, the
// other members well typed; in any order, with a member or two besides.
const sessionText = fc.tuple(
  fc.record({
    sub: fc.oneof({ weight: 6, arbitrary: guidLike }, { weight: 1, arbitrary: cleanText }),
    email: fc.oneof(fc.emailAddress(), cleanText),
    iss: webUrl,
    exp: fc.oneof(fc.constantFrom(FAR, NOW + 1, NOW, 0, -1, 1e19, 2 ** 53 + 1), fc.integer()),
    iat: fc.oneof(fc.constant(NOW), fc.maxSafeInteger()),
    permissions: fc.array(fc.oneof(fc.constantFrom('admin', 'read', 'Admin'), cleanText),
      { maxLength: 4 }),
  }, { requiredKeys: ['sub'] }),
  fc.array(member, { maxLength: 2 }),
  fc.integer(),
).map(([claims, extra, order]) => {
  const members = [...Object.entries(claims).map(([k, v]) => [k, JSON.stringify(v)]), ...extra];
  for (let i = members.length - 1; i > 0; i--) {
    const j = Math.abs(order >> i) % (i + 1);
    [members[i], members[j]] = [members[j], members[i]];
  }
  return `{${members.map((m) => memberText(m)).join(',')}}`;
});

// A session's payload, very large: many permissions, or a long e-mail.
const bigPayloadText = fc.tuple(fc.uuid(), fc.integer({ min: 300, max: 4_000 }), cleanText)
  .map(([sub, n, s]) => JSON.stringify({
    sub,
    email: `${s}@example.com`.repeat(n % 3 === 0 ? n : 1),
    exp: FAR,
    permissions: Array.from({ length: n }, (_, i) => (i === n - 1 ? 'admin' : `${s}${i}`)),
  }));

const payloadText = fc.oneof(
  { weight: 200, arbitrary: objectText },
  { weight: 150, arbitrary: sessionText },
  // Not an object, or not only one: arrays, strings, numbers, trailing text, a byte-order mark.
  { weight: 15, arbitrary: fc.jsonValue({ maxDepth: 2 }).map((v) => JSON.stringify(v)) },
  { weight: 10, arbitrary: fc.tuple(objectText, fc.constantFrom('\uFEFF', ' ', '\n', '[', 'x'),
    fc.boolean()).map(([o, extra, before]) => (before ? extra + o : o + extra)) },
  { weight: 10, arbitrary: objectText.map((o) => o.slice(0, -1)) },
  { weight: 10, arbitrary: text },
  { weight: 1, arbitrary: bigPayloadText },
);
const utf8 = (s) => new TextEncoder().encode(s);
// The payload's bytes: its UTF-8, now and then with one byte that breaks the UTF-8.
const payloadBytes = fc.oneof(
  { weight: 12, arbitrary: payloadText.map(utf8) },
  { weight: 1, arbitrary: fc.tuple(payloadText, fc.nat(), fc.integer({ min: 0x80, max: 0xff }))
    .map(([p, at, b]) => {
      const bytes = [...utf8(p)];
      bytes.splice(bytes.length === 0 ? 0 : at % bytes.length, 1, b);
      return bytes;
    }) },
);

// A segment of token characters (none, or any number of them).
const alphabetSegment = (minLength) => fc.string({
  unit: fc.constantFrom(...TOKEN_ALPHABET, '='), minLength, maxLength: 24 });
const headerSegment = fc.oneof(
  { weight: 6, arbitrary: fc.constant(HEADER) },
  { weight: 1, arbitrary: alphabetSegment(0) },
);
const signatureSegment = fc.oneof(
  { weight: 6, arbitrary: fc.constant(SIGNATURE) },
  { weight: 1, arbitrary: alphabetSegment(0) },
);

// Damage done to a whole token: none (mostly), padding after the payload, one character
// replaced, added or taken away, a segment missing or one too many, spaces around it.
const damage = fc.oneof(
  { weight: 24, arbitrary: fc.constant((parts) => parts.join('.')) },
  { weight: 2, arbitrary: fc.constantFrom('=', '==', '===', '=x').map((pad) =>
    ([h, p, s]) => `${h}.${p}${pad}.${s}`) },
  { weight: 2, arbitrary: fc.tuple(fc.nat(), anyChar).map(([at, c]) => (parts) => {
    const t = parts.join('.');
    const i = at % (t.length + 1);
    return t.slice(0, i) + c + t.slice(i + 1);
  }) },
  { weight: 1, arbitrary: fc.tuple(fc.nat(), anyChar).map(([at, c]) => (parts) => {
    const t = parts.join('.');
    const i = at % (t.length + 1);
    return t.slice(0, i) + c + t.slice(i);
  }) },
  { weight: 1, arbitrary: fc.nat().map((at) => (parts) => {
    const t = parts.join('.');
    return t.slice(0, at % (t.length + 1));
  }) },
  { weight: 2, arbitrary: fc.constantFrom(
    ([, p, s]) => `${p}.${s}`, ([h, p]) => `${h}.${p}`, ([, p]) => p, ([h, p]) => `${h}.${p}.`,
    ([h, p, s]) => `${h}.${p}.${s}.${s}`, ([h, p, s]) => `${h}..${p}.${s}`,
    (parts) => ` ${parts.join('.')}`, (parts) => `${parts.join('.')}\n`) },
);

// A token over a generated payload.
const jwt = fc.tuple(headerSegment, payloadBytes.map(base64url), signatureSegment, damage)
  .map(([h, p, s, hurt]) => hurt([h, p, s]));

// A text of token shape (three non-empty segments of token characters) that may carry no
// JSON at all: what the cookie and the token search look for.
const shapedToken = fc.tuple(alphabetSegment(1), alphabetSegment(1), alphabetSegment(1))
  .map((parts) => parts.join('.'));
const anyToken = fc.oneof(
  { weight: 3, arbitrary: jwt },
  { weight: 2, arbitrary: shapedToken },
  { weight: 1, arbitrary: text },
);

// Times ---------------------------------------------------------------------------------------

// Left out (the current time: the same for both calls, but for the tick of a second, which
// a generated expiry this close to the present is unlikely to meet), integers of every size,
// the edges of 2^53 and 2^63, and Dates (a few of them invalid).
const goodNow = fc.oneof(
  { weight: 1, arbitrary: fc.constantFrom(undefined, null) },
  { weight: 3, arbitrary: fc.constantFrom(0, -0, 1, -1, NOW - 1, NOW, NOW + 1, FAR, 2 ** 31,
    2 ** 32, 2 ** 53, 2 ** 53 + 2, -(2 ** 53), 2 ** 63 - 1024, 2 ** 63, -(2 ** 63),
    -(2 ** 63) - 2048, 2 ** 64, 1e19, -1e19, 1e300, -1e300, Number.MAX_VALUE,
    -Number.MAX_VALUE) },
  { weight: 2, arbitrary: fc.integer() },
  { weight: 2, arbitrary: fc.maxSafeInteger() },
  { weight: 2, arbitrary: fc.double({ noNaN: true, noDefaultInfinity: true }).map(Math.trunc) },
  { weight: 1, arbitrary: fc.date() },
);
// Not a time: fractions, NaN, infinities, strings, BigInts, invalid Dates, other objects.
const badNow = fc.oneof(
  fc.constantFrom(1.5, -0.5, NaN, Infinity, -Infinity, '1700000000', '', 10n, true, new Date(NaN)),
  fc.double().filter((d) => !Number.isInteger(d)),
  wrongType,
);
const now = fc.oneof({ weight: 8, arbitrary: goodNow }, { weight: 1, arbitrary: badNow });

// Cookie and URL texts --------------------------------------------------------------------

// A cookie list, a query string or a URL around tokens: the patterns in every place, with
// the separators that may and may not come before `token=` and end a value. Clean text, so
// that most of them reach the library.
const carried = fc.oneof(
  { weight: 3, arbitrary: jwt },
  { weight: 2, arbitrary: shapedToken },
  { weight: 1, arbitrary: cleanText },
);
const piece = fc.oneof(
  { weight: 3, arbitrary: carried.map((t) => `ov_token=${t}`) },
  { weight: 3, arbitrary: carried.map((t) => `token=${t}`) },
  { weight: 1, arbitrary: fc.tuple(fc.constantFrom('xtoken=', 'ov_token', 'OV_TOKEN=', 'token',
    'access_token=', 'ov_token=ov_token='), carried).map(([k, t]) => k + t) },
  { weight: 2, arbitrary: fc.tuple(cleanText, cleanText).map(([k, v]) => `${k}=${v}`) },
  { weight: 1, arbitrary: cleanText },
);
const separator = fc.constantFrom('; ', ';', '&', '?', ' ', '#', '', '\t', '\n', '=', ',');
const carrier = fc.tuple(
  fc.constantFrom('', '', 'https://app.example.com/cb?', 'https://app.example.com/cb#', '?', ' '),
  fc.array(fc.tuple(separator, piece), { maxLength: 5 }),
  fc.constantFrom('', '', '#top', '&x=1', ';', ' ', '\r\n'),
).map(([start, pieces, end]) => start + pieces.map(([sep, p], i) => (i === 0 ? p : sep + p))
  .join('') + end);

// The properties --------------------------------------------------------------------------

describe('the native and WebAssembly backends answer the same', () => {
  test('both are loaded, distinct, and report the same library', () => {
    assert.equal(native.implementation, 'native');
    assert.equal(wasm.implementation, 'wasm');
    assert.deepEqual([wasm.version, wasm.abiVersion, wasm.selftest()],
      [native.version, native.abiVersion, native.selftest()]);
    assert.equal(wasm.VlauthError, native.VlauthError);
  });

  property('parseClaims', fc.oneof(
    { weight: 8, arbitrary: fc.tuple(anyToken, now) },
    { weight: 1, arbitrary: fc.tuple(anyToken) },
    { weight: 1, arbitrary: fc.tuple(wrongType, now) },
  ), ['parseClaims', 'parseClaimsJson']);

  // Options: the three members each given or not, sometimes of a wrong type; or options that
  // are no object at all.
  const options = fc.oneof(
    { weight: 8, arbitrary: fc.record({ now: goodNow, distBaseUrl: optional(baseUrl),
      musicBaseUrl: optional(baseUrl) }, { requiredKeys: [] }) },
    { weight: 1, arbitrary: fc.record({ now: badNow, distBaseUrl: optional(wrongType),
      musicBaseUrl: optional(wrongType) }, { requiredKeys: [] }) },
    { weight: 1, arbitrary: fc.oneof(fc.constantFrom(undefined, null, [], 'x', 5, true),
      wrongType) },
  );
  const policyToken = fc.oneof(
    { weight: 8, arbitrary: anyToken },
    { weight: 1, arbitrary: fc.constantFrom(undefined, null, '') },
    { weight: 1, arbitrary: wrongType },
  );
  property('sessionPolicy', fc.oneof(
    { weight: 10, arbitrary: fc.tuple(policyToken, options) },
    { weight: 1, arbitrary: fc.oneof(fc.tuple(policyToken), fc.constant([])) },
  ), ['sessionPolicy', 'sessionPolicyJson']);

  const email = fc.oneof(
    { weight: 5, arbitrary: fc.emailAddress() },
    { weight: 2, arbitrary: fc.tuple(text, text).map(([a, b]) => `${a}@${b}`) },
    { weight: 1, arbitrary: fc.constantFrom('', '@', 'a@', '@b', 'a@b', 'a.b.example.com',
      'a@@b') },
    { weight: 1, arbitrary: text },
    { weight: 1, arbitrary: wrongType },
  );
  const password = fc.oneof(
    { weight: 12, arbitrary: text },
    { weight: 1, arbitrary: fc.constant('') },
    { weight: 1, arbitrary: bigText },
    { weight: 1, arbitrary: wrongType },
  );
  property('loginRequest', fc.tuple(baseUrl, email, password),
    ['loginRequest', 'loginRequestJson']);

  const redirect = fc.oneof(
    { weight: 2, arbitrary: fc.constantFrom(undefined, null, '') },
    { weight: 4, arbitrary: text },
    { weight: 3, arbitrary: webUrl },
    { weight: 1, arbitrary: fc.constantFrom('app://home?a=1&b=é ~x_y-z.', '%', '%%20', '+ +') },
    { weight: 1, arbitrary: bigText },
    { weight: 1, arbitrary: wrongType },
  );
  property('webLoginUrl', fc.oneof(
    { weight: 6, arbitrary: fc.tuple(baseUrl, redirect) },
    { weight: 1, arbitrary: fc.tuple(baseUrl) },
  ), ['webLoginUrl']);

  property('extractToken', fc.oneof(
    { weight: 12, arbitrary: carrier.map((t) => [t]) },
    { weight: 1, arbitrary: fc.tuple(anyToken) },
    { weight: 1, arbitrary: fc.tuple(text) },
    { weight: 1, arbitrary: fc.tuple(bigText) },
    { weight: 1, arbitrary: fc.tuple(wrongType) },
  ), ['extractToken']);

  property('cookieValue', fc.oneof(
    { weight: 8, arbitrary: fc.tuple(anyToken) },
    { weight: 1, arbitrary: fc.tuple(wrongType) },
  ), ['cookieValue']);

  property('isValidGuid', fc.oneof(
    { weight: 6, arbitrary: fc.tuple(guidLike) },
    { weight: 2, arbitrary: fc.tuple(text) },
    { weight: 1, arbitrary: fc.tuple(wrongType) },
  ), ['isValidGuid']);

  test(`the properties ran ${TOTAL_RUNS.toLocaleString('en')} generated calls in all`, () => {
    assert.equal(Object.values(RUNS).reduce((a, b) => a + b, 0), TOTAL_RUNS);
    assert.equal(generated, TOTAL_RUNS);
  });
});
