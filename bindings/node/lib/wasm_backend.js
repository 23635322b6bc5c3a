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
// followed by a NUL byte. The calls go through the module's glue (wasm/glue.c), which keeps
// each call's verdict: a returned string is read with TextDecoder, then released with
// vlauth_free at once; a packed document (lib/api.js) is read where the glue packed it, its
// slots straight from the module's memory. Nothing else is kept from a call, so memory does
// not grow over a long session.
//
// Where the platform decodes base64url itself (Uint8Array.prototype.setFromBase64: current
// browsers), a token's payload segment, nearly all of a token, is decoded straight into the
// module's memory instead of being copied there for the library to decode: for a payload
// segment of base64url characters only that the library reads whole, the platform's bytes
// are the library's. The library then checks the other two segments and reads the payload
// (vlauth_read_claims_of_segments in src/documents.h); any other token is handed over whole.

// What the glue keeps of the last call (vlw_state): [0] the verdict of a call without an
// answer, [1] where a packed document's text starts, [2] its length in bytes, [3] 1 when it
// is all ASCII.
const VERDICT = 0;
const TEXT = 1;
const BYTES = 2;
const ASCII = 3;
// ASCII text is read as Latin-1 (the same characters): in Node.js by a Buffer over the
// memory, at any length faster than TextDecoder; elsewhere by TextDecoder from this length on,
// which Chromium decodes two to three times faster as Latin-1 than as UTF-8 (shorter, UTF-8
// is as fast or faster).
const LATIN1_FROM = 512;
// The platform's base64url decoder, into a given array, where there is one; "loose": a last
// group of two or three characters gives one or two bytes, as the library reads it.
const FROM_BASE64 = typeof Uint8Array.prototype.setFromBase64 === 'function';
const BASE64URL = { alphabet: 'base64url', lastChunkHandling: 'loose' };
// Node.js's Buffer, never a bundler's stand-in for it.
const NodeBuffer = typeof globalThis.process?.versions?.node === 'string' ? globalThis.Buffer : undefined;

