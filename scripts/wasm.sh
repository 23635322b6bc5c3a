#!/usr/bin/env bash
# The WebAssembly build of the library and the package's `/wasm` entry, from a clean clone:
#
#   bash scripts/wasm.sh          setup, build, the module's checks (its size and imports, the
#                                 shared answers in Node), the tests in Node and in headless
#                                 Chromium, the packed package's /wasm entries, and a page
#                                 bundled by Vite with what it weighs; non-zero at the first
#                                 failure
#   bash scripts/wasm.sh build    only the modules (bindings/node/wasm/dist/ and the inspector
#                                 page's), and the module's size and imports
#   bash scripts/wasm.sh test     the checks of the modules built, the tests in Node and
#                                 Chromium, the package and the bundled page
#   bash scripts/wasm.sh bench    build, then the benchmark rows of the WebAssembly build
#   bash scripts/wasm.sh inspector  build, then say where the inspector page's module is (the
#                                 same objects and the tool's fault finder; see
#                                 scripts/inspector.sh)
#   bash scripts/wasm.sh setup    Emscripten, Chromium and Node.js (bash scripts/setup.sh wasm)
#
# CMake builds the modules, with Emscripten's toolchain file: the presets `wasm`
# (CMakePresets.json; bindings/node/wasm/CMakeLists.txt says what goes in, file by file) in
# build/wasm, once: `make wasm-build` builds them, and every task that takes them (make wasm,
# inspector-build, node, release) runs after it:
#
#   bindings/node/wasm/dist/vlauth.wasm            the library and yyjson 0.12.0, which
#                                                  wasm/index.mjs fetches (browsers) or reads
#                                                  (Node); the same as base64 in vlauth-wasm.mjs
#                                                  for wasm/single-file.mjs
#   build/wasm/tools/inspector/vlauth-inspector.wasm   the inspector page's module
#
# yyjson's sources are the release pinned in cmake/YyjsonDependency.cmake, downloaded, or the
# copy named by VLAUTH_YYJSON_SOURCE_DIR (a build folder remembers the copy it was given).
#
#   VLAUTH_YYJSON_SOURCE_DIR   a copy of yyjson 0.12.0's sources, used instead of the download
#   VLAUTH_WASM_MAX_BYTES      the limit on dist/vlauth.wasm's size (default 110000)
source "$(dirname "$0")/lib.sh"
what=${1:-all}

pkg=bindings/node
out=$pkg/wasm/dist
build_dir=build/wasm
inspector_module=$build_dir/tools/inspector/vlauth-inspector.wasm
# The browser driver uses Debian's Chromium, never a download of its own.
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1

setup() {
  bash scripts/setup.sh wasm
}

# Configures build/wasm with the preset (a configured folder is only checked again).
# yyjson's sources: the pinned download, or the copy named by VLAUTH_YYJSON_SOURCE_DIR (read
# by CMake itself).
configure() {
  setup
  cmake --preset wasm >/dev/null
}

build() {
  configure
  cmake --build --preset wasm
  say "built $out/vlauth.wasm and $inspector_module"
}

# CTest's tests of the module built: its size, imports and exports
# (bindings/node/wasm/check_module.mjs), and the shared answers of every export
# (tests/vectors), checked by a program compiled against the module's own objects and run in
# Node. The build is build's (make wasm-build), which nothing else writes while they run.
check() {
  ctest --preset wasm
}

# CTest's test of the module's size, imports and exports, its figures on one line.
size_check() {
  local log
  log=$(ctest --preset wasm -L size -V 2>&1) || { printf '%s\n' "$log" >&2; fail "the module's check"; }
  say "$(printf '%s\n' "$log" | sed -n 's/^[0-9]*: \(module .*\)/\1/p')"
}

# The package's shared tests (API, the differences from jose, worker threads) against the
# WebAssembly build, then its own (memory).
test_node() {
  # shellcheck disable=SC2046  # one file a word
  (cd "$pkg" && VLAUTH_ENTRY=wasm node --test $(node_suite wasm-entry))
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
  node --input-type=module -e '
    import { load } from "ostrevo-velunar-auth-session/wasm/single-file";
    const vlauth = await load();
    console.log(`packed /wasm/single-file entry: selftest() = ${vlauth.selftest()}`);
    process.exit(vlauth.selftest() === 0 ? 0 : 1);'
)

# A page that imports the /wasm entry, built by Vite from the packed package: what a browser
# downloads for it (at most 36 KB gzipped), and the page's answer in Chromium.
bundler_check() {
  (cd "$pkg" && node test/bundler/run.mjs)
}

case $what in
  all) setup; build; check; test_node; test_browser; pack_check; bundler_check ;;
  setup) setup ;;
  build) build; size_check ;;
  inspector) build; say "the inspector page's module: $inspector_module ($(stat -c %s "$inspector_module") bytes)" ;;
  test) check; test_node; test_browser; pack_check; bundler_check ;;
  bench) build; (cd "$pkg" && node wasm/bench.mjs) ;;
  *) echo "usage: bash scripts/wasm.sh [all|setup|build|inspector|test|bench]" >&2; exit 2 ;;
esac
