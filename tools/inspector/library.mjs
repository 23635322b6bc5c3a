// The library inside the inspector: its WebAssembly module (the package's module and the
// tool's fault finder, tools/token_fault.cpp) instantiated from bytes, with the package's
// own API over it and the fault finder, which names where a refused token goes wrong.
import { makeApi } from '../../bindings/node/wasm/dist/api.mjs';
import { wasmHost } from '../../bindings/node/wasm/dist/backend.mjs';

/** Resolves to { api, findFault } over the module in `bytes`. */
export async function startLibrary(bytes) {
  const host = wasmHost();
  const { instance } = await WebAssembly.instantiate(bytes, host.imports);
  const api = host.api(instance, makeApi);
  const wasm = instance.exports;

  function readText(ptr) {
    const heap = new Uint8Array(wasm.memory.buffer);
    return new TextDecoder().decode(heap.subarray(ptr, ptr + wasm.strlen(ptr)));
  }

  /**
   * Where `token` first breaks the library's rules: { step (0 when it does not), message,
   * reason, segment, offset, segmentOffset, decodedOffset (or null), decodedLength }, the
   * offsets in UTF-8 bytes (see tools/token_fault.h).
   */
  function findFault(token) {
    const bytes = new TextEncoder().encode(token);
    const ptr = wasm.malloc(bytes.length + 1);
    if (ptr === 0) throw new Error('out of memory');
    try {
      const heap = new Uint8Array(wasm.memory.buffer);
      heap.set(bytes, ptr);
      heap[ptr + bytes.length] = 0;
      const f = new Float64Array(wasm.memory.buffer, wasm.vli_token_fault(ptr), 9);
      return {
        step: f[0],
        segment: f[1],
        offset: f[2],
        segmentOffset: f[3],
        decodedOffset: f[4] !== 0 ? f[5] : null,
        decodedLength: f[6],
        message: readText(f[7]),
        reason: readText(f[8]),
      };
    } finally {
      wasm.free(ptr);
    }
  }
  return { api, findFault };
}
