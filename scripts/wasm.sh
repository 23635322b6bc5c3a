#!/usr/bin/env bash
# The WebAssembly build of the library and the package's `/wasm` entry, from a clean clone:
#
#   bash scripts/wasm.sh          setup, build, the tests in Node and in headless Chromium,
#                                 the packed package's /wasm entry, the module's size and
#                                 imports (what CI runs); non-zero at the first failure
#   bash scripts/wasm.sh build    only the module (bindings/node/wasm/dist/), and its checks
#   bash scripts/wasm.sh test     build, then the tests in Node and Chromium, and the package
#   bash scripts/wasm.sh bench    build, then the benchmark rows of the WebAssembly build
#
# The library's sources and yyjson 0.12.0 (compiled from source: by default the pristine copy
# in ../shared/third_party beside the repository, or VLAUTH_YYJSON_SOURCE_DIR) become one
# WebAssembly module, embedded as base64 in an ES module; bindings/node/wasm/index.mjs loads
# it, in browsers and in Node alike.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
what=${1:-all}

pkg=bindings/node
out=$pkg/wasm/dist
obj=build-wasm
yyjson_dir=${VLAUTH_YYJSON_SOURCE_DIR:-$root/../shared/third_party/yyjson-0.12.0}

# Limit on the module file (the WebAssembly module inside, as base64).
MAX_MODULE_BYTES=${VLAUTH_WASM_MAX_BYTES:-215000}

# Debian's Emscripten finds its own JavaScript dependencies there (only Emscripten: the
# tests resolve their packages from the package's own node_modules).
emcc() { NODE_PATH=/usr/share/nodejs command emcc "$@"; }
em++() { NODE_PATH=/usr/share/nodejs command em++ "$@"; }
# The browser driver uses Debian's Chromium, never a download of its own.
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1

setup() {
  bash scripts/setup-wasm.sh
}

# The twelve exports of the library, the allocator for the argument buffer, strlen for the
# length of a returned string (faster than a search from JavaScript), and the claims read
# into fields for parseClaims (bindings/node/wasm/claims_fields.c).
EXPORTS='_vlauth_version,_vlauth_abi_version,_vlauth_last_error,_vlauth_free,_vlauth_is_valid_guid,_vlauth_parse_jwt_claims_json,_vlauth_extract_token,_vlauth_build_cookie_value,_vlauth_build_login_request_json,_vlauth_build_web_login_url,_vlauth_session_policy_json,_vlauth_selftest,_malloc,_free,_strlen,_vlw_claims_fields,_vlw_slots,_vlw_text_bytes'

