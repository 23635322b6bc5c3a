'use strict';
// The package's API over a backend: an object whose functions take checked arguments and
// call the C library. Each returns the library's answer, or, when there is none, the verdict
// as a number: the index of the refusal's message in `messages` (lib/documents.js), or -1
// when memory ran out. The native addon is one backend, the WebAssembly module (with
// lib/wasm_backend.js) the other; both get the same API, argument checks and errors from here.
//
// The documents come as the library's JSON text (claims, policy, loginRequest), or packed
// (claimsPacked, ...): the value's strings end to end, returned, and its numbers in
// backend.slots from index backend.at, read by the unpackers generated from the library's
// data model (lib/documents.js).
const { messages, unpackClaims, unpackSessionPolicy, unpackLoginRequest } = require('./documents.js');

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
  // The error of a call without an answer, from its verdict.
  function failure(verdict) {
    return verdict >= 0 ? new VlauthError(messages[verdict]) : new Error('out of memory');
  }
  function answer(result) {
    if (typeof result !== 'string') throw failure(result);
    return result;
  }

  function parseClaimsJson(token, now) {
    return answer(backend.claims(checkString(token, 'token'), checkTime(now, 'now')));
  }

  function parseClaims(token, now) {
    const text = backend.claimsPacked(checkString(token, 'token'), checkTime(now, 'now'));
    if (typeof text !== 'string') throw failure(text);
    return unpackClaims(backend.slots, backend.at, text);
  }

  function policyArgs(token, options) {
    const o = checkOptions(options, 'options');
    return [
      checkOptionalString(token, 'token'),
      checkTime(o.now, 'options.now'),
      checkOptionalString(o.distBaseUrl, 'options.distBaseUrl'),
      checkOptionalString(o.musicBaseUrl, 'options.musicBaseUrl'),
    ];
  }

  function sessionPolicy(token, options) {
    const text = answer(backend.policyPacked(...policyArgs(token, options)));
    return unpackSessionPolicy(backend.slots, backend.at, text);
  }

  function loginArgs(authBaseUrl, email, password) {
    return [
      checkString(authBaseUrl, 'authBaseUrl'),
      checkString(email, 'email'),
      checkString(password, 'password'),
    ];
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
    sessionPolicy,
    sessionPolicyJson: (token, options) => answer(backend.policy(...policyArgs(token, options))),
    loginRequest(authBaseUrl, email, password) {
      const text = answer(backend.loginRequestPacked(...loginArgs(authBaseUrl, email, password)));
      return unpackLoginRequest(backend.slots, backend.at, text);
    },
    loginRequestJson: (authBaseUrl, email, password) =>
      answer(backend.loginRequest(...loginArgs(authBaseUrl, email, password))),
    webLoginUrl: (authBaseUrl, redirect) => answer(backend.webLoginUrl(
      checkString(authBaseUrl, 'authBaseUrl'),
      checkOptionalString(redirect, 'redirect'),
    )),
    extractToken: (text) => backend.extractToken(checkString(text, 'text')),
    cookieValue: (token) => answer(backend.cookieValue(checkString(token, 'token'))),
  };
}

module.exports = { makeApi, VlauthError };