// The module's imports, and the API over an instance made with them.
function wasmHost() {
  // Views of the memory, made again when the memory grows (growth detaches the old buffer);
  // the module's one import tells of that.
  let memory = null;
  let heap = null;
  let bytes = null;
  let state = null;
  let statePtr = 0;
  // The argument buffer (below), in a view renewed likewise.
  let argPtr = 0;
  let argCap = 0;
  let argView = null;
  let backend = null;
  function views() {
    heap = new Uint8Array(memory.buffer);
    if (NodeBuffer !== undefined) bytes = NodeBuffer.from(memory.buffer);
    state = new Int32Array(memory.buffer, statePtr, 4);
    argView = heap.subarray(argPtr, argPtr + argCap);
    if (backend !== null) backend.slots = new Float64Array(memory.buffer);
  }
  const imports = {
    env: {
      emscripten_notify_memory_growth: views,
    },
  };

  function api(instance, makeApi) {
    const wasm = instance.exports;
    memory = wasm.memory;
    wasm._initialize();
    statePtr = wasm.vlw_state();
    views();
    const encoder = new TextEncoder();
    // A leading U+FEFF is text like any other (the default decoder would drop it).
    const decoder = new TextDecoder('utf-8', { ignoreBOM: true });
    let latin1 = decoder;
    try {
      latin1 = new TextDecoder('latin1');
    } catch {
      // An engine without the label: UTF-8 reads ASCII alike.
    }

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

    // The characters of `text` from `start` to `end` written at `at` as their bytes, when all
    // are ASCII other than NUL; false otherwise.
    function ascii(text, start, end, at) {
      for (let i = start; i < end; i++) {
        const c = text.charCodeAt(i);
        if (c === 0 || c > 0x7f) return false;
        heap[at++] = c;
      }
      return true;
    }

    // The claims of a token whose payload segment the platform decodes (see above): where the
    // packed claims start (0 when refused), or NOT_TAKEN for a token to hand over whole.
    const NOT_TAKEN = -1;
    function claimsOfSegments(token, now) {
      const d1 = token.indexOf('.');
      const d2 = d1 > 0 ? token.indexOf('.', d1 + 1) : -1;
      const n = d2 - d1 - 1;
      if (d2 < 0 || n === 0 || n % 4 === 1) return NOT_TAKEN;
      const bytes = ((n >> 2) * 3) + (((n & 3) * 3) >> 2);
      const signatureLength = token.length - d2 - 1;
      // The payload, the four bytes the library pads it with, the header, the signature.
      reserve(bytes + 4 + d1 + signatureLength);
      const payloadAt = argPtr;
      const headerAt = payloadAt + bytes + 4;
      const signatureAt = headerAt + d1;
      if (!ascii(token, 0, d1, headerAt) || !ascii(token, d2 + 1, token.length, signatureAt)) {
        return NOT_TAKEN;
      }
      let decoded;
      try {
        decoded = heap.subarray(payloadAt, payloadAt + bytes)
          .setFromBase64(token.slice(d1 + 1, d2), BASE64URL);
      } catch {
        return NOT_TAKEN; // a character outside the alphabet, or "=" in the wrong place
      }
      // Fewer bytes: the decoder passed over white space, which the library refuses.
      if (decoded.read !== n || decoded.written !== bytes) return NOT_TAKEN;
      return wasm.vlw_claims_of_segments(headerAt, d1, payloadAt, bytes, signatureAt,
        signatureLength, now);
    }

    function claimsPacked(token, now) {
      const ptr = FROM_BASE64 ? claimsOfSegments(token, now) : NOT_TAKEN;
      return packed(ptr !== NOT_TAKEN ? ptr : wasm.vlw_claims(arg(token), now));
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

    // A string with a verdict: the string, or the verdict.
    const answer = (ptr) => (ptr === 0 ? state[VERDICT] : take(ptr));

    // A packed document: its slots start at `ptr`, its text is returned; or the verdict.
    function packed(ptr) {
      if (ptr === 0) return state[VERDICT];
      backend.at = ptr >>> 3;
      const start = state[TEXT];
      const end = start + state[BYTES];
      if (state[ASCII] !== 0) {
        if (bytes !== null) return bytes.toString('latin1', start, end);
        if (end - start >= LATIN1_FROM) return latin1.decode(heap.subarray(start, end));
      }
      return decoder.decode(heap.subarray(start, end));
    }

    backend = {
      slots: new Float64Array(memory.buffer),
      at: 0,
      version: read(wasm.vlauth_version()),
      abiVersion: wasm.vlauth_abi_version(),
      selftest: () => wasm.vlauth_selftest(),
      isValidGuid: (guid) => wasm.vlauth_is_valid_guid(arg(guid)) === 0,
      claims: (token, now) => answer(wasm.vlw_claims_json(arg(token), now)),
      claimsPacked,
      policy(token, now, distBaseUrl, musicBaseUrl) {
        const p = args(token, distBaseUrl, musicBaseUrl);
        return answer(wasm.vlw_policy_json(p[0], now, p[1], p[2]));
      },
      policyPacked(token, now, distBaseUrl, musicBaseUrl) {
        const p = args(token, distBaseUrl, musicBaseUrl);
        return packed(wasm.vlw_policy(p[0], now, p[1], p[2]));
      },
      loginRequest(authBaseUrl, email, password) {
        const p = args(authBaseUrl, email, password);
        return answer(wasm.vlw_login_request_json(p[0], p[1], p[2]));
      },
      loginRequestPacked(authBaseUrl, email, password) {
        const p = args(authBaseUrl, email, password);
        return packed(wasm.vlw_login_request(p[0], p[1], p[2]));
      },
      webLoginUrl(authBaseUrl, redirect) {
        const p = args(authBaseUrl, redirect, null);
        return answer(wasm.vlw_web_login_url(p[0], p[1]));
      },
      extractToken: (text) => take(wasm.vlauth_extract_token(arg(text))),
      cookieValue: (token) => answer(wasm.vlw_cookie_value(arg(token))),
    };
    return makeApi(backend, 'wasm');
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
