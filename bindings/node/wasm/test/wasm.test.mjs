// What only the WebAssembly build has: memory of its own that must not grow over a long
// session, and that grows when one call needs more; the buffer its documents are packed in;
// its own strlen, memchr and memcmp (SIMD,
// sixteen bytes at a time), which must find the same ends, dots and keys at every length and
// alignment; the tokens whose payload the platform decodes where it can (parseClaims), which
// must be read as the library reads them whole (parseClaimsJson);
// loading in a page's module worker. Runs in Node and in the browser.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { load, memoryBytes } from '../index.mjs';
import { base64url, token } from '../../test/tokens.mjs';

const vlauth = await load();
const NOW = 1700000000;
const GUID = '11111111-2222-3333-4444-555555555555';
const USER = { sub: GUID, email: 'ä@example.com', exp: NOW + 60, permissions: ['admin', 'x'] };
const good = token(USER);

// Every function, on its answer and its refusal (and a TypeError) where it has them.
const calls = [
  () => vlauth.selftest(),
  () => vlauth.isValidGuid(GUID),
  () => vlauth.parseClaims(good, NOW),
  () => vlauth.parseClaimsJson(good, new Date()),
  () => vlauth.parseClaims('a.b'),
  () => vlauth.parseClaims(token('[1]')),
  () => vlauth.sessionPolicy(good, { now: NOW, distBaseUrl: 'https://d.example', musicBaseUrl: 'https://m.example' }),
  () => vlauth.sessionPolicyJson(undefined),
  () => vlauth.loginRequest('https://auth.example.com/', 'ä@example.com', 'pässwörd 🎧'),
  () => vlauth.loginRequestJson('https://auth.example.com', 'a@b', ''),
  () => vlauth.loginRequest('ftp://x', 'a@b', 'p'),
  () => vlauth.webLoginUrl('https://auth.example.com', 'https://app.example/ä?x=1'),
  () => vlauth.webLoginUrl('nope'),
  () => vlauth.extractToken(`a=1; ov_token=${good}; b=2`),
  () => vlauth.extractToken('nothing here'),
  () => vlauth.cookieValue(good),
  () => vlauth.cookieValue('x'),
  () => vlauth.parseClaims(`${good}\0`),
  () => vlauth.loginRequest('https://auth.example.com', 'a@b', '\uD800'),
];
const attempt = (call) => {
  try {
    call();
  } catch {
    // refusals and TypeErrors are part of the run
  }
};

describe('memory', () => {
  test('stays put while every function is called many thousands of times', () => {
    for (const call of calls) attempt(call);
    const before = memoryBytes(vlauth);
    // A string left unreleased by any one of the calls (a block of at least 16 bytes) would
    // take more than 300 KB here, more than the module ever keeps free.
    for (let i = 0; i < 20000; i++) for (const call of calls) attempt(call);
    assert.equal(memoryBytes(vlauth), before);
  });

  test('stays put once the packed buffer has grown for a large document', () => {
    const many = token({ permissions: Array.from({ length: 8200 }, (_, i) => `p${i}`) });
    // The first calls place the grown buffer, and the call's working memory around it.
    for (let i = 0; i < 3; i++) vlauth.parseClaims(many, NOW);
    const before = memoryBytes(vlauth);
    for (let i = 0; i < 100; i++) assert.equal(vlauth.parseClaims(many, NOW).permissions.length, 8200);
    assert.equal(memoryBytes(vlauth), before);
  });

  test('grows for a call that needs more, and the answers stay right after it', () => {
    const before = memoryBytes(vlauth);
    // Whatever earlier tests left the memory at (in a page, every test file shares one
    // module): a token of more than a third of it, whose argument buffer alone (three bytes a
    // character) cannot fit.
    const count = Math.max(20000, Math.ceil(before / 32));
    const permissions = Array.from({ length: count }, (_, i) => `perm:${i}`);
    const big = token({ ...USER, permissions });
    assert.ok(big.length * 3 > before);
    const claims = vlauth.parseClaims(big, NOW);
    assert.equal(claims.permissions.length, count);
    assert.equal(claims.permissions[count - 1], `perm:${count - 1}`);
    assert.ok(memoryBytes(vlauth) > before);
    // Arguments and results after the growth, through the renewed views.
    assert.equal(vlauth.parseClaims(good, NOW).email, 'ä@example.com');
    assert.equal(vlauth.extractToken(`ov_token=${big}`), big);
    assert.equal(JSON.parse(vlauth.loginRequest('https://a.example', 'a@b', 'pässwörd 🎧').body).password, 'pässwörd 🎧');
  });
});

describe('loading', () => {
  test('load() gives the same object every time', async () => {
    assert.equal(await load(), vlauth);
  });

  // A browser's workers (Node's worker threads are tested with the package's shared tests).
  const inPage = typeof window === 'object' && typeof Worker === 'function';
  test('loads in a page\'s module worker, with its own module', { skip: !inPage }, async () => {
    const worker = new Worker(new URL('./web-worker.mjs', import.meta.url), { type: 'module' });
    try {
      const answer = await new Promise((resolve, reject) => {
        worker.onmessage = (e) => resolve(e.data);
        worker.onerror = (e) => reject(new Error(e.message));
        setTimeout(() => reject(new Error('no answer from the worker in 20 s')), 20000);
      });
      assert.deepEqual(answer, { message: 'VlauthError: invalid jwt', selftest: 0, guest: 'guest' });
    } finally {
      worker.terminate();
    }
  });
});

