'use strict';
// The backend over the library compiled to WebAssembly, shared by the package's two ways of
// starting it: the main entry instantiates the module synchronously in Node.js when no
// native addon fits (index.js), the `/wasm` entry asynchronously, as browsers require
// (wasm/index.mjs). Standalone (no require), so that the build can hand the same code to
// browsers as an ES module.
//
//   const host = wasmHost();
//   const instance = new WebAssembly.Instance(module, host.imports);  // or asynchronously
//   const api = host.api(instance, makeApi);
//
// or, synchronously from the module's bytes, wasmApiSync(bytes, makeApi).
//
// Strings cross the boundary through one buffer that this backend keeps inside the
// WebAssembly memory: arguments are written into it with TextEncoder.encodeInto, each
// followed by a NUL byte, and a returned string is read with TextDecoder, then released with
// vlauth_free at once. Nothing else is kept from a call, so memory does not grow over a long
// session.

// The numbers the module's claims reader shares (claims_fields.c).
const SLOT_COUNT = 8192;

// Seconds beyond the signed 64-bit range saturate, as the native addon does.
const INT64_MAX = 9223372036854775807n;
const INT64_MIN = -9223372036854775808n;
const TWO_POW_63 = 9223372036854775808;

function toInt64(seconds) {
  if (seconds >= TWO_POW_63) return INT64_MAX;
  if (seconds <= -TWO_POW_63) return INT64_MIN;
  return BigInt(seconds);
}

