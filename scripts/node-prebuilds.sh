#!/usr/bin/env bash
# The npm package's prebuilt addons, from a clean clone, into bindings/node/prebuilds/ in the
# layout of the npm ecosystem's prebuild tools:
#
#   linux-x64/node.napi.glibc.node     g++ 12, natively (in bindings/node/build/addon, the
#                                      folder `npm run build` uses too)
#   linux-arm64/node.napi.glibc.node   g++-aarch64-linux-gnu (cmake/toolchains/linux-arm64.cmake)
#   win32-x64/node.napi.node           MinGW-w64 (cmake/toolchains/windows-x86_64.cmake)
#
# Each is one Node-API 8 module (bindings/node/CMakeLists.txt) with the library and yyjson
# linked in, built incrementally (a second run with nothing changed rebuilds nothing), and
# checked for what lets it load where Node.js runs:
#   - Linux: no C++ or GCC runtime among its needed libraries, no glibc symbol version above
#     GLIBC_2.28 (the oldest glibc of Node.js's own Linux builds), only the module's two
#     registration functions exported;
#   - Windows: no DLL imported but Windows' own and its C runtime (Node-API is taken from the
#     host executable, whatever its name), the registration functions exported.
#
#   bash scripts/node-prebuilds.sh [linux-x64|linux-arm64|win32-x64]...   (default: all three)
#
# yyjson's sources are the pinned download, or the copy named by VLAUTH_YYJSON_SOURCE_DIR.
source "$(dirname "$0")/lib.sh"
pkg=$root/bindings/node
NODE_GLIBC_FLOOR=2.28
REGISTRATION="napi_register_module_v1 node_api_module_get_api_version_v1 "

all=(linux-x64 linux-arm64 win32-x64)
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || targets=("${all[@]}")
groups=(node)
for target in "${targets[@]}"; do
  case $target in
    linux-x64) ;;
    linux-arm64) groups+=(arm64) ;;
    win32-x64) groups+=(windows) ;;
    *) echo "usage: bash scripts/node-prebuilds.sh [${all[*]}]..." >&2; exit 2 ;;
  esac
done
bash scripts/setup.sh "${groups[@]}"
# The Node-API headers are the package's pinned dev dependency node-api-headers, in the npm
# workspace that make installs first.

check_linux() {
  local file=$1 needed exported
  needed=$(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  case " $needed " in
    *libstdc++*|*libgcc_s*) fail "$file needs the C++ or GCC runtime: $needed" ;;
  esac
  glibc_at_most "$file" "$NODE_GLIBC_FLOOR"
  exported=$(readelf -W --dyn-syms "$file" | awk '$7 != "UND" && ($4 == "FUNC" || $4 == "OBJECT") { print $8 }' |
    sort | tr '\n' ' ')
  [ "$exported" = "$REGISTRATION" ] || fail "$file exports: $exported"
  echo "  needs: $needed; highest glibc symbol version: GLIBC_$(glibc_needed "$file") (limit $NODE_GLIBC_FLOOR); exports: $exported"
}

check_windows() {
  local file=$1 exported
  windows_system_only "$file"
  exported=$(x86_64-w64-mingw32-objdump -p "$file" |
    sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -o 'napi_[a-z0-9_]*\|node_api_[a-z0-9_]*' |
    sort | tr '\n' ' ')
  [ "$exported" = "$REGISTRATION" ] || fail "$file exports: $exported"
  echo "  imports: $(windows_imports "$file" | tr '\n' ' '); exports: $exported"
}

# addon_dir <target>: where the target's addon is built: the binaryDir of its preset, named as
# the target, in bindings/node/CMakePresets.json.
addon_dir() {
  case $1 in
    linux-x64) echo "$pkg/build/addon" ;;
    *) echo "$root/build/prebuild-$1" ;;
  esac
}

# The addons named, one after another (`make -j2 node-prebuilds` builds them side by side):
# each configured and built with the target's presets (its output in <dir>.log), then copied
# and checked.
for target in "${targets[@]}"; do
  dir=$(addon_dir "$target")
  say "$target ($dir)"
  mkdir -p "$dir"
  if ! (cd "$pkg" && cmake --preset "$target" && cmake --build --preset "$target") >"$dir.log" 2>&1; then
    tail -n 40 "$dir.log" >&2
    fail "the $target addon did not build (log: $dir.log)"
  fi
  name=node.napi.glibc.node
  [ "$target" != win32-x64 ] || name=node.napi.node
  mkdir -p "$pkg/prebuilds/$target"
  cp "$dir/vlauth.node" "$pkg/prebuilds/$target/$name"
  file=$pkg/prebuilds/$target/$name
  echo "  prebuilds/$target/$name: $(stat -c %s "$file") bytes"
  case $target in
    win32-*) check_windows "$file" ;;
    *) check_linux "$file" ;;
  esac
done
# yyjson is compiled into every addon (and into the WebAssembly module): its license goes
# into the package beside the project's own.
cp "$root/LICENSE" "$pkg/LICENSE"
cp "$dir/LICENSE.yyjson" "$pkg/LICENSE.yyjson"
say "built and checked ${targets[*]}"