describe('documents packed inside the module', () => {
  test('a value that just fills the first packed buffer, and one a byte larger', () => {
    // 4096 bytes at first: the claims' nine slots of eight bytes, then the text.
    for (const length of [4096 - 9 * 8, 4096 - 9 * 8 + 1]) {
      const t = token({ sub: 's'.repeat(length - 2), email: 'é' });
      assert.equal(JSON.stringify(vlauth.parseClaims(t, NOW)), vlauth.parseClaimsJson(t, NOW));
    }
  });
});

describe('a token whose payload the platform decodes', () => {
  const platform = typeof Uint8Array.prototype.setFromBase64 === 'function';
  test(`is read as the library reads it whole, or handed over whole (${platform ? 'decoded here' : 'no decoder here'})`, () => {
    const [h, p, s] = good.split('.');
    // A payload segment of a multiple of four characters: one more gives no byte.
    let four = '';
    for (let pad = ''; four.length % 4 !== 0 || four === ''; pad += 'x') four = base64url(JSON.stringify({ ...USER, pad }));
    const cut = (n) => `${h}.${p.slice(0, n)}.${s}`;
    const tokens = [
      good, `${h}.${p}=.${s}`, `${h}.${p}==.${s}`, `${h}.${p}===.${s}`,
      `${h}.${p.slice(0, 10)}=${p.slice(11)}.${s}`, `${h}.${p.slice(0, 8)}==${p.slice(10)}.${s}`,
      `${h}.${p.slice(0, 10)} ${p.slice(10)}.${s}`, `${h}.${p.slice(0, 10)}\t${p.slice(10)}.${s}`,
      `${h}.${p.slice(0, 10)}\n${p.slice(10)}.${s}`, `${h}.${p.slice(0, 10)}+/${p.slice(10)}.${s}`,
      `${h}.${four}.${s}`, `${h}.${four}A.${s}`, `${h}.${four}AA.${s}`, cut(1), cut(2), cut(3), cut(5),
      `${h}.e30.${s}`, `${h}.e30.${s}\0x`, `${h}.e30.\0x`, `a\0b.e30.${s}`, `${h}.e\u00003.${s}`,
      `é.e30.${s}`, `${h}.e30.é`, `${h}.e3é0.${s}`, `${h}.e30\uD800.${s}`, `${h}.e30.\uD800`,
      `.e30.${s}`, `${h}.e30.`, `${h}..${s}`, `${h}.e30`, `${h}.e30.${s}.x`, `${h}.e30.${s}.`,
      `ab=.e30.${s}`, `${h}.e30.==`, `=.e30.=`,
    ];
    const outcome = (call) => {
      try {
        return JSON.stringify(call());
      } catch (e) {
        return `${e.name}: ${e.message}`;
      }
    };
    for (const t of tokens) {
      assert.equal(outcome(() => vlauth.parseClaims(t, NOW)),
        outcome(() => JSON.parse(vlauth.parseClaimsJson(t, NOW))), JSON.stringify(t));
    }
  });
});

describe('strlen, memchr and memcmp at every length and alignment', () => {
  test('a key that differs from a claim name in any one byte is not that claim', () => {
    const claims = { sub: 'x', email: 'x', iss: 'x', exp: 7, iat: 7, permissions: ['admin'] };
    const empty = vlauth.parseClaims(token({}), NOW);
    for (const [name, value] of Object.entries(claims)) {
      assert.equal(JSON.stringify(vlauth.parseClaims(token({ [name]: value }), NOW)[name]), JSON.stringify(value));
      for (let i = 0; i < name.length; i++) {
        for (const key of [name.slice(0, i) + '~' + name.slice(i + 1), name.slice(0, i), `${name}~`]) {
          const c = vlauth.parseClaims(token({ [key]: value }), NOW);
          assert.deepEqual(c, empty, key);
        }
      }
    }
  });

  test('texts of 1 to 48 bytes after 0 to 31 others cross intact', () => {
    for (let skew = 9; skew < 41; skew++) {
      const base = `https://${'b'.repeat(skew - 8)}`;
      for (let n = 1; n <= 48; n++) {
        const password = 'p'.repeat(n - 1) + 'é'.slice(0, n > 24 ? 1 : 0) + (n > 24 ? '' : 'q');
        const request = vlauth.loginRequest(base, 'a@b', password);
        assert.equal(request.url, `${base}/api/login`);
        assert.equal(JSON.parse(request.body).password, password, `${skew}/${n}`);
      }
    }
  });

  test('the token shape is found wherever the token starts and whatever its length', () => {
    const shape = /^[A-Za-z0-9_=-]+\.[A-Za-z0-9_=-]+\.[A-Za-z0-9_=-]+$/;
    const tokens = [];
    for (let n = 3; n <= 40; n++) {
      for (const [d1, d2] of [[1, n - 2], [n >> 1, n - 2], [0, n - 1], [n >> 2, (n >> 2) + 1], [1, n - 1]]) {
        const chars = Array.from({ length: n }, (_, i) => 'aZ9_-='[i % 6]);
        chars[d1] = '.';
        chars[d2] = '.';
        tokens.push(chars.join(''));
        chars[n >> 1 === d1 ? n - 1 : n >> 1] = '!';
        tokens.push(chars.join(''));
        tokens.push(`${chars.join('').replace('!', 'x')}.x`);
      }
    }
    for (const t of tokens) {
      const expected = shape.test(t) ? t : null;
      for (let skew = 0; skew < 16; skew++) {
        assert.equal(vlauth.extractToken(`${'c'.repeat(skew)}; ov_token=${t}`), expected, `${skew} ${t}`);
      }
      if (expected === null) assert.throws(() => vlauth.cookieValue(t), vlauth.VlauthError, t);
      else assert.equal(vlauth.cookieValue(t), `ov_token=${t}`);
    }
  });
});
