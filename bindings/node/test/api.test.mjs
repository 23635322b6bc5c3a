// The package's API, written once for every build of it (see impl.mjs): only node:test,
// node:assert/strict and the API object, so that the same file runs elsewhere with shims.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { vlauth } from './impl.mjs';
import { GUID, HEADER, SIGNATURE, base64url, token } from './tokens.mjs';

const NOW = 1700000000;
const FAR = 4102444800; // 2100-01-01
const USER = {
  sub: GUID,
  email: 'listener@example.com',
  iss: 'https://auth.example.com',
  exp: FAR,
  iat: NOW,
  permissions: ['admin'],
};
const CLAIMS_TEXT =
  `{"sub":"${GUID}","email":"listener@example.com","iss":"https://auth.example.com",` +
  `"exp":${FAR},"iat":${NOW},"isExpired":false,"isAdmin":true,"hasValidGuid":true,` +
  '"permissions":["admin"]}';
const GUEST = {
  mode: 'guest',
  isSignedIn: false,
  isAdmin: false,
  canUseCloudLibrary: false,
  canUseWishlist: false,
  canImportLocalFiles: true,
  canAddCustomFeeds: true,
  userId: null,
  email: null,
  userFeedBaseURL: null,
  playlistsApiURL: null,
  worldApiURL: null,
  searchApiURL: null,
  wishlistApiURL: null,
};

// Asserts that fn throws the library's refusal with exactly `message`.
function assertRefused(fn, message) {
  assert.throws(fn, (e) => {
    assert.ok(e instanceof vlauth.VlauthError);
    assert.ok(e instanceof Error);
    assert.equal(e.name, 'VlauthError');
    assert.equal(e.message, message);
    return true;
  });
}

describe('versions and self-test', () => {
  test('report the library', () => {
    assert.equal(vlauth.version, '1.0.0');
    assert.equal(vlauth.abiVersion, 1);
    assert.equal(vlauth.selftest(), 0);
  });
});

describe('isValidGuid', () => {
  const cases = [
    [GUID, true],
    ['ABCDEF00-abcd-0000-9999-aBcDeF012345', true],
    ['00000000-0000-0000-0000-000000000000', true],
    [`{${GUID}}`, false],
    [GUID.slice(1), false],
    [GUID.replace(/-/g, ''), false],
    ['g1111111-2222-3333-4444-555555555555', false],
    ['', false],
  ];
  for (const [s, expected] of cases) {
    test(`${JSON.stringify(s)} -> ${expected}`, () => assert.equal(vlauth.isValidGuid(s), expected));
  }
});

