#!/usr/bin/env bash
# The session inspector page, from a clean clone: one offline HTML file that explains a token
# with the library itself (its WebAssembly build inside the page) in the words of
# `vlauth inspect`, for the people who debug sign-in.
#
#   bash scripts/inspector.sh          setup, build, then the tests: the page's words against
#                                      the tool's in Node, and the page in headless Chromium;
#                                      non-zero at the first failure
#   bash scripts/inspector.sh setup    Emscripten, Chromium and Node.js (bash scripts/setup.sh
#                                      wasm), and the page's npm tools and the package
#                                      (the npm workspace: package-lock.json at the root)
#   bash scripts/inspector.sh build    the page: build/inspector/vlauth-inspector.html
#   bash scripts/inspector.sh test     the tests of the page built
#
# `make inspector-build inspector` runs them after what they take: the page's module, built by
# CMake (preset wasm, target vlauth_inspector_module, tools/inspector/CMakeLists.txt) into
# build/wasm/tools/inspector/vlauth-inspector.wasm by make wasm-build, and the tool whose words
# the page's must equal, build/dev/tools/vlauth, built by make test. The page is
# `npm run build` in tools/inspector, the tests `npm test`. The tests write a screenshot of
# each state the page shows into build/inspector/screenshots/.
#
#   VLAUTH_YYJSON_SOURCE_DIR   a copy of yyjson 0.12.0's sources, used instead of the download
#                              (read when build/wasm is configured; cmake/YyjsonDependency.cmake)
source "$(dirname "$0")/lib.sh"
what=${1:-all}

# The browser driver uses Debian's Chromium, never a download of its own.
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1

# The page's npm tools (esbuild, playwright-core, axe-core) and the package itself, a link to
# bindings/node, come with the repository's npm workspace (make installs it first).
setup() {
  bash scripts/setup.sh wasm
}

# The page, from the page's module and the package's API layer as ES modules
# (bindings/node/wasm/dist/, which the page bundles through the package's /wasm/api and
# /wasm/backend), both as make wasm-build leaves them.
build() {
  (cd tools/inspector && npm run --silent build)
}

# The page's words against those of the tool the dev build holds (make test builds it).
run_tests() {
  (cd tools/inspector && npm test)
  say "screenshots in build/inspector/screenshots/"
}

case $what in
  all) setup; build; run_tests ;;
  setup) setup ;;
  build) setup; build ;;
  test) setup; run_tests ;;
  *) echo "usage: bash scripts/inspector.sh [all|setup|build|test]" >&2; exit 2 ;;
esac
