'use strict';
// The package's API over a backend: an object whose functions take checked arguments and
// call the C library, returning its text, or null when it refused (the message is then
// backend.lastError()). The native addon is one backend; any other build of the library
// with the same shape gets the same API, argument checks and errors from here.
//
// A backend may also give parseClaims a quicker way than JSON.parse: claimsFields(token,
// now) returns a text (or null on refusal) and fills `slots`, a Float64Array: [0] 0 when the
// slots describe the text, 1 when the text is the JSON document; [1] exp, [2] iat; [3] flags
// (1 isExpired, 2 isAdmin, 4 hasValidGuid); [4] the number of strings (sub, email, iss, then
// each permission); from [5] on, where each string starts and ends in the text, in UTF-16
// units.

/** A refusal by the library; `message` is the library's own text ("malformed jwt", ...). */
class VlauthError extends Error {}
Object.defineProperty(VlauthError.prototype, 'name', {
  value: 'VlauthError', writable: true, enumerable: false, configurable: true,
});

// A lone surrogate has no UTF-8 form; a conversion would replace it with U+FFFD and so pass
// on a text other than the caller's. String.prototype.isWellFormed is newer than Node 18;
// in a `u` regular expression a surrogate range matches only unpaired surrogates.
const loneSurrogate = /[\uD800-\uDFFF]/u;
const isWellFormed = typeof String.prototype.isWellFormed === 'function'
  ? (s) => s.isWellFormed()
  : (s) => !loneSurrogate.test(s);

function checkString(value, name) {
  if (typeof value !== 'string') {
    throw new TypeError(`${name} must be a string, got ${describe(value)}`);
  }
  // C reads a string up to its first NUL byte, so the rest would be silently dropped.
  if (value.indexOf('\0') !== -1) {
    throw new TypeError(`${name} must not contain U+0000`);
  }
  if (!isWellFormed(value)) {
    throw new TypeError(`${name} must not contain a lone surrogate (it has no UTF-8 form)`);
  }
  return value;
}

// An optional string: undefined or null is left out (the C null).
function checkOptionalString(value, name) {
  return value === undefined || value === null ? null : checkString(value, name);
}

// Seconds since the epoch: an integer number, a Date, or (left out) the current time.
function checkTime(value, name) {
  if (value === undefined || value === null) return Math.floor(Date.now() / 1000);
  if (typeof value === 'number') {
    if (!Number.isFinite(value)) throw new TypeError(`${name} must be finite, got ${value}`);
    if (!Number.isInteger(value)) {
      throw new TypeError(`${name} must be an integer number of seconds, got ${value}`);
    }
    return value;
  }
  if (value instanceof Date) {
    const ms = value.getTime();
    if (Number.isNaN(ms)) throw new TypeError(`${name} is an invalid Date`);
    return Math.floor(ms / 1000);
  }
  throw new TypeError(`${name} must be a number of seconds or a Date, got ${describe(value)}`);
}

function checkOptions(value, name) {
  if (value === undefined || value === null) return {};
  if (typeof value !== 'object') throw new TypeError(`${name} must be an object, got ${describe(value)}`);
  return value;
}

function describe(value) {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'an array';
  return typeof value;
}

// `implementation` names the backend to the caller: 'native' or 'wasm'.
function makeApi(backend, implementation) {
  // The library returned null: a refusal with its message, or, with an empty error text,
  // memory ran out.
  function refused() {
    const message = backend.lastError();
    return message === '' ? new Error('out of memory') : new VlauthError(message);
  }

  function parseClaimsJson(token, now) {
    const text = backend.claims(checkString(token, 'token'), checkTime(now, 'now'));
    if (text === null) throw refused();
    return text;
  }

  // The claims as an object. A backend with claimsFields hands back the document with the
  // slots telling where its strings lie (see src/addon.cc), which is quicker than JSON.parse;
  // any other backend's document goes through JSON.parse.
  const slots = backend.slots;
  function parseClaims(token, now) {
    if (backend.claimsFields === undefined) return JSON.parse(parseClaimsJson(token, now));
    const text = backend.claimsFields(checkString(token, 'token'), checkTime(now, 'now'));
    if (text === null) throw refused();
    if (slots[0] !== 0) return JSON.parse(text);
    // slots: [kind, exp, iat, flags, count, start and end of sub, of email, of iss, of each
    // permission...]. The counts and places are integers below 2^31 (a string's length is),
    // so `| 0` takes them as they are and lets the compiler treat them as small integers: a
    // substring per string is most of this function's time.
    const sub = text.slice(slots[5] | 0, slots[6] | 0);
    const email = text.slice(slots[7] | 0, slots[8] | 0);
    const iss = text.slice(slots[9] | 0, slots[10] | 0);
    const count = (slots[4] | 0) - 3;
    const permissions = new Array(count);
    for (let i = 0; i < count; i++) {
      permissions[i] = text.slice(slots[11 + 2 * i] | 0, slots[12 + 2 * i] | 0);
    }
    const flags = slots[3];
    return {
      sub,
      email,
      iss,
      exp: slots[1],
      iat: slots[2],
      isExpired: (flags & 1) !== 0,
      isAdmin: (flags & 2) !== 0,
      hasValidGuid: (flags & 4) !== 0,
      permissions,
    };
  }

  function sessionPolicyJson(token, options) {
    const o = checkOptions(options, 'options');
    const text = backend.policy(
      checkOptionalString(token, 'token'),
      checkTime(o.now, 'options.now'),
      checkOptionalString(o.distBaseUrl, 'options.distBaseUrl'),
      checkOptionalString(o.musicBaseUrl, 'options.musicBaseUrl'),
    );
    if (text === null) throw refused();
    return text;
  }

  function loginRequestJson(authBaseUrl, email, password) {
    const text = backend.loginRequest(
      checkString(authBaseUrl, 'authBaseUrl'),
      checkString(email, 'email'),
      checkString(password, 'password'),
    );
    if (text === null) throw refused();
    return text;
  }

  return {
    VlauthError,
    implementation,
    version: backend.version,
    abiVersion: backend.abiVersion,
    selftest: () => backend.selftest(),
    isValidGuid: (s) => backend.isValidGuid(checkString(s, 'guid')),
    parseClaims,
    parseClaimsJson,
    sessionPolicy: (token, options) => JSON.parse(sessionPolicyJson(token, options)),
    sessionPolicyJson,
    loginRequest: (authBaseUrl, email, password) =>
      JSON.parse(loginRequestJson(authBaseUrl, email, password)),
    loginRequestJson,
    webLoginUrl(authBaseUrl, redirect) {
      const url = backend.webLoginUrl(
        checkString(authBaseUrl, 'authBaseUrl'),
        checkOptionalString(redirect, 'redirect'),
      );
      if (url === null) throw refused();
      return url;
    },
    extractToken: (text) => backend.extractToken(checkString(text, 'text')),
    cookieValue(token) {
      const cookie = backend.cookieValue(checkString(token, 'token'));
      if (cookie === null) throw refused();
      return cookie;
    },
  };
}

module.exports = { makeApi, VlauthError };
