#!/usr/bin/env bash
# The Node.js package (bindings/node), from a clean clone, as CI runs it:
#
#   1. what it needs, from Debian packages (scripts/setup-node.sh);
#   2. the library as a static archive with yyjson compiled in (build/node-lib);
#   3. the package's dev dependencies from its lockfile (npm ci);
#   4. the addon, with node-gyp against this machine's Node headers, linked with that archive
#      so that the .node file stands alone;
#   5. its tests (node --test);
#   6. the tarball (npm pack), installed into a throwaway project that loads it with require()
#      and import and runs the self-test, as a user would.
#
# Exits non-zero at the first failure. The benchmark is separate: `npm run bench` in
# bindings/node once this has built the addon.
#
#   VLAUTH_YYJSON_SOURCE_DIR  yyjson 0.12.0's sources (default ../shared/third_party/yyjson-0.12.0
#                             beside the repository)
#   VLAUTH_NODEDIR            the Node installation whose headers the addon is built against
#                             (default /usr: include/node/node_api.h)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
pkg=$root/bindings/node
lib_build=$root/build/node-lib
yyjson_dir=${VLAUTH_YYJSON_SOURCE_DIR:-$root/../shared/third_party/yyjson-0.12.0}
export VLAUTH_NODEDIR=${VLAUTH_NODEDIR:-/usr}

step() { printf '\n== node.sh: %s\n' "$1"; }
fail() { echo "node.sh: $*" >&2; exit 1; }

step "setup"
bash scripts/setup-node.sh
echo "Node $(node --version), npm $(npm --version)"
[ -f "$VLAUTH_NODEDIR/include/node/node_api.h" ] ||
  fail "no Node headers in $VLAUTH_NODEDIR/include/node (set VLAUTH_NODEDIR)"
[ -f "$yyjson_dir/src/yyjson.c" ] ||
  fail "yyjson 0.12.0 sources not found in $yyjson_dir (set VLAUTH_YYJSON_SOURCE_DIR)"

step "the library, static, with yyjson inside"
mkdir -p "$lib_build"
cmake -S . -B "$lib_build" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
  -DVLAUTH_YYJSON_FROM_SOURCE=ON -DFETCHCONTENT_SOURCE_DIR_YYJSON="$(cd "$yyjson_dir" && pwd)" \
  -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DVLAUTH_BUILD_TESTS=OFF -DVLAUTH_BUILD_TOOLS=OFF \
  >"$lib_build.log" 2>&1 || { cat "$lib_build.log"; fail "configuring the library failed"; }
cmake --build "$lib_build" -j2 >>"$lib_build.log" 2>&1 ||
  { cat "$lib_build.log"; fail "building the library failed"; }
export VLAUTH_LIB=$lib_build/src/libostrevo-velunar-auth-session.a
[ -f "$VLAUTH_LIB" ] || fail "$VLAUTH_LIB was not built"
unset VLAUTH_RPATH

cd "$pkg"
step "dev dependencies (npm ci)"
npm ci --no-audit --no-fund

step "the addon (node-gyp)"
npm run build --silent >"$root/build/node-gyp.log" 2>&1 ||
  { cat "$root/build/node-gyp.log"; fail "building the addon failed"; }
addon=build/Release/vlauth.node
if readelf -d "$addon" | grep NEEDED | grep -q ostrevo; then
  fail "$addon needs the shared library; it should carry the static one"
fi
ls -l "$addon"

step "tests"
npm test

step "the packed tarball in a throwaway project"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
npm pack --silent --pack-destination "$work" >/dev/null
tarball=$(ls "$work"/ostrevo-velunar-auth-session-*.tgz)
echo "packed $(basename "$tarball"): $(tar -tzf "$tarball" | sed 's|^package/||' | sort | tr '\n' ' ')"
mkdir "$work/app"
cd "$work/app"
npm init -y >/dev/null
npm install --no-audit --no-fund --offline "$tarball" >/dev/null
node -e '
  const vlauth = require("ostrevo-velunar-auth-session");
  const status = vlauth.selftest();
  console.log(`require: ${vlauth.version}, ABI ${vlauth.abiVersion}, selftest() = ${status}`);
  process.exit(status === 0 ? 0 : 1);'
node --input-type=module -e '
  import { selftest, sessionPolicy } from "ostrevo-velunar-auth-session";
  if (selftest() !== 0 || sessionPolicy().mode !== "guest") process.exit(1);
  console.log("import: selftest() = 0");'
step "passed"
