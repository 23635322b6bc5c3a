#!/usr/bin/env bash
# The Node.js package (bindings/node), as `make node` runs it, after the WebAssembly module
# (make wasm-build), the prebuilt addons for linux-x64, linux-arm64 and win32-x64 with their
# checks (make node-prebuilds) and the suite on the official Node.js binaries of the other
# platforms under Wine and qemu (make node-platforms), and with the package's dev
# dependencies (the repository's npm workspace, which make installs):
#
#   1. what it needs, from Debian packages (bash scripts/setup.sh node);
#   2. a development build (npm run build, in the folder where the linux-x64 prebuild was
#      built, so it only copies the addon), which the loader takes after the prebuilds;
#   3. the tests on x86-64: the whole suite against the linux-x64 prebuild (with the property
#      test that the two backends answer alike), then against the WebAssembly fallback with
#      the native addons hidden;
#   4. the tarball (npm pack): what it holds, installed into a throwaway project without
#      scripts or network, loaded with require() and import on the prebuild and, that deleted,
#      on the WebAssembly module, and a host bundled with esbuild.
#
# Exits non-zero at the first failure. The benchmark is separate: `npm run bench` in
# bindings/node once the addons are built.
#
# yyjson's sources are the pinned download, or the copy named by VLAUTH_YYJSON_SOURCE_DIR.
source "$(dirname "$0")/lib.sh"
pkg=$root/bindings/node

step "setup"
bash scripts/setup.sh node
echo "Node $(node --version), npm $(npm --version)"

step "a development build (npm run build)"
mkdir -p "$root/build"
(cd "$pkg" && npm run build --silent >"$root/build/node-dev-build.log" 2>&1) ||
  { tail -n 40 "$root/build/node-dev-build.log"; fail "npm run build failed"; }
ls -l "$pkg/build/Release/vlauth.node"

cd "$pkg"
step "tests on linux-x64, native"
VLAUTH_EXPECT_IMPL=native npm test

step "tests on linux-x64, the WebAssembly fallback (no native addon in the package)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/pkg"
tar -cf - --exclude=./node_modules --exclude=./prebuilds --exclude=./build --exclude=./test/platforms/node_modules . |
  tar -xf - -C "$work/pkg"
# The copy's dev dependencies (jose, fast-check, TypeScript) are the npm workspace's.
ln -s "$root/node_modules" "$work/pkg/node_modules"
(cd "$work/pkg" && VLAUTH_EXPECT_IMPL=wasm VLAUTH_VECTORS="$root/tests/vectors/answers.json" \
  node --test $(node_suite wasm-fallback))  # one file a word

step "the packed tarball"
npm pack --silent --pack-destination "$work" >/dev/null
tarball=$(ls "$work"/ostrevo-velunar-auth-session-*.tgz)
contents=$(tar -tzf "$tarball" | sed 's|^package/||' | sort)
echo "$(basename "$tarball") ($(stat -c %s "$tarball") bytes): $(echo "$contents" | tr '\n' ' ')"
for file in prebuilds/linux-x64/node.napi.glibc.node prebuilds/linux-arm64/node.napi.glibc.node \
  prebuilds/win32-x64/node.napi.node wasm/dist/vlauth.wasm wasm/loader.mjs wasm/single-file.mjs \
  wasm/dist/vlauth-wasm.mjs lib/wasm_backend.js LICENSE LICENSE.yyjson; do
  echo "$contents" | grep -qx "$file" || fail "the tarball lacks $file"
done
if echo "$contents" | grep -q '^build/'; then fail "the tarball holds a build/ folder"; fi

step "installed as users install: no scripts, no network"
mkdir "$work/app"
cd "$work/app"
npm init -y >/dev/null
npm install --no-audit --no-fund --offline --ignore-scripts "$tarball" >/dev/null
check_app() {
  local expected=$1
  node -e '
    const vlauth = require("ostrevo-velunar-auth-session");
    const status = vlauth.selftest();
    console.log(`require: ${vlauth.implementation}, ${vlauth.version}, ABI ${vlauth.abiVersion}, selftest() = ${status}`);
    process.exit(status === 0 && vlauth.implementation === process.argv[1] ? 0 : 1);' "$expected" ||
    fail "require() did not serve $expected"
  node --input-type=module -e '
    import { implementation, selftest, sessionPolicy } from "ostrevo-velunar-auth-session";
    console.log(`import: ${implementation}, selftest() = ${selftest()}`);
    if (selftest() !== 0 || sessionPolicy().mode !== "guest" || implementation !== process.argv[1]) process.exit(1);' \
    "$expected" || fail "import did not serve $expected"
}
check_app native

step "a host bundled with esbuild, the package external"
cat >host.mjs <<'EOF'
import { implementation, sessionPolicy } from 'ostrevo-velunar-auth-session';
const policy = sessionPolicy(process.argv[2], { now: 1700000000 });
console.log(`${implementation}: ${policy.mode} ${policy.userId}`);
EOF
"$root/node_modules/.bin/esbuild" host.mjs --bundle --platform=node --format=esm \
  --external:ostrevo-velunar-auth-session --outfile=dist/host.mjs --log-level=warning
grep -q 'prebuilds\|wasm_backend' dist/host.mjs && fail "esbuild bundled the package itself"
sample=$(node -e 'const b=(o)=>Buffer.from(JSON.stringify(o)).toString("base64url");
  console.log(`${b({alg:"none"})}.${b({sub:"11111111-2222-3333-4444-555555555555",exp:4102444800})}.c2ln`)')
out=$(node dist/host.mjs "$sample")
echo "bundled host: $out"
[ "$out" = "native: signed_in 11111111-2222-3333-4444-555555555555" ] || fail "the bundled host said: $out"

step "installed, with the linux-x64 prebuild deleted"
rm -r node_modules/ostrevo-velunar-auth-session/prebuilds/linux-x64
check_app wasm
out=$(node dist/host.mjs "$sample")
echo "bundled host: $out"
[ "$out" = "wasm: signed_in 11111111-2222-3333-4444-555555555555" ] || fail "the bundled host said: $out"
step "passed"