build() {
  if [ ! -f "$yyjson_dir/src/yyjson.c" ]; then
    echo "wasm.sh: yyjson 0.12.0 sources not found in $yyjson_dir (set VLAUTH_YYJSON_SOURCE_DIR)" >&2
    exit 1
  fi
  grep -q '#define YYJSON_VERSION_STRING "0.12.0"' "$yyjson_dir/src/yyjson.h" || {
    echo "wasm.sh: $yyjson_dir is not yyjson 0.12.0" >&2
    exit 1
  }
  mkdir -p "$obj" "$out"
  # The library's own flags (src/CMakeLists.txt, cmake/Warnings.cmake), warnings fatal.
  # WebAssembly SIMD (every current browser, Node 16.4 on): the token-shape rule takes its
  # SSE2 path, which Emscripten maps to SIMD instructions, instead of the byte-by-byte one.
  local cxxflags=(-std=c++17 -O3 -msimd128 -msse2 -fno-exceptions -fno-rtti -DVLAUTH_BUILDING_LIBRARY
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wcast-qual -Wformat=2
    -Wundef -Wnull-dereference -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual -Werror
    -Iinclude -isystem "$yyjson_dir/src")
  # yyjson without what the library never calls: JSON Pointer/Patch, the incremental
  # reader and the non-standard syntax (the library reads standard JSON only).
  local cflags=(-std=c99 -O3 -msimd128 -DYYJSON_DISABLE_UTILS=1 -DYYJSON_DISABLE_INCR_READER=1
    -DYYJSON_DISABLE_NON_STANDARD=1)
  local objects=() pids=() f o
  for f in src/*.cpp; do
    o=$obj/$(basename "$f" .cpp).o
    objects+=("$o")
    em++ "${cxxflags[@]}" -c "$f" -o "$o" &
    pids+=($!)
    # Two compilers at a time.
    if [ "${#pids[@]}" -ge 2 ]; then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
  done
  emcc "${cflags[@]}" -c "$yyjson_dir/src/yyjson.c" -o "$obj/yyjson.o"
  # strlen and memchr with SIMD in place of the C library's byte loops (see the file).
  emcc -std=c99 -O3 -msimd128 -ffreestanding -Wall -Wextra -Werror \
    -c "$pkg/wasm/simd_string.c" -o "$obj/simd_string.o"
  emcc -std=c99 -O3 -msimd128 -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion \
    -Werror -Iinclude -c "$pkg/wasm/claims_fields.c" -o "$obj/claims_fields.o"
  for p in "${pids[@]}"; do wait "$p"; done
  objects+=("$obj/yyjson.o" "$obj/simd_string.o" "$obj/claims_fields.o")

  # The bare module (standalone: its one import is a notice of memory growth, its
  # `_initialize` runs the constructors). No filesystem; the memory starts small and grows
  # when needed; `now` crosses as a BigInt.
  emcc -O3 "${objects[@]}" -o "$obj/vlauth.wasm" --no-entry \
    -sEXPORTED_FUNCTIONS="$EXPORTS" -sFILESYSTEM=0 -sMALLOC=emmalloc -sWASM_BIGINT=1 \
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=262144 -sTOTAL_STACK=65536
  # Embedded in an ES module as base64, so that neither browsers nor Node fetch a file.
  node -e '
    const fs = require("fs");
    const [wasm, mjs] = process.argv.slice(1);
    const b64 = fs.readFileSync(wasm).toString("base64");
    fs.writeFileSync(mjs, "// Generated by scripts/wasm.sh: the WebAssembly module of the library, as base64.\n" +
      "export default \"" + b64 + "\";\n");' "$obj/vlauth.wasm" "$out/vlauth-wasm.mjs"

  # The package's API layer (argument checks, errors, documents) as an ES module, so that the
  # browser gets exactly the code the native entry runs.
  if grep -q 'require(' "$pkg/lib/api.js"; then
    echo "wasm.sh: $pkg/lib/api.js requires another module; it must stand alone" >&2
    exit 1
  fi
  {
    echo '// Generated by scripts/wasm.sh from lib/api.js; do not edit.'
    echo 'const cjs = { exports: {} };'
    echo '(function (module) {'
    cat "$pkg/lib/api.js"
    echo '})(cjs);'
    echo 'export const { makeApi, VlauthError } = cjs.exports;'
  } >"$out/api.mjs"
  echo "wasm.sh: built $out/vlauth-wasm.mjs"
}

npm_deps() {
  # The benchmark's decoders (the package's dev dependencies) and the browser driver.
  [ -d "$pkg/node_modules/jose" ] || (cd "$pkg" && npm ci --no-audit --no-fund --ignore-scripts)
  [ -d "$pkg/test/browser/node_modules/playwright-core" ] ||
    (cd "$pkg/test/browser" && npm ci --no-audit --no-fund --ignore-scripts)
}

# The same answers as every other build: the differential table of tests/differential (every
# export over one table of inputs), compiled against the module's own objects and run in
# Node, compared byte for byte with the x86-64 build's answers.
differential() {
  local reference=tests/differential/answers.txt objects=() o
  for o in "$obj"/*.o; do [ "$o" = "$obj/claims_fields.o" ] || objects+=("$o"); done
  em++ -std=c++17 -O2 -Iinclude -Itests -Wall -Wextra -Werror tests/differential/answers.cpp \
    "${objects[@]}" -o "$obj/answers.js" -sENVIRONMENT=node -sALLOW_MEMORY_GROWTH=1 \
    -sWASM_BIGINT=1 -sSINGLE_FILE=1
  node "$obj/answers.js" >"$obj/answers.txt"
  if ! cmp -s "$obj/answers.txt" "$reference"; then
    diff "$reference" "$obj/answers.txt" | head -20 >&2
    echo "wasm.sh: the WebAssembly build answers differently from $reference" >&2
    exit 1
  fi
  echo "wasm.sh: the same answers as $reference, byte for byte ($(wc -l <"$reference") calls)"
}

# The package's shared tests (API, the differences from jose, worker threads) against the
# WebAssembly build, then its own (memory).
test_node() {
  (cd "$pkg" && VLAUTH_IMPL=wasm node --test test/api.test.mjs test/jose.test.mjs \
    test/workers.test.mjs wasm/test/wasm.test.mjs)
}

test_browser() {
  node "$pkg/test/browser/run.mjs"
}

# The packed package, installed into a throwaway project: its `/wasm` entry loads and passes
# the self-test, as a user would see it.
pack_check() (
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  (cd "$pkg" && npm pack --silent --pack-destination "$work" >/dev/null)
  mkdir "$work/app"
  cd "$work/app"
  npm init -y >/dev/null
  npm install --no-audit --no-fund --offline "$work"/*.tgz >/dev/null
  node --input-type=module -e '
    import { load } from "ostrevo-velunar-auth-session/wasm";
    const vlauth = await load();
    const status = vlauth.selftest();
    console.log(`packed /wasm entry: ${vlauth.version}, selftest() = ${status}, guest: ${vlauth.sessionPolicy().mode}`);
    process.exit(status === 0 ? 0 : 1);'
)

size_check() {
  local module=$out/vlauth-wasm.mjs bytes gz wasm
  bytes=$(stat -c %s "$module")
  gz=$(gzip -9c "$module" | wc -c)
  wasm=$(stat -c %s "$obj/vlauth.wasm")
  echo "wasm.sh: module file $bytes bytes ($gz gzipped), of which the WebAssembly module $wasm bytes;" \
    "sha256 $(sha256sum "$obj/vlauth.wasm" | cut -c1-16)"
  if [ "$bytes" -gt "$MAX_MODULE_BYTES" ]; then
    echo "wasm.sh: the module file is larger than $MAX_MODULE_BYTES bytes" >&2
    exit 1
  fi
  # Nothing of a C runtime's system interface (files, clocks, printing): the one import is
  # the notice of memory growth; the exports are the ones the JavaScript layer calls.
  node -e '
    const fs = require("fs");
    const m = new WebAssembly.Module(fs.readFileSync(process.argv[1]));
    const imports = WebAssembly.Module.imports(m).map((i) => `${i.module}.${i.name}`);
    const exported = new Set(WebAssembly.Module.exports(m).map((e) => e.name));
    const missing = process.argv[2].split(",").map((n) => n.slice(1)).filter((n) => !exported.has(n));
    if (imports.join() !== "env.emscripten_notify_memory_growth" || missing.length > 0) {
      console.error(`wasm.sh: the module imports ${imports.join(", ")}; misses ${missing.join(", ") || "nothing"}`);
      process.exit(1);
    }' "$obj/vlauth.wasm" "$EXPORTS"
}

case $what in
  all) setup; build; differential; npm_deps; test_node; test_browser; pack_check; size_check ;;
  setup) setup ;;
  build) build; size_check ;;
  test) build; differential; npm_deps; test_node; test_browser; pack_check ;;
  bench) build; npm_deps; (cd "$pkg" && node wasm/bench.mjs) ;;
  *) echo "usage: bash scripts/wasm.sh [all|setup|build|test|bench]" >&2; exit 2 ;;
esac