describe('parseClaims', () => {
  test('gives the claims document as an object and as its exact text', () => {
    const t = token(USER);
    assert.equal(vlauth.parseClaimsJson(t, NOW), CLAIMS_TEXT);
    assert.deepEqual(vlauth.parseClaims(t, NOW), JSON.parse(CLAIMS_TEXT));
  });

  test('takes now as seconds, as a Date, or the current time when left out', () => {
    const expired = token({ sub: GUID, exp: 1000 });
    const valid = token({ sub: GUID, exp: FAR });
    assert.equal(vlauth.parseClaims(expired).isExpired, true);
    assert.equal(vlauth.parseClaims(valid).isExpired, false);
    assert.equal(vlauth.parseClaims(expired, null).isExpired, true);
    assert.equal(vlauth.parseClaims(expired, new Date(999_999)).isExpired, false);
    assert.equal(vlauth.parseClaims(expired, new Date(1_000_000)).isExpired, true);
    assert.equal(vlauth.parseClaimsJson(valid, new Date(NOW * 1000 + 999)),
      vlauth.parseClaimsJson(valid, NOW));
  });

  test('expiry: expired from exp on, never at a time or an exp of 0 or less', () => {
    const cases = [
      [{ exp: 2000 }, 1999, false],
      [{ exp: 2000 }, 2000, true],
      [{ exp: 2000 }, 0, false],
      [{ exp: 2000 }, -5, false],
      [{}, NOW, false],
      [{ exp: 0 }, NOW, false],
      [{ exp: -1 }, NOW, false],
      [{ exp: 1e19 }, 2 ** 62, false],
    ];
    for (const [payload, now, expected] of cases) {
      assert.equal(vlauth.parseClaims(token(payload), now).isExpired, expected,
        `${JSON.stringify(payload)} at ${now}`);
    }
  });

  test('reads claims as the library does: strings, truncated and saturated integers, string permissions', () => {
    const c = vlauth.parseClaims(token({
      sub: 42, email: null, exp: 1700000000.9, iat: -1.9,
      permissions: ['Admin', 1, null, ['admin'], { admin: true }, 'read'],
    }), NOW);
    assert.deepEqual(c, {
      sub: '', email: '', iss: '', exp: 1700000000, iat: -1, isExpired: true,
      isAdmin: false, hasValidGuid: false, permissions: ['Admin', 'read'],
    });
    assert.deepEqual(vlauth.parseClaims(token('{}'), NOW).permissions, []);
    assert.equal(vlauth.parseClaims(token({ permissions: 'admin' }), NOW).isAdmin, false);
  });

  test('numbers beyond 2^53 are exact only in the JSON text', () => {
    const t = token('{"exp":1e19,"iat":-1e300}');
    assert.match(vlauth.parseClaimsJson(t, NOW), /"exp":9223372036854775807,"iat":-9223372036854775808,/);
    const c = vlauth.parseClaims(t, NOW);
    assert.equal(c.exp, 2 ** 63);
    assert.equal(c.iat, -(2 ** 63));
  });

  test('the object holds exactly what the JSON text holds', () => {
    const payloads = [
      { sub: 'quote " backslash \\ slash / tab \t newline \n bell \u0007 del \u007f' },
      { email: 'é ü ß ✓ 日本 🎧 \u2028\u2029', iss: '\uFEFF' },
      { sub: 'x'.repeat(5000), permissions: ['🎧'.repeat(600), '', 'a"b', 'admin'] },
      { permissions: Array.from({ length: 9000 }, (_, i) => `p${i}`) },
      // The addon's slots hold 256 numbers before they grow: the claims take 9 and one for
      // each permission.
      { permissions: Array.from({ length: 247 }, (_, i) => `p${i}`) },
      { permissions: Array.from({ length: 248 }, (_, i) => `p${i}`) },
      { exp: -9007199254740993, iat: 9007199254740993 },
      '{"sub":"\\ud83c\\udfa7 \\u00e9 \\/","email":"\\u0041"}',
    ];
    for (const p of payloads) {
      const t = token(p);
      // As text, to compare the members' order too.
      assert.equal(JSON.stringify(vlauth.parseClaims(t, NOW)), JSON.stringify(JSON.parse(vlauth.parseClaimsJson(t, NOW))));
    }
    assert.equal(vlauth.parseClaims(token(payloads[1]), NOW).email, payloads[1].email);
    assert.equal(vlauth.parseClaims(token(payloads[3]), NOW).permissions.length, 9000);
  });

  test('strings of one- to four-byte characters at every position come back whole', () => {
    const pieces = ['a', 'Z', '9', ' ', ':', 'é', 'ß', '€', '日本', '🎧', '\uFEFF', '\u2028'];
    let seed = 7;
    const next = (n) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    const text = () => Array.from({ length: next(40) }, () => pieces[next(pieces.length)]).join('');
    for (let i = 0; i < 200; i++) {
      const payload = { sub: text(), email: text(), iss: text(), permissions: Array.from({ length: next(6) }, text) };
      const c = vlauth.parseClaims(token(payload), NOW);
      assert.deepEqual([c.sub, c.email, c.iss, c.permissions],
        [payload.sub, payload.email, payload.iss, payload.permissions]);
    }
  });

  test('refuses a token with the library message', () => {
    const cases = [
      ['', 'malformed jwt'],
      ['abc', 'malformed jwt'],
      [`${HEADER}.${base64url('{}')}`, 'malformed jwt'],
      [`${HEADER}..${SIGNATURE}`, 'malformed jwt'],
      [`${HEADER}.${base64url('{}')}.`, 'malformed jwt'],
      [`${token('{}')}.x`, 'malformed jwt'],
      [`${HEADER}.e30+.${SIGNATURE}`, 'malformed jwt'],
      [` ${token('{}')}`, 'malformed jwt'],
      [`${HEADER}.==.${SIGNATURE}`, 'invalid jwt base64url payload'],
      [`${HEADER}.e3=0.${SIGNATURE}`, 'invalid jwt base64url payload'],
      [token('[1]'), 'jwt payload is not json object'],
      [token('{"a":1} x'), 'jwt payload is not json object'],
      [token('"text"'), 'jwt payload is not json object'],
      [`${HEADER}.${base64url([0x7b, 0x22, 0xff, 0x22, 0x3a, 0x31, 0x7d])}.${SIGNATURE}`,
        'jwt payload is not json object'],
    ];
    for (const [t, message] of cases) {
      assertRefused(() => vlauth.parseClaims(t, NOW), message);
      assertRefused(() => vlauth.parseClaimsJson(t, NOW), message);
    }
  });
});

