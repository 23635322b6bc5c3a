// Where parseClaims answers differently from jose's decodeJwt on the same token: each row of
// the table in README.md ("Coming from jose") is pinned here by running both on one token.
// Tokens that have none of these features get the same claims from both.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { decodeJwt } from 'jose';
import { vlauth } from './impl.mjs';
import { HEADER, SIGNATURE, base64url, token } from './tokens.mjs';

const NOW = 1700000000;

// What jose gives, or the class of its error.
function jose(t) {
  try {
    return decodeJwt(t);
  } catch (e) {
    return e.constructor.name;
  }
}
function ours(t) {
  try {
    return vlauth.parseClaims(t, NOW);
  } catch (e) {
    return e.message;
  }
}

// The claims the library reports, as read from jose's payload by the rules of the table.
function claimsOf(payload) {
  const str = (v) => (typeof v === 'string' ? v : '');
  const int = (v) => (typeof v === 'number' ? Math.trunc(v) : 0);
  const permissions = Array.isArray(payload.permissions)
    ? payload.permissions.filter((p) => typeof p === 'string') : [];
  return {
    sub: str(payload.sub),
    email: str(payload.email),
    iss: str(payload.iss),
    exp: int(payload.exp),
    iat: int(payload.iat),
    permissions,
  };
}
function claimsOfOurs(claims) {
  const { isExpired, isAdmin, hasValidGuid, ...rest } = claims;
  return rest;
}

describe('differences from jose decodeJwt', () => {
  test('duplicate member: the first counts, not the last', () => {
    const t = token('{"sub":"first","sub":"last","permissions":["admin"],"permissions":[]}');
    assert.equal(jose(t).sub, 'last');
    assert.deepEqual(jose(t).permissions, []);
    assert.equal(ours(t).sub, 'first');
    assert.equal(ours(t).isAdmin, true);
  });

  test("'=' after the payload is ignored, also beyond the padding", () => {
    const t = `${HEADER}.${base64url('{"sub":"x"}')}==.${SIGNATURE}`;
    assert.equal(jose(t), 'JWTInvalid');
    assert.equal(ours(t).sub, 'x');
  });

  test('the header and signature segments must be non-empty base64url text', () => {
    const payload = base64url('{"sub":"x"}');
    for (const t of [`${HEADER}.${payload}.`, `.${payload}.${SIGNATURE}`,
      `!!.${payload}.${SIGNATURE}`, `${HEADER}.${payload}.a+b/`, ` ${HEADER}.${payload}.${SIGNATURE}\n`]) {
      assert.equal(jose(t).sub, 'x', t);
      assert.equal(ours(t), 'malformed jwt', t);
    }
  });

  test('an escaped U+0000 ends a string', () => {
    const t = token('{"sub":"ab\\u0000cd","permissions":["admin\\u0000x"]}');
    assert.equal(jose(t).sub, 'ab\0cd');
    assert.equal(ours(t).sub, 'ab');
    assert.deepEqual(ours(t).permissions, ['admin']);
    assert.equal(ours(t).isAdmin, true);
  });

  test('permissions: only the string elements of an array', () => {
    const t = token({ permissions: ['read', 1, null, ['admin'], { admin: 1 }] });
    assert.deepEqual(jose(t).permissions, ['read', 1, null, ['admin'], { admin: 1 }]);
    assert.deepEqual(ours(t).permissions, ['read']);
    assert.equal(ours(t).isAdmin, false);
    assert.deepEqual(ours(token({ permissions: 'admin' })).permissions, []);
  });

  test('sub, email and iss that are not strings read as ""', () => {
    const t = token({ sub: 5, email: null, iss: ['x'] });
    assert.deepEqual([jose(t).sub, jose(t).email, jose(t).iss], [5, null, ['x']]);
    assert.deepEqual([ours(t).sub, ours(t).email, ours(t).iss], ['', '', '']);
  });

  test('exp and iat: integers truncated toward zero, saturated to 64 bits, 0 when not a number', () => {
    const t = token('{"exp":1e19,"iat":-2.9}');
    assert.deepEqual([jose(t).exp, jose(t).iat], [1e19, -2.9]);
    assert.deepEqual([ours(t).exp, ours(t).iat], [2 ** 63, -2]);
    assert.match(vlauth.parseClaimsJson(t, NOW), /"exp":9223372036854775807,"iat":-2,/);
    const s = token({ exp: '4102444800', iat: true });
    assert.deepEqual([jose(s).exp, jose(s).iat], ['4102444800', true]);
    assert.deepEqual([ours(s).exp, ours(s).iat], [0, 0]);
  });

  test('a number beyond the range of a double is refused, not Infinity', () => {
    const t = token('{"exp":1e400}');
    assert.equal(jose(t).exp, Infinity);
    assert.equal(ours(t), 'jwt payload is not json object');
  });

  test('a byte-order mark before the payload is refused', () => {
    const t = `${HEADER}.${base64url([0xef, 0xbb, 0xbf, ...new TextEncoder().encode('{"sub":"x"}')])}.${SIGNATURE}`;
    assert.equal(jose(t).sub, 'x');
    assert.equal(ours(t), 'jwt payload is not json object');
  });

  test('an escaped lone surrogate is refused', () => {
    const t = token('{"sub":"\\ud800"}');
    assert.equal(jose(t).sub, '\ud800');
    assert.equal(ours(t), 'jwt payload is not json object');
  });
});

describe('agreement with jose decodeJwt', () => {
  // A fixed pseudo-random sequence, so that a failure can be replayed.
  let seed = 0x2545f491;
  const random = () => {
    seed ^= seed << 13;
    seed ^= seed >>> 17;
    seed ^= seed << 5;
    return (seed >>> 0) / 2 ** 32;
  };
  const pick = (list) => list[Math.floor(random() * list.length)];
  const pieces = ['a', 'Z', '0', ' ', '"', '\\', '/', '\n', '\t', '\u0001', '\u001f', '\u007f',
    'é', 'ß', '€', '日本', '\u2028', '\uFEFF', '🎧', '\uD83D\uDE00', 'admin', '-'];
  const text = () => Array.from({ length: Math.floor(random() * 12) }, () => pick(pieces)).join('');
  const value = () => pick([text(), text(), Math.floor(random() * 2 ** 40) - 2 ** 39,
    random() * 1e6, true, null, [text(), 1], { k: text() }]);

  test('ordinary tokens give the same claims', () => {
    for (let i = 0; i < 300; i++) {
      const payload = {};
      const keys = ['sub', 'email', 'iss', 'exp', 'iat', 'permissions', 'aud', 'name', 'nbf'];
      for (const key of keys.sort(() => random() - 0.5)) {
        if (random() < 0.2) continue;
        if (key === 'permissions') {
          payload.permissions = Array.from({ length: Math.floor(random() * 6) },
            () => (random() < 0.8 ? pick([text(), 'admin']) : value()));
        } else {
          payload[key] = value();
        }
      }
      const t = token(payload);
      assert.deepEqual(claimsOfOurs(ours(t)), claimsOf(jose(t)), JSON.stringify(payload));
    }
  });
});
