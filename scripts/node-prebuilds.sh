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
# linked in, the three built at once and incrementally (a second run with nothing changed
# rebuilds nothing), and checked for what lets it load where Node.js runs:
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
# The Node-API headers, from the package's pinned dev dependencies.
[ -f "$pkg/node_modules/node-api-headers/include/node_api.h" ] ||
  (cd "$pkg" && npm ci --no-audit --no-fund --ignore-scripts)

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

# addon_dir <target>: where the target's addon is built.
addon_dir() {
  case $1 in
    linux-x64) echo "$pkg/build/addon" ;;
    *) echo "$root/build/prebuild-$1" ;;
  esac
}

# build_addon <target>: configures and builds one addon; its output goes to <dir>.log.
build_addon() {
  local target=$1 dir toolchain=()
  dir=$(addon_dir "$target")
  case $target in
    linux-arm64) toolchain=("-DCMAKE_TOOLCHAIN_FILE=$root/cmake/toolchains/linux-arm64.cmake") ;;
    win32-x64) toolchain=("-DCMAKE_TOOLCHAIN_FILE=$root/cmake/toolchains/windows-x86_64.cmake") ;;
  esac
  mkdir -p "$dir"
  cmake -S "$pkg" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${toolchain[@]}" >"$dir.log" 2>&1 &&
    cmake --build "$dir" --target vlauth_node >>"$dir.log" 2>&1
}

# The addons are built at once (each build is mostly serial: configuring, yyjson's one large
# source, linking), then copied and checked one by one.
declare -A pids
for target in "${targets[@]}"; do
  say "$target ($(addon_dir "$target"))"
  build_addon "$target" &
  pids[$target]=$!
done
for target in "${targets[@]}"; do
  dir=$(addon_dir "$target")
  if ! wait "${pids[$target]}"; then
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