describe('sessionPolicy', () => {
  const signedIn = (dist, music) => ({
    mode: 'signed_in',
    isSignedIn: true,
    isAdmin: true,
    canUseCloudLibrary: true,
    canUseWishlist: true,
    canImportLocalFiles: true,
    canAddCustomFeeds: true,
    userId: GUID,
    email: 'listener@example.com',
    userFeedBaseURL: `${dist}/music/${GUID}`,
    playlistsApiURL: `${music}/playlists/api?format=json`,
    worldApiURL: `${music}/world/api`,
    searchApiURL: `${music}/search/api`,
    wishlistApiURL: `${music}/wishlist/api/mine`,
  });

  test('signs in a valid token, with the default or the given base URLs', () => {
    const t = token(USER);
    assert.deepEqual(vlauth.sessionPolicy(t, { now: NOW }),
      signedIn('https://dist.example.com', 'https://music.example.com'));
    assert.deepEqual(vlauth.sessionPolicy(t, { now: NOW, distBaseUrl: '', musicBaseUrl: null }),
      signedIn('https://dist.example.com', 'https://music.example.com'));
    assert.deepEqual(
      vlauth.sessionPolicy(t, { now: new Date(NOW * 1000), distBaseUrl: 'https://d.test//', musicBaseUrl: 'http://m.test/' }),
      signedIn('https://d.test', 'http://m.test'));
    assert.deepEqual(JSON.parse(vlauth.sessionPolicyJson(t)), vlauth.sessionPolicy(t));
  });

  test('is the guest policy for a missing, empty, refused or expired token', () => {
    const tokens = [undefined, null, '', 'garbage', token('[1]'),
      token({ ...USER, exp: NOW }), token({ ...USER, sub: 'not-a-guid' })];
    for (const t of tokens) {
      assert.deepEqual(vlauth.sessionPolicy(t, { now: NOW }), GUEST, String(t));
    }
    assert.deepEqual(vlauth.sessionPolicy(), GUEST);
    assert.equal(vlauth.sessionPolicyJson(undefined),
      '{"mode":"guest","isSignedIn":false,"isAdmin":false,"canUseCloudLibrary":false,' +
      '"canUseWishlist":false,"canImportLocalFiles":true,"canAddCustomFeeds":true,"userId":null,' +
      '"email":null,"userFeedBaseURL":null,"playlistsApiURL":null,"worldApiURL":null,' +
      '"searchApiURL":null,"wishlistApiURL":null}');
  });

  test('a user without admin permission is signed in without administration', () => {
    const p = vlauth.sessionPolicy(token({ ...USER, permissions: ['read'] }), { now: NOW });
    assert.equal(p.mode, 'signed_in');
    assert.equal(p.isAdmin, false);
  });
});

