#!/usr/bin/env bash
# The session inspector page, from a clean clone: one offline HTML file that explains a token
# with the library itself (its WebAssembly build inside the page) in the words of
# `vlauth inspect`, for the people who debug sign-in.
#
#   bash scripts/inspector.sh          setup, build, then the tests: the page's words against
#                                      the tool's in Node, and the page in headless Chromium
#                                      (what CI runs); non-zero at the first failure
#   bash scripts/inspector.sh setup    Emscripten, Chromium and Node.js (bash scripts/setup.sh
#                                      wasm), and the page's npm tools and the package
#                                      (tools/inspector/package-lock.json)
#   bash scripts/inspector.sh build    the module and the page: build/inspector/vlauth-inspector.html
#   bash scripts/inspector.sh test     build, then the tests
#
# The module is built by CMake, preset wasm, target vlauth_inspector_module
# (tools/inspector/CMakeLists.txt): build/wasm/tools/inspector/vlauth-inspector.wasm. The page
# is `npm run build` in tools/inspector, the tests `npm test`. The words are compared with
# those of the built tool, build/dev/tools/vlauth (bash scripts/test.sh builds it, and CI runs
# that first; otherwise the tests build it). The tests write a screenshot of each state the
# page shows into build/inspector/screenshots/.
#
#   VLAUTH_YYJSON_SOURCE_DIR   a copy of yyjson 0.12.0's sources, used instead of the download
#                              (read when build/wasm is configured; cmake/YyjsonDependency.cmake)
source "$(dirname "$0")/lib.sh"
what=${1:-all}

# The browser driver uses Debian's Chromium, never a download of its own.
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1

setup() {
  bash scripts/setup.sh wasm
  npm_deps
}

# esbuild, playwright-core and axe-core, and the package itself, linked from bindings/node.
npm_deps() {
  local m=tools/inspector/node_modules
  [ -d $m/esbuild ] && [ -d $m/axe-core ] && [ -d $m/playwright-core ] &&
    [ -e $m/ostrevo-velunar-auth-session/package.json ] && return
  (cd tools/inspector && npm ci --no-audit --no-fund --ignore-scripts)
}

build() {
  command -v emcc >/dev/null 2>&1 || bash scripts/setup.sh wasm
  npm_deps
  # Configured once, as scripts/wasm.sh does; later runs rebuild only what changed.
  [ -f build/wasm/build.ninja ] || cmake --preset wasm
  # The page's module, and the package's API layer as ES modules (bindings/node/wasm/dist/),
  # which the page bundles through the package's /wasm/api and /wasm/backend.
  cmake --build --preset wasm --target vlauth_inspector_module vlauth_wasm_dist
  (cd tools/inspector && npm run --silent build)
}

run_tests() {
  # The tool whose words the page's must equal, when no earlier command has built it.
  if [ ! -x build/dev/tools/vlauth ]; then
    bash scripts/setup.sh core
    cmake --preset dev >/dev/null
    cmake --build --preset dev --target vlauth_cli
  fi
  (cd tools/inspector && npm test)
  say "screenshots in build/inspector/screenshots/"
}

case $what in
  all) setup; build; run_tests ;;
  setup) setup ;;
  build) build ;;
  test) build; run_tests ;;
  *) echo "usage: bash scripts/inspector.sh [all|setup|build|test]" >&2; exit 2 ;;
esac
