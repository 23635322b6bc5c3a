// The part of node:assert/strict that the shared test files use, for the browser: equal,
// notEqual, deepEqual, ok, throws, rejects, match. Comparisons are strict, as in Node's
// strict mode: Object.is for primitives; for objects the same prototype and the same own
// enumerable properties, compared again deeply.
export class AssertionError extends Error {
  constructor(message) {
    super(message);
    this.name = 'AssertionError';
  }
}

function show(value) {
  if (typeof value === 'bigint') return `${value}n`;
  if (typeof value === 'string' || (typeof value === 'object' && value !== null)) {
    try {
      return JSON.stringify(value);
    } catch {
      return String(value);
    }
  }
  return String(value);
}

function fail(message, fallback) {
  if (message instanceof Error) throw message;
  throw new AssertionError(message ?? fallback);
}

export function ok(value, message) {
  if (!value) fail(message, `expected a truthy value, got ${show(value)}`);
}

export function equal(actual, expected, message) {
  if (!Object.is(actual, expected)) fail(message, `${show(actual)} !== ${show(expected)}`);
}

export function notEqual(actual, expected, message) {
  if (Object.is(actual, expected)) fail(message, `${show(actual)} === ${show(expected)}`);
}

function same(a, b) {
  if (Object.is(a, b)) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Object.getPrototypeOf(a) !== Object.getPrototypeOf(b)) return false;
  if (a instanceof Date) return Object.is(a.getTime(), b.getTime());
  if (a instanceof RegExp) return String(a) === String(b);
  const keysA = Object.keys(a);
  const keysB = Object.keys(b);
  if (keysA.length !== keysB.length) return false;
  for (const k of keysA) {
    if (!Object.prototype.hasOwnProperty.call(b, k) || !same(a[k], b[k])) return false;
  }
  return true;
}

export function deepEqual(actual, expected, message) {
  if (!same(actual, expected)) fail(message, `not deeply equal:\n  ${show(actual)}\n  ${show(expected)}`);
}

export function notDeepEqual(actual, expected, message) {
  if (same(actual, expected)) fail(message, `deeply equal: ${show(actual)}`);
}

export function match(string, regexp, message) {
  if (typeof string !== 'string' || !regexp.test(string)) {
    fail(message, `${show(string)} does not match ${regexp}`);
  }
}

// expected: an Error class, a RegExp for the message, an object of properties, or a function
// that returns true (and may assert inside).
export function throws(fn, expected, message) {
  let error;
  try {
    fn();
  } catch (e) {
    error = { e };
  }
  check(error, expected, message);
}

// The same for a promise (or a function returning one) that must reject.
export async function rejects(promise, expected, message) {
  let error;
  try {
    await (typeof promise === 'function' ? promise() : promise);
  } catch (e) {
    error = { e };
  }
  check(error, expected, message);
}

function check(error, expected, message) {
  if (typeof expected === 'string') {
    message = expected;
    expected = undefined;
  }
  if (error === undefined) fail(message, 'missing expected exception');
  const { e } = error;
  if (expected === undefined) return;
  if (expected instanceof RegExp) {
    if (!expected.test(String(e?.message ?? e))) fail(message, `${show(e?.message)} does not match ${expected}`);
  } else if (typeof expected === 'function' && expected.prototype !== undefined && (expected === Error || expected.prototype instanceof Error)) {
    if (!(e instanceof expected)) fail(message, `expected ${expected.name}, got ${e?.name}: ${e?.message}`);
  } else if (typeof expected === 'function') {
    if (expected(e) !== true) fail(message, `the validation function did not accept ${e?.name}: ${e?.message}`);
  } else if (typeof expected === 'object' && expected !== null) {
    for (const [k, v] of Object.entries(expected)) {
      const ok = v instanceof RegExp && typeof e?.[k] === 'string' ? v.test(e[k]) : same(e?.[k], v);
      if (!ok) fail(message, `exception property ${k}: ${show(e?.[k])}, expected ${show(v)}`);
    }
  }
}

const assert = Object.assign((value, message) => ok(value, message), {
  AssertionError, ok, equal, notEqual, deepEqual, notDeepEqual, match, throws, rejects,
  strictEqual: equal, notStrictEqual: notEqual, deepStrictEqual: deepEqual,
  notDeepStrictEqual: notDeepEqual,
});
assert.strict = assert;

export { equal as strictEqual, notEqual as notStrictEqual, deepEqual as deepStrictEqual };
export default assert;
