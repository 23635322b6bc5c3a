// The library inside the inspector: its WebAssembly module (the package's module with the
// report of `vlauth inspect` linked in: tools/inspect_report.cpp, the time texts and the fault
// finder, through report_glue.c) instantiated from bytes, with the package's own API over it,
// and the report's words, which are the tool's.
import { makeApi } from 'ostrevo-velunar-auth-session/wasm/api';
import { wasmHost } from 'ostrevo-velunar-auth-session/wasm/backend';

/** The report's sections (enum inspect_section, tools/inspect_report.h). */
export const Section = Object.freeze({ NOW: 0, CLAIM: 1, SESSION: 2, WHY: 3, REFUSAL: 4, DECODED: 5 });

/** Resolves to { api, report, utc, parseTime } over the module in `bytes`. */
export async function startLibrary(bytes) {
  const host = wasmHost();
  const { instance } = await WebAssembly.instantiate(bytes, host.imports);
  const api = host.api(instance, makeApi);
  const wasm = instance.exports;
  const encoder = new TextEncoder();
  const decoder = new TextDecoder('utf-8', { ignoreBOM: true });

  // A NUL-terminated string in the module's memory.
  function read(ptr) {
    return decoder.decode(new Uint8Array(wasm.memory.buffer, ptr, wasm.strlen(ptr)));
  }

  // `call` with `texts` copied into the module's memory as C strings, released afterwards.
  function withStrings(texts, call) {
    const ptrs = [];
    try {
      for (const text of texts) {
        const bytes = encoder.encode(text);
        const ptr = wasm.malloc(bytes.length + 1);
        if (ptr === 0) throw new Error('out of memory');
        ptrs.push(ptr);
        // A view made after the allocation, which may have grown the memory.
        const heap = new Uint8Array(wasm.memory.buffer);
        heap.set(bytes, ptr);
        heap[ptr + bytes.length] = 0;
      }
      return call(...ptrs);
    } finally {
      for (const ptr of ptrs) wasm.free(ptr);
    }
  }

  /**
   * What `vlauth inspect` says of `token` at `now` (BigInt seconds since the epoch) under
   * the base URLs (empty: the defaults): the report's parts in the tool's order, each
   * { section, name, value, note } (see tools/inspect_report.h).
   */
  function report(token, now, dist = '', music = '') {
    const count = withStrings([token, dist, music], (t, d, m) => wasm.vli_report(t, now, d, m));
    if (count < 0) throw new Error('out of memory');
    const parts = [];
    for (let i = 0; i < count; i++) {
      parts.push({
        section: wasm.vli_report_section(i),
        name: read(wasm.vli_report_text(i, 0)),
        value: read(wasm.vli_report_text(i, 1)),
        note: read(wasm.vli_report_text(i, 2)),
      });
    }
    return parts;
  }

  /** BigInt seconds since the epoch as the tool writes them: "2023-11-14T22:13:20Z". */
  const utc = (seconds) => read(wasm.vli_time_utc(seconds));

  /**
   * A time as `vlauth --now` takes it (seconds since the epoch, "YYYY-MM-DDTHH:MM:SSZ" or
   * "YYYY-MM-DD", UTC): its BigInt seconds, or null.
   */
  function parseTime(text) {
    if (text.includes('\0')) return null;
    const ptr = withStrings([text], (p) => wasm.vli_parse_time(p));
    return ptr === 0 ? null : new BigInt64Array(wasm.memory.buffer, ptr, 1)[0];
  }

  return { api, report, utc, parseTime };
}