// The module's imports, and the API over an instance made with them.
function wasmHost() {
  // A view of the whole memory, made again when the memory grows (growth detaches the old
  // buffer); the module's one import tells of that.
  let memory = null;
  let heap = null;
  // The argument buffer (below) and the claims reader's numbers, in views renewed likewise.
  let argPtr = 0;
  let argCap = 0;
  let argView = null;
  let slotsPtr = 0;
  let slotView = null;
  const imports = {
    env: {
      emscripten_notify_memory_growth() {
        heap = new Uint8Array(memory.buffer);
        argView = heap.subarray(argPtr, argPtr + argCap);
        slotView = new Float64Array(memory.buffer, slotsPtr, SLOT_COUNT);
      },
    },
  };

  function api(instance, makeApi) {
    const wasm = instance.exports;
    memory = wasm.memory;
    heap = new Uint8Array(memory.buffer);
    wasm._initialize();
    const encoder = new TextEncoder();
    // A leading U+FEFF is text like any other (the default decoder would drop it).
    const decoder = new TextDecoder('utf-8', { ignoreBOM: true });

    // The argument buffer: grown (never shrunk) to the largest arguments seen. UTF-8 takes at
    // most three bytes per UTF-16 unit, and each argument one more for its NUL.
    function reserve(size) {
      if (size <= argCap) return;
      const cap = Math.max(size, argCap * 2, 1024);
      const ptr = wasm.malloc(cap);
      if (ptr === 0) throw new Error('out of memory');
      wasm.free(argPtr);
      argPtr = ptr;
      argCap = cap;
      argView = heap.subarray(argPtr, argPtr + argCap);
    }

    // One argument, the common case: the buffer's address.
    function arg(text) {
      reserve(text.length * 3 + 1);
      heap[argPtr + encoder.encodeInto(text, argView).written] = 0;
      return argPtr;
    }

    // Up to three arguments, each a checked string or null (the C null), one after the other.
    const ptrs = [0, 0, 0];
    function put(text, at, i) {
      if (text === null) {
        ptrs[i] = 0;
        return at;
      }
      const { written } = encoder.encodeInto(text, argView.subarray(at - argPtr));
      heap[at + written] = 0;
      ptrs[i] = at;
      return at + written + 1;
    }
    function args(a, b, c) {
      let need = 0;
      if (a !== null) need += a.length * 3 + 1;
      if (b !== null) need += b.length * 3 + 1;
      if (c !== null) need += c.length * 3 + 1;
      reserve(need);
      put(c, put(b, put(a, argPtr, 0), 1), 2);
      return ptrs;
    }

    // A NUL-terminated string in the module's memory, as a JavaScript string.
    function read(ptr) {
      return decoder.decode(heap.subarray(ptr, ptr + wasm.strlen(ptr)));
    }

    // A string the library returned: read, then released, whatever happens; null stays null.
    function take(ptr) {
      if (ptr === 0) return null;
      try {
        return read(ptr);
      } finally {
        wasm.vlauth_free(ptr);
      }
    }

    // parseClaims: the document read into fields inside the module (claims_fields.c); its
    // numbers are copied from the module's slots into these, which lib/api.js reads, in the
    // layout it reads (see below): where each string starts and ends, or where each ends.
    const slots = new Float64Array(SLOT_COUNT);
    slotsPtr = wasm.vlw_slots();
    slotView = new Float64Array(memory.buffer, slotsPtr, SLOT_COUNT);
    let spans = true;
    function claimsFields(token, now) {
      const ptr = wasm.vlw_claims_fields(arg(token), now);
      if (ptr === 0) return null;
      try {
        const from = slotView;
        if (from[0] !== 0) {
          slots[0] = 1;
          return read(ptr);
        }
        const count = from[4];
        if (spans) {
          for (let i = 0, n = 5 + 2 * count; i < n; i++) slots[i] = from[i];
        } else {
          for (let i = 0; i < 5; i++) slots[i] = from[i];
          for (let i = 0; i < count; i++) slots[5 + i] = from[6 + 2 * i];
        }
        return decoder.decode(heap.subarray(ptr, ptr + wasm.vlw_text_bytes()));
      } finally {
        wasm.vlauth_free(ptr);
      }
    }

    const backend = {
      slots,
      claimsFields,
      version: read(wasm.vlauth_version()),
      abiVersion: wasm.vlauth_abi_version(),
      lastError: () => read(wasm.vlauth_last_error()),
      selftest: () => wasm.vlauth_selftest(),
      isValidGuid: (guid) => wasm.vlauth_is_valid_guid(arg(guid)) === 0,
      claims: (token, now) => take(wasm.vlauth_parse_jwt_claims_json(arg(token), toInt64(now))),
      policy(token, now, distBaseUrl, musicBaseUrl) {
        const p = args(token, distBaseUrl, musicBaseUrl);
        return take(wasm.vlauth_session_policy_json(p[0], toInt64(now), p[1], p[2]));
      },
      loginRequest(authBaseUrl, email, password) {
        const p = args(authBaseUrl, email, password);
        return take(wasm.vlauth_build_login_request_json(p[0], p[1], p[2]));
      },
      webLoginUrl(authBaseUrl, redirect) {
        const p = args(authBaseUrl, redirect, null);
        return take(wasm.vlauth_build_web_login_url(p[0], p[1]));
      },
      extractToken: (text) => take(wasm.vlauth_extract_token(arg(text))),
      cookieValue: (token) => take(wasm.vlauth_build_cookie_value(arg(token))),
    };
    const result = makeApi(backend, 'wasm');
    // Which slot layout lib/api.js reads: a token of distinct strings, read both ways against
    // JSON.parse of its document. Should neither agree, parseClaims takes JSON.parse.
    const probe = `eyJhbGciOiJIUzI1NiJ9.${btoa('{"sub":"s","email":"ee","iss":"iii","permissions":["pppp","q"]}')
      .replace(/=+$/, '')}.c2ln`;
    const agrees = () => {
      try {
        return JSON.stringify(result.parseClaims(probe, 1)) === result.parseClaimsJson(probe, 1);
      } catch {
        return false;
      }
    };
    if (!agrees()) {
      spans = false;
      if (!agrees()) delete backend.claimsFields;
    }
    return result;
  }

  return {
    imports,
    api,
    /** The size in bytes of the module's memory once instantiated. */
    memoryBytes: () => memory.buffer.byteLength,
  };
}

// The API over a new instance of the module in `bytes`, compiled and instantiated at once
// (Node.js allows it on any thread; browsers refuse it on their main thread for a module of
// this size).
function wasmApiSync(bytes, makeApi) {
  const host = wasmHost();
  return host.api(new WebAssembly.Instance(new WebAssembly.Module(bytes), host.imports), makeApi);
}

module.exports = { wasmHost, wasmApiSync };