describe('loginRequest', () => {
  test('describes the request; its body carries the credentials unchanged', () => {
    const password = 'p"a\\s s\n✓🎧';
    const r = vlauth.loginRequest('https://auth.example.com//', 'lístener@example.com', password);
    assert.deepEqual(r, {
      method: 'POST',
      url: 'https://auth.example.com/api/login',
      contentType: 'application/json',
      body: JSON.stringify({ email: 'lístener@example.com', password }),
    });
    assert.deepEqual(JSON.parse(r.body), { email: 'lístener@example.com', password });
    assert.equal(vlauth.loginRequestJson('http://auth.test', 'a@b', 'x'),
      '{"method":"POST","url":"http://auth.test/api/login","contentType":"application/json",' +
      '"body":"{\\"email\\":\\"a@b\\",\\"password\\":\\"x\\"}"}');
  });

  test('long credentials of characters of every width come back whole', () => {
    // Around the length where an argument no longer fits a small buffer, and beyond a
    // mebibyte of UTF-8.
    const passwords = [];
    for (const wide of ['é', '€', '🎧']) {
      for (let ascii = 4086; ascii <= 4097; ascii++) passwords.push('x'.repeat(ascii) + wide.repeat(3));
    }
    passwords.push('🎧€é'.repeat(150000));
    for (const password of passwords) {
      const body = vlauth.loginRequest('https://auth.example.com', 'a@b', password).body;
      assert.ok(JSON.parse(body).password === password, `a password of ${password.length} units`);
    }
  });

  test('refuses bad arguments with the library message, the first failing one deciding', () => {
    const cases = [
      [['http://a', 'a@b', 'x'], 'invalid auth_base_url'],
      [['ftp://auth.example.com', 'a@b', 'x'], 'invalid auth_base_url'],
      [['https://auth.example.com/a b', 'a@b', 'x'], 'invalid auth_base_url'],
      [['', '', ''], 'invalid auth_base_url'],
      [['https://auth.example.com', 'ab', ''], 'invalid email'],
      [['https://auth.example.com', 'a.b.example.com', 'x'], 'invalid email'],
      [['https://auth.example.com', 'a@b', ''], 'empty password'],
    ];
    for (const [args, message] of cases) {
      assertRefused(() => vlauth.loginRequest(...args), message);
      assertRefused(() => vlauth.loginRequestJson(...args), message);
    }
  });
});

describe('webLoginUrl', () => {
  test('builds the login address with a percent-encoded return address', () => {
    const cases = [
      [['https://auth.example.com'], 'https://auth.example.com/login'],
      [['https://auth.example.com///', ''], 'https://auth.example.com/login'],
      [['https://auth.example.com', null], 'https://auth.example.com/login'],
      [['https://auth.example.com', 'app://home?a=1&b=é ~x_y-z.'],
        'https://auth.example.com/login?redirect=app%3A%2F%2Fhome%3Fa%3D1%26b%3D%C3%A9%20~x_y-z.'],
    ];
    for (const [args, url] of cases) assert.equal(vlauth.webLoginUrl(...args), url);
  });

  test('refuses a bad base URL', () => {
    for (const base of ['', 'http://a', 'auth.example.com', 'https://auth.example.com/\u007f']) {
      assertRefused(() => vlauth.webLoginUrl(base, 'x'), 'invalid auth_base_url');
    }
  });
});

