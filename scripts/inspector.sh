#!/usr/bin/env bash
# The session inspector page, from a clean clone: one offline HTML file that explains a token
# with the library itself (its WebAssembly build inside the page), for the people who debug
# sign-in.
#
#   bash scripts/inspector.sh          setup, build, then the tests: the fault texts against
#                                      the tool's table in Node, and the page in headless
#                                      Chromium (what CI runs); non-zero at the first failure
#   bash scripts/inspector.sh setup    Emscripten, Chromium and Node.js (Debian packages), and
#                                      the page's npm tools (tools/inspector/package-lock.json)
#   bash scripts/inspector.sh build    only the page: build/inspector/vlauth-inspector.html
#   bash scripts/inspector.sh test     build, then the tests
#
# The tests write a screenshot of each state the page shows into build/inspector/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-all}

page=build/inspector/vlauth-inspector.html
module=build-wasm/inspector/vlauth-inspector.wasm
# The browser driver uses Debian's Chromium, never a download of its own.
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1

setup() {
  bash scripts/setup-wasm.sh
  npm_deps
}

npm_deps() {
  [ -d tools/inspector/node_modules/esbuild ] && [ -d tools/inspector/node_modules/axe-core ] &&
    [ -d tools/inspector/node_modules/playwright-core ] && return
  (cd tools/inspector && npm ci --no-audit --no-fund --ignore-scripts)
}

build() {
  npm_deps
  # The library's module and the fault finder of `vlauth inspect`, built as the package's
  # module is.
  bash scripts/wasm.sh inspector
  node tools/inspector/build.mjs "$module" "$page"
}

run_tests() {
  (cd tools/inspector && VLAUTH_INSPECTOR_MODULE="$PWD/../../$module" \
    VLAUTH_INSPECTOR="$PWD/../../$page" node --test test/explain.test.mjs test/page.test.mjs)
  echo "inspector.sh: screenshots in $(dirname "$page")/screenshots/"
}

case $what in
  all) setup; build; run_tests ;;
  setup) setup ;;
  build) build ;;
  test) build; run_tests ;;
  *) echo "usage: bash scripts/inspector.sh [all|setup|build|test]" >&2; exit 2 ;;
esac