describe('extractToken and cookieValue', () => {
  const t = token(USER);
  test('finds a token in cookie, query and URL text', () => {
    const cases = [
      [`ov_token=${t}`, t],
      [`theme=dark; ov_token=${t}; lang=en`, t],
      [`https://app.example.com/cb?x=1&token=${t}#top`, t],
      [`token=${t}`, t],
      [`xtoken=${t}`, null],
      [`ov_token=not-a-token; token=${t}`, null],
      ['no token here', null],
      ['', null],
    ];
    for (const [text, expected] of cases) assert.equal(vlauth.extractToken(text), expected, text);
  });

  test('builds the cookie, which gives the token back', () => {
    assert.equal(vlauth.cookieValue(t), `ov_token=${t}`);
    assert.equal(vlauth.extractToken(vlauth.cookieValue(t)), t);
    for (const bad of ['', 'a.b', `${t};x`]) assertRefused(() => vlauth.cookieValue(bad), 'invalid jwt');
  });
});

describe('arguments of the wrong kind are a TypeError naming the argument', () => {
  const t = token(USER);
  const calls = {
    isValidGuid: [(v) => vlauth.isValidGuid(v), 'guid'],
    parseClaims: [(v) => vlauth.parseClaims(v, NOW), 'token'],
    parseClaimsJson: [(v) => vlauth.parseClaimsJson(v, NOW), 'token'],
    'sessionPolicy token': [(v) => vlauth.sessionPolicy(v === null ? 1 : v), 'token'],
    'sessionPolicy distBaseUrl': [(v) => vlauth.sessionPolicy(t, { distBaseUrl: v === null ? 1 : v }), 'options.distBaseUrl'],
    'sessionPolicyJson musicBaseUrl': [(v) => vlauth.sessionPolicyJson(t, { musicBaseUrl: v === null ? 1 : v }), 'options.musicBaseUrl'],
    'loginRequest authBaseUrl': [(v) => vlauth.loginRequest(v, 'a@b', 'x'), 'authBaseUrl'],
    'loginRequest email': [(v) => vlauth.loginRequest('https://auth.example.com', v, 'x'), 'email'],
    'loginRequestJson password': [(v) => vlauth.loginRequestJson('https://auth.example.com', 'a@b', v), 'password'],
    'webLoginUrl authBaseUrl': [(v) => vlauth.webLoginUrl(v), 'authBaseUrl'],
    'webLoginUrl redirect': [(v) => vlauth.webLoginUrl('https://auth.example.com', v === null ? 1 : v), 'redirect'],
    extractToken: [(v) => vlauth.extractToken(v), 'text'],
    cookieValue: [(v) => vlauth.cookieValue(v), 'token'],
  };
  // null stands for a value of the wrong type where null itself is allowed.
  const values = [null, 42, {}, ['a'], 'a\0b', '\0', 'lone \uD800 high', 'lone \uDC00 low', '\uDC00\uD800'];
  for (const [name, [call, argument]] of Object.entries(calls)) {
    test(name, () => {
      for (const v of values) {
        assert.throws(() => call(v), (e) => e instanceof TypeError && e.message.startsWith(`${argument} `),
          `${name}(${JSON.stringify(v)})`);
      }
    });
  }

  test('a paired surrogate is text like any other', () => {
    const body = JSON.parse(vlauth.loginRequest('https://auth.example.com', 'a@b', '\uD83C\uDFA7').body);
    assert.equal(body.password, '🎧');
  });

  test('now must be an integer, a valid Date, or left out', () => {
    const bad = [1.5, NaN, Infinity, -Infinity, '1700000000', 10n, new Date(NaN), {}];
    for (const now of bad) {
      assert.throws(() => vlauth.parseClaims(t, now), (e) => e instanceof TypeError && e.message.startsWith('now '), String(now));
      assert.throws(() => vlauth.parseClaimsJson(t, now), TypeError);
      assert.throws(() => vlauth.sessionPolicy(t, { now }), (e) => e instanceof TypeError && e.message.startsWith('options.now '));
      assert.throws(() => vlauth.sessionPolicyJson(t, { now }), TypeError);
    }
  });

  test('options must be an object', () => {
    for (const options of ['x', 5, true]) {
      assert.throws(() => vlauth.sessionPolicy(t, options), (e) => e instanceof TypeError && e.message.startsWith('options '));
    }
  });
});
